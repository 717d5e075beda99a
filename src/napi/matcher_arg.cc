/*
 * Turns a search argument from JavaScript into one alternative of NodeMatcherArg, chosen by its
 * type, and compiles pattern text for a given language.
 */
#include "napi/matcher_arg.h"

#include "language/language.h"
#include "napi/convert.h"
#include "napi/errors.h"

namespace brindle::napi {

Result<NodeMatcherArg> matcher_from_js(napi_env env, napi_value value) {
  switch (type_of(env, value)) {
    case napi_string: {
      auto text = read_string(env, value);
      if (text.ok()) return NodeMatcherArg{std::move(text).value()};
      break;
    }
    case napi_number: {
      uint32_t n = 0;
      // The bound is tested on the wrapped value: 4294967297 reads as 1 and is accepted, while -1
      // reads as 4294967295 and is refused.
      if (napi_get_value_uint32(env, value, &n) == napi_ok && n <= 0xFFFF) {
        return NodeMatcherArg{static_cast<uint16_t>(n)};
      }
      break;
    }
    case napi_object: {
      auto config = NapiConfig::from_js(env, value);
      if (config.ok()) return NodeMatcherArg{std::move(config).value()};
      break;
    }
    default:
      break;
  }
  return invalid_arg(kMatcherTypesMessage);
}

Result<CompiledPattern> pattern_from_js_string(std::string_view text, LanguageId lang) {
  auto prepared = prepare_pattern_text(lang, text);
  if (!prepared.ok()) return invalid_arg(prepared.error().message());
  // Compilation sees the prepared text, so text that fails preparation never reaches it.
  auto pattern = compile_pattern(*prepared, lang);
  if (!pattern.ok()) return invalid_arg(pattern.error().message());
  return std::move(pattern).value();
}

}  // namespace brindle::napi
