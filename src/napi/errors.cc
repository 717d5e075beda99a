/*
 * Turns failures into JavaScript Error objects and throws them, along two paths. Engine and
 * binding errors go through make_js_error, which takes the code from the stored status, while
 * escaped C++ exceptions go through generic_failure_to_js with a plain C string. Both throwing
 * functions first check for a pending exception and leave it in place. CaughtException splits the
 * second path in two, so that one thread can record the message and another can build the Error
 * later.
 */
#include "napi/errors.h"

#include <exception>
#include <new>

namespace brindle::napi {

const char* status_name(napi_status status) {
  switch (status) {
    case napi_ok: return "Ok";
    case napi_invalid_arg: return "InvalidArg";
    case napi_object_expected: return "ObjectExpected";
    case napi_string_expected: return "StringExpected";
    case napi_name_expected: return "NameExpected";
    case napi_function_expected: return "FunctionExpected";
    case napi_number_expected: return "NumberExpected";
    case napi_boolean_expected: return "BooleanExpected";
    case napi_array_expected: return "ArrayExpected";
    case napi_generic_failure: return "GenericFailure";
    case napi_pending_exception: return "PendingException";
    case napi_cancelled: return "Cancelled";
    case napi_escape_called_twice: return "EscapeCalledTwice";
    case napi_handle_scope_mismatch: return "HandleScopeMismatch";
    case napi_callback_scope_mismatch: return "CallbackScopeMismatch";
    case napi_queue_full: return "QueueFull";
    case napi_closing: return "Closing";
    case napi_bigint_expected: return "BigintExpected";
    case napi_date_expected: return "DateExpected";
    case napi_arraybuffer_expected: return "ArrayBufferExpected";
    case napi_detachable_arraybuffer_expected: return "DetachableArraybufferExpected";
    case napi_would_deadlock: return "WouldDeadlock";
    case napi_no_external_buffers_allowed: return "NoExternalBuffersAllowed";
    case napi_cannot_run_js: return "CannotRunJs";
  }
  // Reached by a status the switch does not list, such as one added by a newer host.
  return "Unknown";
}

Error generic_failure(const Error& engine_error) {
  return binding_error(napi_generic_failure, engine_error.with_causes());
}

Error invalid_arg(std::string message) { return binding_error(napi_invalid_arg, std::move(message)); }

// The host's statuses are not checked here. If the Error cannot be created, err stays nullptr, and
// throw_error then throws nothing.
napi_value make_js_error(napi_env env, const Error& error) {
  napi_value code = nullptr;
  napi_value msg = nullptr;
  napi_value err = nullptr;
  napi_create_string_utf8(env, status_name(status_of(error)), NAPI_AUTO_LENGTH, &code);
  napi_create_string_utf8(env, error.message().data(), error.message().size(), &msg);
  napi_create_error(env, code, msg, &err);
  return err;
}

void throw_error(napi_env env, const Error& error) {
  bool pending = false;
  napi_is_exception_pending(env, &pending);
  if (pending) return;
  napi_value err = make_js_error(env, error);
  if (err != nullptr) napi_throw(env, err);
}

napi_value finish(napi_env env, Result<napi_value> result) {
  if (result.ok()) return *result;
  throw_error(env, result.error());
  // The host ignores the return value once an exception is pending, so nullptr is enough.
  return nullptr;
}

const char* current_exception_message() noexcept {
  try {
    // Rethrows the exception in flight to sort it by type. With none in flight this would call
    // std::terminate, hence the need for an enclosing catch block.
    throw;
  } catch (const std::bad_alloc&) {
    return "Out of memory";
  } catch (const std::exception& e) {
    // The text belongs to the exception object, which the caller's catch block keeps alive; the
    // pointer must not be used after that block ends.
    return e.what();
  } catch (...) {
    return "Unknown C++ exception";
  }
}

napi_value current_exception_to_js(napi_env env) noexcept {
  return generic_failure_to_js(env, current_exception_message());
}

napi_value generic_failure_to_js(napi_env env, const char* message) noexcept {
  // Built from the host's strings alone: after std::bad_alloc, the module's
  // own allocations are the ones to avoid.
  napi_value code = nullptr;
  napi_value msg = nullptr;
  napi_value err = nullptr;
  if (napi_create_string_utf8(env, status_name(napi_generic_failure), NAPI_AUTO_LENGTH, &code) != napi_ok ||
      napi_create_string_utf8(env, message, NAPI_AUTO_LENGTH, &msg) != napi_ok ||
      napi_create_error(env, code, msg, &err) != napi_ok) {
    return nullptr;
  }
  return err;
}

void throw_current_exception(napi_env env) noexcept {
  bool pending = false;
  napi_is_exception_pending(env, &pending);
  if (pending) return;
  napi_value err = current_exception_to_js(env);
  if (err != nullptr) napi_throw(env, err);
}

void CaughtException::capture() noexcept {
  // Set before the copy, so that an exception still counts as caught when its message cannot be
  // stored.
  caught_ = true;
  copied_ = false;
  try {
    message_ = current_exception_message();
    // Reached after the assignment succeeded; otherwise to_js falls back to a fixed text.
    copied_ = true;
  } catch (...) {
    // Copying the text ran out of memory too.
  }
}

napi_value CaughtException::to_js(napi_env env) const noexcept {
  return generic_failure_to_js(env, copied_ ? message_.c_str() : "Out of memory");
}

}  // namespace brindle::napi
