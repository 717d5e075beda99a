/*
 * Converts positions, ranges and edits between C++ values and plain JavaScript objects. On the way
 * out, an object is created and its keys are set one by one, and the first failing host call ends
 * the work. On the way in, edits_from_js walks the array and edit_from_js reads the three fields
 * of each element, copying them into C++ data that needs no JavaScript handle afterwards. Nothing
 * here compares an edit with a node's span; that is left to the code that applies the edits.
 */
#include "napi/positions.h"

#include <string>
#include <utility>

#include "napi/convert.h"
#include "napi/errors.h"
#include "napi/handle_scope.h"

namespace brindle::napi {
namespace {

Result<napi_value> new_object(napi_env env) {
  napi_value obj = nullptr;
  BRINDLE_NAPI_CALL(napi_create_object(env, &obj), "Failed to create an object");
  return obj;
}

Status set_uint32(napi_env env, napi_value obj, const char* key, uint32_t n) {
  BRINDLE_TRY(value, make_uint32(env, n));
  return set_named(env, obj, key, value);
}

// Reads one key of an Edit: the value, or undefined when absent. A receiver
// that cannot be asked for properties (null, undefined) makes the host throw
// a TypeError of its own; that one is replaced by the module's message.
// Any other pending exception (a throwing getter) is left to win.
Result<napi_value> get_edit_field(napi_env env, napi_value element, const char* key) {
  napi_value value = nullptr;
  napi_status st = napi_get_named_property(env, element, key, &value);
  if (st == napi_ok) return value;
  if (st == napi_object_expected) {
    napi_value ignored = nullptr;
    napi_get_and_clear_last_exception(env, &ignored);
  }
  return binding_error(st, std::string("Failed to get property with field `") + key + "` on Edit." + key);
}

// Only undefined counts as missing. A null value passes and is refused by the field's conversion,
// which names the type it found.
Result<napi_value> require_edit_field(napi_env env, napi_value element, const char* key) {
  BRINDLE_TRY(value, get_edit_field(env, element, key));
  if (type_of(env, value) == napi_undefined) return invalid_arg(std::string("Missing field `") + key + "`");
  return value;
}

// Keeps the status of the reason and extends its text, giving for example "Expected a number,
// found ..." followed by " on Edit.endPos".
Error on_field(Error reason, const char* key) {
  return binding_error(status_of(reason), reason.message() + " on Edit." + key);
}

// Each field is read and converted before the next is asked for, so a bad startPos is reported
// before any getter for endPos runs. The order of the blocks therefore decides which error
// JavaScript sees.
Result<TextEdit> edit_from_js(napi_env env, napi_value element) {
  TextEdit edit;
  {
    BRINDLE_TRY(value, require_edit_field(env, element, "startPos"));
    auto n = read_uint32(env, value);
    if (!n.ok()) return on_field(std::move(n).error(), "startPos");
    edit.start_pos = *n;
  }
  {
    BRINDLE_TRY(value, require_edit_field(env, element, "endPos"));
    auto n = read_uint32(env, value);
    if (!n.ok()) return on_field(std::move(n).error(), "endPos");
    edit.end_pos = *n;
  }
  {
    BRINDLE_TRY(value, require_edit_field(env, element, "insertedText"));
    auto text = read_string_utf16(env, value);
    if (!text.ok()) return on_field(std::move(text).error(), "insertedText");
    edit.inserted_text = std::move(text).value();
    // As if read as UTF-8: a lone surrogate is U+FFFD before it meets the
    // neighbouring text.
    replace_unpaired_surrogates(edit.inserted_text);
  }
  return edit;
}

}  // namespace

Result<napi_value> node_position_to_js(napi_env env, Position position, uint32_t index) {
  BRINDLE_TRY(obj, new_object(env));
  BRINDLE_TRY_STATUS(set_uint32(env, obj, "line", position.row));
  BRINDLE_TRY_STATUS(set_uint32(env, obj, "column", position.column));
  BRINDLE_TRY_STATUS(set_uint32(env, obj, "index", index));
  return obj;
}

// The two ends are separate objects even when an empty node starts and ends at the same place.
Result<napi_value> node_range_to_js(napi_env env, const SyntaxNode& node) {
  BRINDLE_TRY(range, new_object(env));
  BRINDLE_TRY(start, node_position_to_js(env, node.start_position(), node.start_index()));
  BRINDLE_TRY_STATUS(set_named(env, range, "start", start));
  BRINDLE_TRY(end, node_position_to_js(env, node.end_position(), node.end_index()));
  BRINDLE_TRY_STATUS(set_named(env, range, "end", end));
  return range;
}

// The text handle is stored as given, with no type check here.
Result<napi_value> edit_to_js(napi_env env, uint32_t start_pos, uint32_t end_pos, napi_value inserted_text) {
  BRINDLE_TRY(edit, new_object(env));
  BRINDLE_TRY_STATUS(set_uint32(env, edit, "startPos", start_pos));
  BRINDLE_TRY_STATUS(set_uint32(env, edit, "endPos", end_pos));
  BRINDLE_TRY_STATUS(set_named(env, edit, "insertedText", inserted_text));
  return edit;
}

Result<uint32_t> read_uint32(napi_env env, napi_value v) {
  uint32_t n = 0;
  // The conversion works modulo 2^32: 2.9 gives 2, -1 gives 4294967295 and 4294967297 gives 1.
  // Such numbers succeed, so range checks belong to the caller.
  napi_status st = napi_get_value_uint32(env, v, &n);
  if (st != napi_ok) {
    return binding_error(st, std::string("Expected a number, found ") + type_word(type_of(env, v)));
  }
  return n;
}

Result<std::vector<TextEdit>> edits_from_js(napi_env env, napi_value array) {
  bool is_array = false;
  if (napi_is_array(env, array, &is_array) != napi_ok || !is_array) {
    return invalid_arg("Given napi value is not an array");
  }
  uint32_t length = 0;
  BRINDLE_NAPI_CALL(napi_get_array_length(env, array, &length), "Given napi value is not an array");
  std::vector<TextEdit> edits;
  // A sparse array may claim a huge length; its first hole fails anyway.
  edits.reserve(std::min<uint32_t>(length, 1024));
  // The length was read once. If a getter shortens the array during the loop, the elements now
  // gone read as undefined and fail in get_edit_field.
  for (uint32_t i = 0; i < length; ++i) {
    // One scope per element releases its handles on each pass; without it a long array would keep
    // them all alive until the native call returns. The edit may outlive the scope because it
    // holds copies.
    HandleScope scope(env);
    BRINDLE_NAPI_CALL(scope.status(), "Failed to open a handle scope");
    napi_value element = nullptr;
    BRINDLE_NAPI_CALL(napi_get_element(env, array, i, &element),
                      "Failed to get element with index `" + std::to_string(i) + "`");
    BRINDLE_TRY(edit, edit_from_js(env, element));
    // Edits gathered so far are dropped if a later element fails, so the caller gets the whole
    // list or an error.
    edits.push_back(std::move(edit));
  }
  return edits;
}

}  // namespace brindle::napi
