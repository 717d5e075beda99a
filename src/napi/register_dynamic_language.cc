// registerDynamicLanguage(langs): reads the language descriptions, loads
// every grammar library they name and replaces the dynamic registry as a
// whole (src/dynamic/registration.h).
#include <node_api.h>

#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include "config/value/json_value.h"
#include "core/utf.h"
#include "dynamic/grammar_load_error.h"
#include "dynamic/registration.h"
#include "napi/convert.h"
#include "napi/entry_points.h"
#include "napi/errors.h"

namespace brindle::napi {
namespace {

// ---- JavaScript value to JsonValue ---------------------------------------

Result<JsonValue> to_json(napi_env env, napi_value v, int depth);

Result<JsonValue> array_to_json(napi_env env, napi_value v, int depth) {
  uint32_t len = 0;
  BRINDLE_NAPI_CALL(napi_get_array_length(env, v, &len), "Failed to read an array");
  JsonValue::Array out;
  out.reserve(len);
  for (uint32_t i = 0; i < len; ++i) {
    napi_value item = nullptr;
    BRINDLE_NAPI_CALL(napi_get_element(env, v, i, &item), "Failed to read an array element");
    BRINDLE_TRY(json, to_json(env, item, depth + 1));
    out.push_back(std::move(json));
  }
  return JsonValue::array(std::move(out));
}

Result<JsonValue> object_to_json(napi_env env, napi_value v, int depth) {
  napi_value keys = nullptr;
  BRINDLE_NAPI_CALL(napi_get_all_property_names(env, v, napi_key_own_only,
                                                static_cast<napi_key_filter>(napi_key_enumerable | napi_key_skip_symbols),
                                                napi_key_numbers_to_strings, &keys),
                    "Failed to read the keys of an object");
  uint32_t len = 0;
  BRINDLE_NAPI_CALL(napi_get_array_length(env, keys, &len), "Failed to read the keys of an object");
  JsonValue::Object out;
  for (uint32_t i = 0; i < len; ++i) {
    napi_value key = nullptr;
    BRINDLE_NAPI_CALL(napi_get_element(env, keys, i, &key), "Failed to read the keys of an object");
    napi_value item = nullptr;
    BRINDLE_NAPI_CALL(napi_get_property(env, v, key, &item), "Failed to read a property");
    // An undefined property is no property at all.
    if (type_of(env, item) == napi_undefined) continue;
    BRINDLE_TRY(name, read_string(env, key));
    BRINDLE_TRY(json, to_json(env, item, depth + 1));
    out.emplace(std::move(name), std::move(json));
  }
  return JsonValue::object(std::move(out));
}

JsonValue number_to_json(double d) {
  if (std::trunc(d) == d) {
    if (d >= 0 && d <= 4294967295.0) return JsonValue::unsigned_int(static_cast<uint64_t>(d));
    if (d < 0 && d >= -2147483648.0) return JsonValue::signed_int(static_cast<int64_t>(d));
  }
  return JsonValue::floating(d);
}

Result<JsonValue> to_json(napi_env env, napi_value v, int depth) {
  if (depth > kMaxJsonNesting) {
    return invalid_arg("the value nests deeper than " + std::to_string(kMaxJsonNesting) + " levels");
  }
  switch (type_of(env, v)) {
    case napi_boolean: {
      bool b = false;
      BRINDLE_NAPI_CALL(napi_get_value_bool(env, v, &b), "Failed to read a boolean");
      return JsonValue::boolean(b);
    }
    case napi_number: {
      double d = 0;
      BRINDLE_NAPI_CALL(napi_get_value_double(env, v, &d), "Failed to read a number");
      return number_to_json(d);
    }
    case napi_string: {
      BRINDLE_TRY(s, read_string(env, v));
      return JsonValue::string(std::move(s));
    }
    case napi_object: {
      bool is_array = false;
      BRINDLE_NAPI_CALL(napi_is_array(env, v, &is_array), "Failed to read a value");
      return is_array ? array_to_json(env, v, depth) : object_to_json(env, v, depth);
    }
    default:
      return JsonValue::null();
  }
}

// ---- JsonValue to CustomLang ----------------------------------------------

std::string float_text(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  char buf[64];
  if (std::fabs(d) < 1e16) {
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    std::string s(buf, r.ptr);
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
  }
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string s(buf, r.ptr);  // 1e+21
  size_t e = s.find('e');
  std::string exp = s.substr(e + 1);
  bool negative = !exp.empty() && exp[0] == '-';
  if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) exp.erase(0, 1);
  while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
  return s.substr(0, e) + "e" + (negative ? "-" : "") + exp;
}

std::string found(const JsonValue& v) {
  switch (v.type()) {
    case JsonValue::Type::kNull: return "null";
    case JsonValue::Type::kBool: return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case JsonValue::Type::kUnsigned: return "integer `" + std::to_string(v.as_unsigned()) + "`";
    case JsonValue::Type::kSigned: return "integer `" + std::to_string(v.as_signed()) + "`";
    case JsonValue::Type::kFloat: return "floating point `" + float_text(v.as_float()) + "`";
    case JsonValue::Type::kString: return "string " + debug_quoted(v.as_string());
    case JsonValue::Type::kArray: return "sequence";
    case JsonValue::Type::kObject: return "map";
  }
  return "value";
}

Error invalid_type(const JsonValue& v, std::string_view expected) {
  return Error("invalid type: " + found(v) + ", expected " + std::string(expected));
}

Result<std::string> read_text(const JsonValue& v) {
  if (!v.is_string()) return invalid_type(v, "a string");
  return v.as_string();
}

Result<std::optional<std::string>> read_optional_text(const JsonValue& v) {
  if (v.is_null()) return std::optional<std::string>();
  BRINDLE_TRY(s, read_text(v));
  return std::optional<std::string>(std::move(s));
}

Result<std::optional<char32_t>> read_optional_char(const JsonValue& v) {
  if (v.is_null()) return std::optional<char32_t>();
  if (!v.is_string()) return invalid_type(v, "a character");
  const std::string& s = v.as_string();
  size_t pos = 0;
  char32_t c = s.empty() ? 0 : decode_utf8(s, &pos);
  if (s.empty() || pos != s.size()) {
    return Error("invalid value: " + found(v) + ", expected a character");
  }
  return std::optional<char32_t>(c);
}

Result<std::vector<std::string>> read_extensions(const JsonValue& v) {
  if (!v.is_array()) return invalid_type(v, "a sequence");
  std::vector<std::string> out;
  out.reserve(v.as_array().size());
  for (const JsonValue& item : v.as_array()) {
    BRINDLE_TRY(s, read_text(item));
    out.push_back(std::move(s));
  }
  return out;
}

// The string form first, then the object form; one summary when neither fits.
Result<LibraryPath> read_library_path(const JsonValue& v) {
  if (v.is_string()) return LibraryPath(v.as_string());
  if (v.is_object()) {
    std::vector<std::pair<std::string, std::string>> paths;
    bool all_strings = true;
    for (const auto& [target, path] : v.as_object()) {
      if (!path.is_string()) {
        all_strings = false;
        break;
      }
      paths.emplace_back(target, path.as_string());
    }
    if (all_strings) return LibraryPath(std::move(paths));
  }
  return Error("data did not match any variant of untagged enum LibraryPath");
}

constexpr std::string_view kCustomLangExpecting = "struct CustomLang";

Result<CustomLang> read_custom_lang_object(const JsonValue::Object& obj) {
  CustomLang out;
  bool have_path = false;
  bool have_extensions = false;
  // Keys come in ascending byte order; others are ignored.
  for (const auto& [key, value] : obj) {
    if (key == "expandoChar") {
      BRINDLE_TRY(c, read_optional_char(value));
      out.expando_char = c;
    } else if (key == "extensions") {
      BRINDLE_TRY(exts, read_extensions(value));
      out.extensions = std::move(exts);
      have_extensions = true;
    } else if (key == "languageSymbol") {
      BRINDLE_TRY(sym, read_optional_text(value));
      out.language_symbol = std::move(sym);
    } else if (key == "libraryPath") {
      BRINDLE_TRY(path, read_library_path(value));
      out.library_path = std::move(path);
      have_path = true;
    } else if (key == "metaVarChar") {
      BRINDLE_TRY(c, read_optional_char(value));
      out.meta_var_char = c;
    }
  }
  if (!have_path) return Error("missing field `libraryPath`");
  if (!have_extensions) return Error("missing field `extensions`");
  return out;
}

// The five values in key order: libraryPath, languageSymbol, metaVarChar,
// expandoChar, extensions.
Result<CustomLang> read_custom_lang_array(const JsonValue::Array& arr) {
  auto missing = [&](size_t i) {
    return Error("invalid length " + std::to_string(i) + ", expected " + std::string(kCustomLangExpecting) +
                 " with 5 elements");
  };
  CustomLang out;
  if (arr.size() < 1) return missing(0);
  BRINDLE_TRY(path, read_library_path(arr[0]));
  out.library_path = std::move(path);
  if (arr.size() < 2) return missing(1);
  BRINDLE_TRY(sym, read_optional_text(arr[1]));
  out.language_symbol = std::move(sym);
  if (arr.size() < 3) return missing(2);
  BRINDLE_TRY(meta, read_optional_char(arr[2]));
  out.meta_var_char = meta;
  if (arr.size() < 4) return missing(3);
  BRINDLE_TRY(expando, read_optional_char(arr[3]));
  out.expando_char = expando;
  if (arr.size() < 5) return missing(4);
  BRINDLE_TRY(exts, read_extensions(arr[4]));
  out.extensions = std::move(exts);
  if (arr.size() > 5) {
    return Error("invalid length " + std::to_string(arr.size()) + ", expected fewer elements in array");
  }
  return out;
}

Result<CustomLang> read_custom_lang(const JsonValue& v) {
  if (v.is_object()) return read_custom_lang_object(v.as_object());
  if (v.is_array()) return read_custom_lang_array(v.as_array());
  return invalid_type(v, kCustomLangExpecting);
}

// Languages in ascending name order (the order the registry takes them in).
Result<CustomLangs> read_custom_langs(const JsonValue& v) {
  if (!v.is_object()) return invalid_type(v, "a map");
  CustomLangs out;
  out.reserve(v.as_object().size());
  for (const auto& [name, desc] : v.as_object()) {
    BRINDLE_TRY(lang, read_custom_lang(desc));
    out.emplace_back(name, std::move(lang));
  }
  return out;
}

}  // namespace

napi_value JsRegisterDynamicLanguage(napi_env env, napi_callback_info info) {
  return finish(env, [&]() -> Result<napi_value> {
    BRINDLE_TRY(args, get_args(env, info));
    BRINDLE_TRY(value, to_json(env, args[0], 0));
    auto langs = read_custom_langs(value);
    if (!langs.ok()) return invalid_arg(langs.error().message());
    Status registered = register_dynamic_languages(*langs);
    if (!registered.ok()) {
      const Error& e = registered.error();
      if (e.debug().empty()) return binding_error(napi_generic_failure, e.message());
      return binding_error(napi_generic_failure, "TODO: " + e.debug());
    }
    napi_value undefined = nullptr;
    BRINDLE_NAPI_CALL(napi_get_undefined(env, &undefined), "Failed to create napi undefined value");
    return undefined;
  }());
}

}  // namespace brindle::napi
