// Reading JavaScript arguments into plain C++ values and writing results
// back. Failures are binding errors with the host's status.
#ifndef BRINDLE_NAPI_CONVERT_H_
#define BRINDLE_NAPI_CONVERT_H_

#include <node_api.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace brindle::napi {

// The receiver and up to kMaxArgs arguments of a call; missing ones are
// `undefined`, extra ones are ignored.
struct CallArgs {
  static constexpr size_t kMaxArgs = 4;
  napi_value this_arg = nullptr;
  std::array<napi_value, kMaxArgs> argv{};
  size_t argc = 0;       // as passed by the caller
  void* data = nullptr;  // the function's callback data
  napi_value operator[](size_t i) const { return argv[i]; }
};
Result<CallArgs> get_args(napi_env env, napi_callback_info info);

napi_valuetype type_of(napi_env env, napi_value v);
// "undefined", "null", "boolean", "number", "string", "object", ... for messages.
const char* type_word(napi_valuetype t);

// Strings are read as UTF-8 (or UTF-16 where the text goes straight into a
// document). A non-string fails with "StringExpected".
Result<std::string> read_string(napi_env env, napi_value v);
Result<std::u16string> read_string_utf16(napi_env env, napi_value v);
// An array of strings, read element by element: a non-array fails with
// "ArrayExpected", a non-string element (a hole included) as read_string
// does. Nothing is reserved from `length`.
Result<std::vector<std::string>> read_string_array(napi_env env, napi_value v);

Result<napi_value> make_string(napi_env env, std::string_view utf8);
Result<napi_value> make_string_utf16(napi_env env, std::u16string_view utf16);
Result<napi_value> make_uint32(napi_env env, uint32_t n);
Result<napi_value> make_bool(napi_env env, bool b);
napi_value undefined_value(napi_env env);
napi_value null_value(napi_env env);

// Sets obj[name] = value.
Status set_named(napi_env env, napi_value obj, const char* name, napi_value value);

}  // namespace brindle::napi

#endif  // BRINDLE_NAPI_CONVERT_H_
