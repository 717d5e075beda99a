// registerDynamicLanguage(langs): reads the language descriptions, loads
// every grammar library they name and replaces the dynamic registry as a
// whole (src/dynamic/registration.h).
#include <node_api.h>

#include <optional>
#include <string>
#include <utility>

#include "base/utf.h"
#include "config/value/json_value.h"
#include "config/value/value_reader.h"
#include "dynamic/registration.h"
#include "napi/convert.h"
#include "napi/entry_points.h"
#include "napi/errors.h"
#include "napi/napi_config.h"

namespace brindle::napi {
namespace {

// ---- JsonValue to CustomLang ----------------------------------------------

Result<std::optional<char32_t>> read_optional_char(const JsonValue& v) {
  // Accepts a string of exactly one code point, however many UTF-8 bytes it takes.
  return read_optional(v, [](const JsonValue& value) -> Result<char32_t> {
    if (!value.is_string()) return invalid_type(value, "a character");
    const std::string& s = value.as_string();
    size_t pos = 0;
    // The empty string is kept away from the decoder. Otherwise `pos` ends after the first code
    // point and must equal the byte length: "$" gives 1 of 1 and "é" gives 2 of 2, while "$$"
    // gives 1 of 2 and is refused.
    const char32_t c = s.empty() ? 0 : decode_utf8(s, &pos);
    if (s.empty() || pos != s.size()) return invalid_value(value, "a character");
    return c;
  });
}

// The string form first, then the object form; one summary when neither fits.
Result<LibraryPath> read_library_path(const JsonValue& v) {
  if (v.is_string()) return LibraryPath(v.as_string());
  if (v.is_object()) {
    std::vector<std::pair<std::string, std::string>> paths;
    for (const auto& [target, path] : v.as_object()) {
      // One path that is not a string refuses the whole object, not just its own target.
      if (!path.is_string()) return no_variant_matched("LibraryPath");
      paths.emplace_back(target, path.as_string());
    }
    return LibraryPath(std::move(paths));
  }
  return no_variant_matched("LibraryPath");
}

// A name's place in this list is its field number, used by the `required` bits below and by the
// switch in read_custom_lang. Changing the order means changing all three together.
constexpr std::string_view kCustomLangFields[] = {"libraryPath", "languageSymbol", "metaVarChar", "expandoChar",
                                                  "extensions"};
// Bits 0 and 4 are set in `required`, which makes libraryPath and extensions mandatory; the three
// fields between them may be absent.
constexpr RecordShape kCustomLangShape{
    .expecting = "struct CustomLang",
    .fields = kCustomLangFields,
    .required = (uint64_t{1} << 0) | (uint64_t{1} << 4),
    .deny_unknown = false,
    .accept_array = true,
    .min_elements = 5,
};

// The visitor fills `out` field by field, and `out` is returned only if the whole record was read.
// Optional fields that are absent stay empty; no default is chosen here.
Result<CustomLang> read_custom_lang(const JsonValue& v, const ReadContext& ctx) {
  CustomLang out;
  Status st = read_record(
      v, kCustomLangShape, ctx, [&](size_t field, const JsonValue& member, const ReadContext& inner) -> Status {
        switch (field) {
          case 0: {
            BRINDLE_TRY(path, read_library_path(member));
            out.library_path = std::move(path);
            return Ok{};
          }
          case 1: {
            BRINDLE_TRY(symbol, read_optional(member, [](const JsonValue& s) { return read_string(s); }));
            out.language_symbol = std::move(symbol);
            return Ok{};
          }
          case 2: {
            BRINDLE_TRY(c, read_optional_char(member));
            out.meta_var_char = c;
            return Ok{};
          }
          case 3: {
            BRINDLE_TRY(c, read_optional_char(member));
            out.expando_char = c;
            return Ok{};
          }
          // Stands for field 4, extensions, the last name in the list. A sixth name would also
          // land here unless it got a case of its own.
          default: {
            BRINDLE_TRY(exts,
                        read_seq(member, inner, [](const JsonValue& e, const ReadContext&) { return read_string(e); }));
            out.extensions = std::move(exts);
            return Ok{};
          }
        }
      });
  if (!st.ok()) return std::move(st).error();
  return out;
}

// Languages in ascending name order (the order the registry takes them in).
Result<CustomLangs> read_custom_langs(const JsonValue& v) {
  CustomLangs out;
  Status st =
      read_map(v, ReadContext{}, [&](const std::string& name, const JsonValue& desc, const ReadContext& ctx) -> Status {
        BRINDLE_TRY(lang, read_custom_lang(desc, ctx));
        // Entries are appended as read_map visits them, so the order of the result is the order of
        // those visits.
        out.emplace_back(name, std::move(lang));
        return Ok{};
      });
  if (!st.ok()) return std::move(st).error();
  return out;
}

}  // namespace

napi_value JsRegisterDynamicLanguage(napi_env env, napi_callback_info info) {
  return finish(env, [&]() -> Result<napi_value> {
    BRINDLE_TRY(args, get_args(env, info));
    BRINDLE_TRY(value, json_value_from_js(env, args[0]));
    // All descriptions are read before registration starts, so a malformed one is reported as
    // InvalidArg without the registry being touched. Failures of the registration itself are
    // generic failures.
    auto langs = read_custom_langs(value);
    if (!langs.ok()) return invalid_arg(langs.error().message());
    Status registered = register_dynamic_languages(*langs);
    if (!registered.ok()) {
      const Error& e = registered.error();
      // An error that carries debug text is reported by that text behind the prefix, and its plain
      // message is then not shown; without debug text the message goes out unchanged.
      if (e.debug().empty()) return binding_error(napi_generic_failure, e.message());
      return binding_error(napi_generic_failure, "TODO: " + e.debug());
    }
    // Success has no result of its own, so JavaScript receives an explicit undefined.
    napi_value undefined = nullptr;
    BRINDLE_NAPI_CALL(napi_get_undefined(env, &undefined), "Failed to create napi undefined value");
    return undefined;
  }());
}

}  // namespace brindle::napi
