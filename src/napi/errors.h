// The binding's one error bridge: the only place where an error becomes a
// JavaScript exception.
//
// A binding error is a brindle::Error whose code() is a napi_status; its
// JavaScript form is an `Error` whose `code` is the status name
// ("InvalidArg", "StringExpected", "GenericFailure", ...). A JavaScript
// exception already pending always wins over the module's own error.
#ifndef BRINDLE_NAPI_ERRORS_H_
#define BRINDLE_NAPI_ERRORS_H_

#include <node_api.h>

#include <string>

#include "base/error.h"

namespace brindle::napi {

// "InvalidArg" for napi_invalid_arg, and so on.
const char* status_name(napi_status status);

inline Error binding_error(napi_status status, std::string message) {
  return Error(std::move(message), static_cast<int>(status));
}
inline napi_status status_of(const Error& e) { return static_cast<napi_status>(e.code()); }

// An engine failure surfaced as "GenericFailure", its causes in the
// "Caused by:" form.
Error generic_failure(const Error& engine_error);

// An engine failure surfaced as "InvalidArg" with the message alone.
Error invalid_arg(std::string message);

// Checks a Node-API call; on failure the host's status with `message`.
#define BRINDLE_NAPI_CALL(call, message)                                                       \
  do {                                                                                         \
    napi_status brindle_st_ = (call);                                                          \
    if (brindle_st_ != napi_ok) return ::brindle::napi::binding_error(brindle_st_, (message)); \
  } while (0)

// Throws `error` into `env` unless an exception is pending already.
void throw_error(napi_env env, const Error& error);

// The JavaScript Error object for `error` (for rejecting promises).
napi_value make_js_error(napi_env env, const Error& error);

// Finishes a callback: throws the error and returns nullptr, or returns the
// value.
napi_value finish(napi_env env, Result<napi_value> result);

}  // namespace brindle::napi

#endif  // BRINDLE_NAPI_ERRORS_H_
