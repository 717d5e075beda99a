// Placeholder for entry points whose feature is not built yet.
#ifndef BRINDLE_NAPI_NOT_BUILT_H_
#define BRINDLE_NAPI_NOT_BUILT_H_

#include <node_api.h>

#include <string>

namespace brindle::napi {

inline napi_value not_built(napi_env env, const char* name) {
  napi_throw_error(env, "GenericFailure", (std::string("`") + name + "` is not available yet").c_str());
  return nullptr;
}

}  // namespace brindle::napi

#define BRINDLE_NOT_BUILT(fn, name) \
  napi_value fn(napi_env env, napi_callback_info) { return not_built(env, name); }

#endif  // BRINDLE_NAPI_NOT_BUILT_H_
