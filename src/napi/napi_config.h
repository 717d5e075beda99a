// NapiConfig: the JavaScript rule configuration object, and conversions
// between JavaScript values and JsonValue.
#ifndef BRINDLE_NAPI_NAPI_CONFIG_H_
#define BRINDLE_NAPI_NAPI_CONFIG_H_

#include <node_api.h>

#include <optional>
#include <string>

#include "base/error.h"
#include "config/configured_rule.h"
#include "config/value/json_value.h"
#include "language/language_id.h"

namespace brindle::napi {

struct NapiConfig {
  JsonValue rule;
  std::optional<JsonValue> constraints;
  std::optional<std::string> language;
  std::optional<JsonValue> transform;
  std::optional<JsonValue> utils;

  // Reads the keys rule, constraints, language, transform, utils in this
  // order; the first failure ends the read.
  static Result<NapiConfig> from_js(napi_env env, napi_value value);
  // A new object: `rule` first, then each present key in field order.
  Result<napi_value> to_js(napi_env env) const;
};

// Compiles `config` (taken over) for `lang` in a new environment of its
// own: util ids are visible only inside this configuration, and no global
// util or rewriter exists. The `language` key is not read. Errors, all
// InvalidArg: a value that does not read as rule objects or
// transformations gives the reader's message alone; a configuration that
// does not compile gives its error chain joined by "\n |->".
Result<ConfiguredRule> compile_napi_config(NapiConfig config, LanguageId lang);

// A JsonValue as the JavaScript value of the same kind.
Result<napi_value> json_to_js(napi_env env, const JsonValue& value);

// A JavaScript value as a JsonValue; values nested deeper than
// kMaxJsonNesting (cycles included) are refused.
Result<JsonValue> json_value_from_js(napi_env env, napi_value value);

}  // namespace brindle::napi

#endif  // BRINDLE_NAPI_NAPI_CONFIG_H_
