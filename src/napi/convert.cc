/*
 * Moves values between JavaScript and C++ through Node-API, with failed host calls turned into
 * binding errors carrying the host's status. A callback starts with get_args, then passes single
 * arguments to the readers, which copy text into C++ strings that outlive the handles. The makers
 * go the other way and return handles tied to the current handle scope. undefined_value and
 * null_value have no error path: a failed call leaves them returning nullptr.
 */
#include "napi/convert.h"

#include "napi/errors.h"

namespace brindle::napi {

Result<CallArgs> get_args(napi_env env, napi_callback_info info) {
  CallArgs args;
  // Goes in as the capacity of argv and comes back as the number of arguments the caller passed.
  size_t argc = CallArgs::kMaxArgs;
  BRINDLE_NAPI_CALL(napi_get_cb_info(env, info, &argc, args.argv.data(), &args.this_arg, &args.data),
                    "Failed to read the call's arguments");
  // Can exceed kMaxArgs, so it is no bound for indexing argv. A call with six arguments gives argc
  // 6 and the first four values, and the loop below does not run; a call with one fills slots 1 to
  // 3.
  args.argc = argc;
  napi_value undef = undefined_value(env);
  for (size_t i = argc; i < CallArgs::kMaxArgs; ++i) args.argv[i] = undef;
  return args;
}

napi_valuetype type_of(napi_env env, napi_value v) {
  napi_valuetype t = napi_undefined;
  if (napi_typeof(env, v, &t) != napi_ok) return napi_undefined;
  return t;
}

const char* type_word(napi_valuetype t) {
  switch (t) {
    case napi_undefined: return "undefined";
    case napi_null: return "null";
    case napi_boolean: return "boolean";
    case napi_number: return "number";
    case napi_string: return "string";
    case napi_symbol: return "symbol";
    case napi_object: return "object";
    case napi_function: return "function";
    case napi_external: return "external";
    case napi_bigint: return "bigint";
  }
  return "value";
}

Result<std::string> read_string(napi_env env, napi_value v) {
  size_t len = 0;
  // With a null buffer the host reports the length in bytes, without the terminator; this call
  // also serves as the type check.
  napi_status st = napi_get_value_string_utf8(env, v, nullptr, 0, &len);
  if (st != napi_ok) {
    return binding_error(st, std::string("Expected a string, found ") + type_word(type_of(env, v)));
  }
  std::string out(len, '\0');
  // The size passed must include the terminator, which lands on the string's own. For "abc", len
  // is 3 and the size 4; passing 3 would yield "ab".
  BRINDLE_NAPI_CALL(napi_get_value_string_utf8(env, v, out.data(), len + 1, &len), "Failed to read a string");
  out.resize(len);
  return out;
}

Result<std::vector<std::string>> read_string_array(napi_env env, napi_value v) {
  bool is_array = false;
  BRINDLE_NAPI_CALL(napi_is_array(env, v, &is_array), "Failed to read an array");
  if (!is_array) return binding_error(napi_array_expected, "Expected an array");
  uint32_t length = 0;
  BRINDLE_NAPI_CALL(napi_get_array_length(env, v, &length), "Failed to read the length of an array");
  // A sparse array may claim 2^32 - 1 elements, and its first hole fails as
  // any non-string does.
  std::vector<std::string> out;
  for (uint32_t i = 0; i < length; ++i) {
    napi_value element = nullptr;
    BRINDLE_NAPI_CALL(napi_get_element(env, v, i, &element), "Failed to read an array element");
    // The first bad element ends the read and drops the strings gathered so far.
    BRINDLE_TRY(s, read_string(env, element));
    out.push_back(std::move(s));
  }
  return out;
}

Result<std::u16string> read_string_utf16(napi_env env, napi_value v) {
  size_t len = 0;
  // Lengths here count UTF-16 code units, not bytes: "é" is 1 here and 2 in read_string. A lone
  // surrogate survives, which UTF-8 could not represent.
  napi_status st = napi_get_value_string_utf16(env, v, nullptr, 0, &len);
  if (st != napi_ok) {
    return binding_error(st, std::string("Expected a string, found ") + type_word(type_of(env, v)));
  }
  std::u16string out(len, u'\0');
  BRINDLE_NAPI_CALL(napi_get_value_string_utf16(env, v, out.data(), len + 1, &len), "Failed to read a string");
  out.resize(len);
  return out;
}

Result<napi_value> make_string(napi_env env, std::string_view utf8) {
  napi_value out = nullptr;
  BRINDLE_NAPI_CALL(napi_create_string_utf8(env, utf8.data(), utf8.size(), &out), "Failed to create a string");
  return out;
}

Result<napi_value> make_string_utf16(napi_env env, std::u16string_view utf16) {
  napi_value out = nullptr;
  BRINDLE_NAPI_CALL(napi_create_string_utf16(env, utf16.data(), utf16.size(), &out), "Failed to create a string");
  return out;
}

Result<napi_value> make_uint32(napi_env env, uint32_t n) {
  napi_value out = nullptr;
  BRINDLE_NAPI_CALL(napi_create_uint32(env, n, &out), "Failed to create a number");
  return out;
}

Result<napi_value> make_bool(napi_env env, bool b) {
  napi_value out = nullptr;
  BRINDLE_NAPI_CALL(napi_get_boolean(env, b, &out), "Failed to create a boolean");
  return out;
}

napi_value undefined_value(napi_env env) {
  napi_value out = nullptr;
  napi_get_undefined(env, &out);
  return out;
}

napi_value null_value(napi_env env) {
  napi_value out = nullptr;
  napi_get_null(env, &out);
  return out;
}

Status set_named(napi_env env, napi_value obj, const char* name, napi_value value) {
  BRINDLE_NAPI_CALL(napi_set_named_property(env, obj, name, value),
                    std::string("Failed to set property `") + name + "`");
  return Ok{};
}

}  // namespace brindle::napi
