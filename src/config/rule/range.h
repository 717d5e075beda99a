// SerializableRange and SerializablePosition: the value of a rule object's
// `range` key as read: two zero-based (line, column) positions, both
// required. Whether the start lies before the end is judged when the rule
// is compiled. Plain values; readers are pure and thread-safe.
#ifndef BRINDLE_CONFIG_RULE_RANGE_H_
#define BRINDLE_CONFIG_RULE_RANGE_H_

#include <cstdint>

#include "base/error.h"
#include "config/value/json_value.h"
#include "config/value/value_reader.h"

namespace brindle {

struct SerializablePosition {
  uint64_t line = 0;    // zero-based row
  uint64_t column = 0;  // zero-based column (its unit: the range rule's)

  // An object {line, column} (other keys ignored; keys read in byte order,
  // missing `line` reported before missing `column`) or an array [line,
  // column]. Each number is a "usize". Anything else: "invalid type: {},
  // expected struct SerializablePosition".
  static Result<SerializablePosition> from_json_value(const JsonValue& value, const ReadContext& ctx = {});
};

struct SerializableRange {
  SerializablePosition start;
  SerializablePosition end;

  // An object {start, end} or an array [start, end], as for positions.
  // Anything else: "invalid type: {}, expected struct SerializableRange".
  static Result<SerializableRange> from_content(const JsonValue& value, const ReadContext& ctx = {});
};

}  // namespace brindle

#endif  // BRINDLE_CONFIG_RULE_RANGE_H_
