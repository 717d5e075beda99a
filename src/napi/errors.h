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

// The last resort for C++ exceptions (std::bad_alloc, std::length_error, ...)
// that would otherwise unwind into the host and terminate it. Bounds on
// input come first; these only keep a missed one from killing the process.
//
// The message for the exception being handled: "Out of memory" for
// std::bad_alloc, what() for another std::exception. Allocates nothing.
// REQUIRES: called inside a catch block.
const char* current_exception_message() noexcept;
// A "GenericFailure" Error with `message`, made without allocating on the
// module's side; nullptr when the host cannot make it.
napi_value generic_failure_to_js(napi_env env, const char* message) noexcept;
// A "GenericFailure" Error for the exception being handled, or nullptr.
// REQUIRES: called inside a catch block.
napi_value current_exception_to_js(napi_env env) noexcept;
// Throws that Error unless an exception is pending already.
// REQUIRES: called inside a catch block.
void throw_current_exception(napi_env env) noexcept;

// A C++ exception caught off the JavaScript thread, kept until the
// JavaScript thread reports it: its message is copied, since what() belongs
// to the exception, which is gone when the catch block ends.
class CaughtException {
 public:
  // Records the exception being handled.
  // REQUIRES: called inside a catch block.
  void capture() noexcept;
  bool caught() const { return caught_; }
  // A "GenericFailure" Error with the message ("Out of memory" when even
  // the copy failed), or nullptr when the host cannot make it.
  napi_value to_js(napi_env env) const noexcept;

 private:
  bool caught_ = false;
  bool copied_ = false;
  std::string message_;
};

// A function or method of the module: `F` with every escaping C++ exception
// thrown into JavaScript instead. Every JavaScript-visible callback is
// registered through it.
template <napi_callback F>
napi_value guarded(napi_env env, napi_callback_info info) noexcept {
  try {
    return F(env, info);
  } catch (...) {
    throw_current_exception(env);
    return nullptr;
  }
}

// A thread-safe function's call: `F`, and an escaping exception reaches the
// callback as its one argument, a "GenericFailure" Error.
template <napi_threadsafe_function_call_js F>
void guarded_call_js(napi_env env, napi_value callback, void* context, void* data) noexcept {
  try {
    F(env, callback, context, data);
  } catch (...) {
    if (env == nullptr || callback == nullptr) return;
    napi_value error = current_exception_to_js(env);
    napi_value undefined = nullptr;
    napi_value ignored = nullptr;
    if (error == nullptr || napi_get_undefined(env, &undefined) != napi_ok) return;
    if (napi_call_function(env, undefined, callback, 1, &error, &ignored) != napi_ok) {
      napi_value exception = nullptr;
      if (napi_get_and_clear_last_exception(env, &exception) == napi_ok && exception != nullptr) {
        napi_fatal_exception(env, exception);
      }
    }
  }
}

}  // namespace brindle::napi

#endif  // BRINDLE_NAPI_ERRORS_H_
