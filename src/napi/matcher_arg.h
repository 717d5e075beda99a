// The matcher argument of the ZoNode search and test methods, and the
// compilation of a pattern string for a document's language.
#ifndef BRINDLE_NAPI_MATCHER_ARG_H_
#define BRINDLE_NAPI_MATCHER_ARG_H_

#include <node_api.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "base/error.h"
#include "core/pattern.h"
#include "language/language_id.h"
#include "napi/napi_config.h"

namespace brindle::napi {

// A pattern text, a kind id or a rule configuration.
struct NodeMatcherArg {
  std::variant<std::string, uint16_t, NapiConfig> value;
};

// The message when a value reads as none of the forms.
inline constexpr const char* kMatcherTypesMessage = "Value is non of these types `String`, `u16`, `NapiConfig`, ";

// A string gives its text; a number reads as an unsigned 32-bit value
// (fraction dropped, modulo 2^32, NaN as 0) and must be at most 65535; an
// object (arrays included) must read as a NapiConfig. Anything else, and a
// form that fails, gives InvalidArg with kMatcherTypesMessage: why the form
// failed is not reported (a JavaScript exception it left pending still
// wins when the error is thrown).
Result<NodeMatcherArg> matcher_from_js(napi_env env, napi_value value);

// prepare_pattern_text, then compile_pattern as a plain pattern. A compile
// failure is InvalidArg with the PatternBuildError's message alone.
Result<CompiledPattern> pattern_from_js_string(std::string_view text, LanguageId lang);

}  // namespace brindle::napi

#endif  // BRINDLE_NAPI_MATCHER_ARG_H_
