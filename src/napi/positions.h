// The plain JavaScript objects through which locations and edits cross the
// binding: NodePosition {line, column, index}, NodeRange {start, end} and
// Edit {startPos, endPos, insertedText}. Every number counts UTF-16 code
// units (rows from zero); ends are exclusive.
//
// Created objects are fresh for each call, with their keys set in the order
// above. Readers distrust their input: failures are binding errors with the
// host's status and the messages JavaScript sees.
#ifndef BRINDLE_NAPI_POSITIONS_H_
#define BRINDLE_NAPI_POSITIONS_H_

#include <node_api.h>

#include <cstdint>
#include <vector>

#include "base/error.h"
#include "core/document.h"
#include "core/text_edit.h"

namespace brindle::napi {

// {line, column, index} of one location.
Result<napi_value> node_position_to_js(napi_env env, Position position, uint32_t index);

// {start, end} of a node's span.
Result<napi_value> node_range_to_js(napi_env env, const SyntaxNode& node);

// {startPos, endPos, insertedText}; `inserted_text` must be a string value.
Result<napi_value> edit_to_js(napi_env env, uint32_t start_pos, uint32_t end_pos, napi_value inserted_text);

// A number read with the host's unsigned 32-bit conversion: fractions cut
// off, negative numbers wrapped, NaN as 0. A non-number fails with
// "NumberExpected".
Result<uint32_t> read_uint32(napi_env env, napi_value v);

// Reads an array of Edit objects, every element before anything is used.
// Errors (first failure wins):
//   not an array: "Given napi value is not an array" (InvalidArg);
//   element i unreadable: "Failed to get element with index `i`";
//   element null or undefined: "Failed to get property with field
//     `startPos` on Edit.startPos" with the host's status;
//   a key whose value is undefined: "Missing field `startPos`" (InvalidArg),
//     keys checked in the order startPos, endPos, insertedText;
//   a value of the wrong type: the conversion's reason followed by
//     " on Edit.startPos" (".endPos", ".insertedText"), the host's status.
// A getter that throws leaves its exception pending; it wins over the error.
Result<std::vector<TextEdit>> edits_from_js(napi_env env, napi_value array);

}  // namespace brindle::napi

#endif  // BRINDLE_NAPI_POSITIONS_H_
