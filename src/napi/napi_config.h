// NapiConfig: the JavaScript rule configuration object, and conversions
// between JavaScript values and JsonValue.
#ifndef BRINDLE_NAPI_NAPI_CONFIG_H_
#define BRINDLE_NAPI_NAPI_CONFIG_H_

#include <node_api.h>

#include <optional>
#include <string>

#include "config/value/json_value.h"
#include "core/error.h"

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

// A JsonValue as the JavaScript value of the same kind.
Result<napi_value> json_to_js(napi_env env, const JsonValue& value);

// A JavaScript value as a JsonValue; values nested deeper than
// kMaxJsonNesting (cycles included) are refused.
Result<JsonValue> json_value_from_js(napi_env env, napi_value value);

}  // namespace brindle::napi

#endif  // BRINDLE_NAPI_NAPI_CONFIG_H_
