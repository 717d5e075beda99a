// JavaScript values into JsonValue, and NapiConfig objects read from
// JavaScript.
//
// The conversion recurses once per array or object level and refuses values
// nested deeper than kMaxJsonNesting levels, so a cyclic object ends with the
// same nesting error instead of exhausting the stack. It also refuses values
// of more than kMaxJsonParts parts (every null, boolean, number, string,
// array and object counts once), so that an object graph sharing its
// members many times over cannot make the conversion run for ever or exhaust
// memory. Each element and member is read in a handle scope of its own, so a
// large value does not pile up handles.

#include <algorithm>
#include <cmath>
#include <string>

#include "config/value/value_reader.h"
#include "napi/convert.h"
#include "napi/errors.h"
#include "napi/handle_scope.h"
#include "napi/napi_config.h"

namespace brindle::napi {

namespace {

// Far beyond any rule configuration, and read in about a second.
constexpr uint32_t kMaxJsonParts = uint32_t{1} << 20;

struct Walk {
  uint32_t parts_left = kMaxJsonParts;
};

Error too_large() {
  return binding_error(napi_invalid_arg, "A value of more than " + std::to_string(kMaxJsonParts) +
                                             " parts cannot be read as a JSON value");
}

Error no_json_form(const char* what) {
  return binding_error(napi_invalid_arg, std::string(what) + " cannot be read as a JSON value");
}

Result<JsonValue> number_from_js(napi_env env, napi_value value) {
  double d = 0;
  BRINDLE_NAPI_CALL(napi_get_value_double(env, value, &d), "Failed to read a number");
  if (std::isnan(d)) return no_json_form("NaN");
  if (std::isinf(d)) return no_json_form("An infinite number");
  if (std::trunc(d) == d) {
    // -0 compares equal to 0 and so becomes unsigned 0.
    if (d >= 0 && d <= 4294967295.0) return JsonValue::unsigned_int(static_cast<uint64_t>(d));
    if (d >= -2147483648.0 && d <= -1) return JsonValue::signed_int(static_cast<int64_t>(d));
  }
  return JsonValue::floating(d);
}

Result<JsonValue> convert(napi_env env, Walk& walk, napi_value value, int depth);

Result<JsonValue> array_from_js(napi_env env, Walk& walk, napi_value value, int depth) {
  uint32_t length = 0;
  BRINDLE_NAPI_CALL(napi_get_array_length(env, value, &length), "Failed to read the length of an array");
  // A length set far beyond the elements (a sparse array) must not reserve
  // memory it will never fill.
  if (length > walk.parts_left) return too_large();
  JsonValue::Array elements;
  elements.reserve(std::min<uint32_t>(length, 1024));
  for (uint32_t i = 0; i < length; ++i) {
    HandleScope scope(env);
    napi_value element = nullptr;
    BRINDLE_NAPI_CALL(napi_get_element(env, value, i, &element),
                      "Failed to read element " + std::to_string(i) + " of an array");
    BRINDLE_TRY(converted, convert(env, walk, element, depth));
    elements.push_back(std::move(converted));
  }
  return JsonValue::array(std::move(elements));
}

Result<JsonValue> object_from_js(napi_env env, Walk& walk, napi_value value, int depth) {
  napi_value names = nullptr;
  // Enumerable string keys, own and inherited.
  BRINDLE_NAPI_CALL(napi_get_property_names(env, value, &names), "Failed to list the properties of an object");
  uint32_t count = 0;
  BRINDLE_NAPI_CALL(napi_get_array_length(env, names, &count), "Failed to list the properties of an object");
  JsonValue::Object members;
  for (uint32_t i = 0; i < count; ++i) {
    HandleScope scope(env);
    napi_value key = nullptr;
    BRINDLE_NAPI_CALL(napi_get_element(env, names, i, &key), "Failed to list the properties of an object");
    BRINDLE_TRY(name, read_string(env, key));
    napi_value member = nullptr;
    BRINDLE_NAPI_CALL(napi_get_property(env, value, key, &member), "Failed to read property `" + name + "`");
    if (type_of(env, member) == napi_undefined) continue;
    BRINDLE_TRY(converted, convert(env, walk, member, depth));
    members.insert_or_assign(std::move(name), std::move(converted));
  }
  return JsonValue::object(std::move(members));
}

Result<JsonValue> convert(napi_env env, Walk& walk, napi_value value, int depth) {
  if (walk.parts_left == 0) return too_large();
  --walk.parts_left;
  napi_valuetype type = napi_undefined;
  BRINDLE_NAPI_CALL(napi_typeof(env, value, &type), "Failed to read the type of a value");
  switch (type) {
    case napi_null:
      return JsonValue::null();
    case napi_boolean: {
      bool b = false;
      BRINDLE_NAPI_CALL(napi_get_value_bool(env, value, &b), "Failed to read a boolean");
      return JsonValue::boolean(b);
    }
    case napi_number:
      return number_from_js(env, value);
    case napi_string: {
      BRINDLE_TRY(s, read_string(env, value));
      return JsonValue::string(std::move(s));
    }
    case napi_object: {
      if (depth >= kMaxJsonNesting) return binding_error(napi_invalid_arg, nested_too_deeply().message());
      bool is_array = false;
      BRINDLE_NAPI_CALL(napi_is_array(env, value, &is_array), "Failed to read the type of a value");
      return is_array ? array_from_js(env, walk, value, depth + 1) : object_from_js(env, walk, value, depth + 1);
    }
    case napi_undefined:
      return no_json_form("undefined");
    case napi_symbol:
      return no_json_form("A symbol");
    case napi_function:
      return no_json_form("A function");
    case napi_external:
      return no_json_form("An external value");
    case napi_bigint:
      return no_json_form("A bigint");
  }
  return no_json_form("This value");
}

// The property `key` of `object`: nullopt when it does not exist or holds
// undefined.
Result<std::optional<napi_value>> get_key(napi_env env, napi_value object, const char* key) {
  napi_value v = nullptr;
  BRINDLE_NAPI_CALL(napi_get_named_property(env, object, key, &v),
                    std::string("Failed to read property `") + key + "` of NapiConfig");
  if (type_of(env, v) == napi_undefined) return std::optional<napi_value>();
  return std::optional<napi_value>(v);
}

// The error of reading key `key`, with the key named after the message.
Error on_key(Error e, const char* key) { return binding_error(status_of(e), e.message() + " on NapiConfig." + key); }

Result<std::optional<JsonValue>> json_key(napi_env env, napi_value object, const char* key) {
  BRINDLE_TRY(v, get_key(env, object, key));
  if (!v) return std::optional<JsonValue>();
  Result<JsonValue> converted = json_value_from_js(env, *v);
  if (!converted.ok()) return on_key(std::move(converted).error(), key);
  return std::optional<JsonValue>(std::move(converted).value());
}

}  // namespace

Result<JsonValue> json_value_from_js(napi_env env, napi_value value) {
  Walk walk;
  return convert(env, walk, value, 0);
}

Result<NapiConfig> NapiConfig::from_js(napi_env env, napi_value value) {
  // Fetching a property of null or of a primitive would throw or box it;
  // refuse it here with the host's status for a missing object.
  napi_valuetype type = type_of(env, value);
  if (type != napi_object) {
    return binding_error(napi_object_expected, std::string("Expected an object, found ") + type_word(type));
  }
  NapiConfig config;
  BRINDLE_TRY(rule, json_key(env, value, "rule"));
  if (!rule) return binding_error(napi_invalid_arg, "Missing field `rule`");
  config.rule = std::move(*rule);
  BRINDLE_TRY(constraints, json_key(env, value, "constraints"));
  config.constraints = std::move(constraints);
  BRINDLE_TRY(language, get_key(env, value, "language"));
  if (language) {
    Result<std::string> text = read_string(env, *language);
    if (!text.ok()) return on_key(std::move(text).error(), "language");
    config.language = std::move(text).value();
  }
  BRINDLE_TRY(transform, json_key(env, value, "transform"));
  config.transform = std::move(transform);
  BRINDLE_TRY(utils, json_key(env, value, "utils"));
  config.utils = std::move(utils);
  return config;
}

}  // namespace brindle::napi
