/*
 * Builds JavaScript values out of JsonValue trees and NapiConfig objects, the opposite direction
 * to from_js. A configuration is written key by key, with json_to_js converting each JSON part by
 * recursing through its arrays and objects. The first failing call ends the whole conversion, and
 * its error is returned in place of a partly filled object.
 */
#include "napi/napi_config.h"

#include <vector>

#include "napi/convert.h"
#include "napi/entry_points.h"
#include "napi/errors.h"

namespace brindle::napi {

Result<napi_value> json_to_js(napi_env env, const JsonValue& value) {
  napi_value out = nullptr;
  switch (value.type()) {
    case JsonValue::Type::kNull:
      return null_value(env);
    case JsonValue::Type::kBool:
      return make_bool(env, value.as_bool());
    case JsonValue::Type::kUnsigned:
      // JavaScript numbers are doubles, so integers are exact only up to 2^53: 9007199254740993
      // would arrive as 9007199254740992.
      BRINDLE_NAPI_CALL(napi_create_double(env, static_cast<double>(value.as_unsigned()), &out),
                        "Failed to create a number");
      return out;
    case JsonValue::Type::kSigned:
      BRINDLE_NAPI_CALL(napi_create_double(env, static_cast<double>(value.as_signed()), &out),
                        "Failed to create a number");
      return out;
    case JsonValue::Type::kFloat:
      BRINDLE_NAPI_CALL(napi_create_double(env, value.as_float(), &out), "Failed to create a number");
      return out;
    case JsonValue::Type::kString:
      return make_string(env, value.as_string());
    case JsonValue::Type::kArray: {
      const auto& arr = value.as_array();
      BRINDLE_NAPI_CALL(napi_create_array_with_length(env, arr.size(), &out), "Failed to create an array");
      for (size_t i = 0; i < arr.size(); ++i) {
        BRINDLE_TRY(elem, json_to_js(env, arr[i]));
        BRINDLE_NAPI_CALL(napi_set_element(env, out, static_cast<uint32_t>(i), elem), "Failed to set an element");
      }
      return out;
    }
    case JsonValue::Type::kObject: {
      BRINDLE_NAPI_CALL(napi_create_object(env, &out), "Failed to create napi object");
      for (const auto& [key, member] : value.as_object()) {
        BRINDLE_TRY(v, json_to_js(env, member));
        // The key is set as a JavaScript string and not through the named-property call, which
        // takes a C string and would stop at an embedded NUL.
        BRINDLE_TRY(k, make_string(env, key));
        BRINDLE_NAPI_CALL(napi_set_property(env, out, k, v), "Failed to set property `" + key + "`");
      }
      return out;
    }
  }
  // Reached only if type() gives a value outside the cases above, each of which returns.
  return null_value(env);
}

Result<napi_value> NapiConfig::to_js(napi_env env) const {
  napi_value obj = nullptr;
  BRINDLE_NAPI_CALL(napi_create_object(env, &obj), "Failed to create napi object");
  BRINDLE_TRY(r, json_to_js(env, rule));
  BRINDLE_TRY_STATUS(set_named(env, obj, "rule", r));
  // An absent key is left off the object and not set to undefined, so `"language" in config` tells
  // the two apart. from_js reads both as absent.
  if (constraints) {
    BRINDLE_TRY(v, json_to_js(env, *constraints));
    BRINDLE_TRY_STATUS(set_named(env, obj, "constraints", v));
  }
  if (language) {
    BRINDLE_TRY(v, make_string(env, *language));
    BRINDLE_TRY_STATUS(set_named(env, obj, "language", v));
  }
  if (transform) {
    BRINDLE_TRY(v, json_to_js(env, *transform));
    BRINDLE_TRY_STATUS(set_named(env, obj, "transform", v));
  }
  if (utils) {
    BRINDLE_TRY(v, json_to_js(env, *utils));
    BRINDLE_TRY_STATUS(set_named(env, obj, "utils", v));
  }
  return obj;
}

}  // namespace brindle::napi
