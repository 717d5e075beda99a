// Reading typed values out of a JsonValue, with the value model's fixed
// messages.
//
// Every reader of configuration values (rule objects, relations, positions,
// transformations, language descriptions) reports its failures through the
// builders below, so that the same fault always reads the same way:
//
//   "invalid type: {found}, expected {expectation}"
//   "invalid value: {found}, expected {expectation}"
//   "invalid length {n}, expected {expectation}"
//   "unknown field `{key}`, expected {names}"
//   "missing field `{key}`"
//   "unknown variant `{name}`, expected {names}"
//   "duplicate field `{key}`"
//   "Maybe field cannot be null."
//   "data did not match any variant of untagged enum {Type}"
//   "rule object nested too deeply"
//
// A found value is written as "null", "boolean `true`", "integer `5`",
// "floating point `2.5`", "string \"text\"", "sequence" or "map".
//
// Each error carries a ValueErrorCode as its code(). Readers are pure
// functions of their input and keep no state; all are thread-safe.
#ifndef BRINDLE_CONFIG_VALUE_VALUE_READER_H_
#define BRINDLE_CONFIG_VALUE_VALUE_READER_H_

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/error.h"
#include "config/value/json_value.h"

namespace brindle {

// The closed set of reading failures (the code() of a reading Error).
enum class ValueErrorCode : int {
  kInvalidType = 1,   // a value of the wrong kind
  kInvalidValue,      // a number of the right kind outside the accepted range
  kInvalidLength,     // an array of the wrong length
  kUnknownField,      // a key outside a closed key set
  kMissingField,      // a required key missing
  kUnknownVariant,    // a name outside a closed set of names
  kDuplicateField,    // a key given twice (never from a JsonValue object)
  kNullMaybe,         // null where a key may be absent but never null
  kNoVariantMatched,  // a value of several forms that fits none
  kTooDeep,           // nesting beyond kMaxJsonNesting
};

// ---- How values are written in messages -----------------------------------

// "null", "boolean `true`", "integer `-1`", "floating point `2.5`",
// "string \"a\\nb\"", "sequence", "map".
std::string describe_value(const JsonValue& value);

// The shortest decimal text that reads back as `d`, with ".0" on whole
// numbers of up to 16 digits and an exponent beyond ("5000000000.0",
// "0.001", "1e21", "1.5e-7").
std::string format_float(double d);

// `utf8` between double quotes, escaped as a string literal: \" \\ \n \r \t
// \0, and \u{hex} for control, format, separator, unassigned and combining
// characters.
std::string quote_string(std::string_view utf8);

// The accepted names in messages: "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string one_of(std::span<const std::string_view> names);

// ---- Message builders -----------------------------------------------------

Error invalid_type(const JsonValue& found, std::string_view expected);
Error invalid_value(const JsonValue& found, std::string_view expected);
Error invalid_length(size_t length, std::string_view expected);
// "unknown field `{key}`, expected {one_of(expected)}" ("there are no fields"
// for an empty set).
Error unknown_field(std::string_view key, std::span<const std::string_view> expected);
Error missing_field(std::string_view key);
Error duplicate_field(std::string_view key);
// "unknown variant `{name}`, expected {one_of(expected)}" ("there are no
// variants" for an empty set).
Error unknown_variant(std::string_view name, std::span<const std::string_view> expected);
// The same with a ready expectation text, e.g. "`neighbor`, `end` or a rule
// object".
Error unknown_variant_text(std::string_view name, std::string_view expected);
// "Maybe field cannot be null."
Error null_maybe();
// "data did not match any variant of untagged enum {type_name}"; used when a
// value of several alternative forms fits none of them.
Error no_variant_matched(std::string_view type_name);
// "rule object nested too deeply".
Error nested_too_deeply();

// ---- Reading context ------------------------------------------------------

// Where a value is read from. The rule keys of a relation (and everything
// below them) are read from buffered copies; only the message for an array
// with surplus elements differs between the two.
enum class SeqSource { kDirect, kBuffered };

// An array with more elements than a record takes:
//   direct:   "invalid length {length}, expected fewer elements in array"
//   buffered: "invalid length {length}, expected {taken} elements in sequence"
Error surplus_elements(size_t length, size_t taken, SeqSource source);

struct ReadContext {
  SeqSource source = SeqSource::kDirect;
  // Arrays and objects entered so far on the way to the current value.
  int depth = 0;

  // The context for the members of an array or object read in this one;
  // fails with nested_too_deeply() beyond kMaxJsonNesting levels.
  Result<ReadContext> nested() const {
    if (depth >= kMaxJsonNesting) return nested_too_deeply();
    return ReadContext{source, depth + 1};
  }
  ReadContext buffered() const { return ReadContext{SeqSource::kBuffered, depth}; }
};

// ---- Scalar readers -------------------------------------------------------

// A string, taken as it is. Other values: "invalid type: {}, expected a
// string".
Result<std::string> read_string(const JsonValue& value);

// A boolean. Other values: "invalid type: {}, expected a boolean".
Result<bool> read_bool(const JsonValue& value);

// A number of any class as a double. Other values: "invalid type: {},
// expected f64".
Result<double> read_f64(const JsonValue& value);

template <typename T>
constexpr std::string_view integer_type_name() {
  if constexpr (std::is_same_v<T, int8_t>)
    return "i8";
  else if constexpr (std::is_same_v<T, int16_t>)
    return "i16";
  else if constexpr (std::is_same_v<T, int32_t>)
    return "i32";
  else if constexpr (std::is_same_v<T, int64_t>)
    return "i64";
  else if constexpr (std::is_same_v<T, uint8_t>)
    return "u8";
  else if constexpr (std::is_same_v<T, uint16_t>)
    return "u16";
  else if constexpr (std::is_same_v<T, uint32_t>)
    return "u32";
  else if constexpr (std::is_same_v<T, uint64_t>)
    return "u64";
  else
    static_assert(sizeof(T) == 0, "no name for this integer type");
}

// An integer that fits T. An integer out of T's range fails with "invalid
// value: integer `{}`, expected {name}", a floating-point number (even a
// whole one) and any other value with "invalid type: {}, expected {name}".
template <std::integral T>
Result<T> read_integer(const JsonValue& value, std::string_view name = integer_type_name<T>()) {
  switch (value.type()) {
    case JsonValue::Type::kUnsigned: {
      uint64_t u = value.as_unsigned();
      if (u <= static_cast<uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(u);
      return invalid_value(value, name);
    }
    case JsonValue::Type::kSigned: {
      int64_t i = value.as_signed();
      if constexpr (std::is_signed_v<T>) {
        if (i >= static_cast<int64_t>(std::numeric_limits<T>::min()) &&
            i <= static_cast<int64_t>(std::numeric_limits<T>::max())) {
          return static_cast<T>(i);
        }
      } else {
        if (i >= 0 && static_cast<uint64_t>(i) <= static_cast<uint64_t>(std::numeric_limits<T>::max())) {
          return static_cast<T>(i);
        }
      }
      return invalid_value(value, name);
    }
    default:
      return invalid_type(value, name);
  }
}

// The unsigned size integer of positions and counts, named "usize".
inline Result<uint64_t> read_usize(const JsonValue& value) { return read_integer<uint64_t>(value, "usize"); }

// null gives no value; anything else goes to `read`, whose error is kept.
template <typename Fn>
auto read_optional(const JsonValue& value, Fn&& read)
    -> Result<std::optional<std::remove_cvref_t<decltype(std::move(read(value)).value())>>> {
  using T = std::remove_cvref_t<decltype(std::move(read(value)).value())>;
  if (value.is_null()) return std::optional<T>();
  auto r = read(value);
  if (!r.ok()) return std::move(r).error();
  return std::optional<T>(std::move(r).value());
}

// A key that may be absent but, when present, never null: null fails with
// "Maybe field cannot be null."; anything else goes to `read`.
template <typename Fn>
auto read_maybe(const JsonValue& value, Fn&& read) -> decltype(read(value)) {
  if (value.is_null()) return null_maybe();
  return read(value);
}

// ---- Names out of a closed set --------------------------------------------

// A unit name out of `names`, given as a string, or as an object whose only
// key is the name and whose value is null. Yields the name's index.
//   unknown name:                  "unknown variant `{}`, expected {names}"
//   object with a non-null value:  "invalid type: {}, expected unit variant"
//   object without exactly 1 key:  "invalid value: map, expected map with a single key"
//   anything else:                 "invalid type: {}, expected string or map"
Result<size_t> read_unit_variant(const JsonValue& value, std::span<const std::string_view> names);

// The index of `name` in `names`, or unknown_variant.
Result<size_t> variant_index(std::string_view name, std::span<const std::string_view> names);

// An externally tagged value: an object with exactly one key, one of `names`.
// Yields the key's index and the key's value (borrowed from `value`).
//   string:                        the string's variant with no payload
//                                  (payload nullptr), or unknown_variant
//   object without exactly 1 key:  "invalid value: map, expected map with a single key"
//   anything else:                 "invalid type: {}, expected string or map"
struct TaggedValue {
  size_t index;
  const JsonValue* payload;  // nullptr for the string form
};
Result<TaggedValue> read_tagged(const JsonValue& value, std::span<const std::string_view> names);

// ---- Containers ------------------------------------------------------------

// An array, each element read in order with `read(element, ctx)`; the first
// failing element's error is the error. Other values: "invalid type: {},
// expected a sequence".
template <typename Fn>
auto read_seq(const JsonValue& value, const ReadContext& ctx, Fn&& read)
    -> Result<std::vector<std::remove_cvref_t<decltype(std::move(read(value, ctx)).value())>>> {
  using T = std::remove_cvref_t<decltype(std::move(read(value, ctx)).value())>;
  if (!value.is_array()) return invalid_type(value, "a sequence");
  BRINDLE_TRY(inner, ctx.nested());
  std::vector<T> out;
  out.reserve(value.as_array().size());
  for (const JsonValue& element : value.as_array()) {
    auto r = read(element, inner);
    if (!r.ok()) return std::move(r).error();
    out.push_back(std::move(r).value());
  }
  return out;
}

// An object, each member read in ascending key order with
// `read(key, member, ctx)` (a Status); the first failure is the error.
// Other values: "invalid type: {}, expected a map".
template <typename Fn>
Status read_map(const JsonValue& value, const ReadContext& ctx, Fn&& read) {
  if (!value.is_object()) return invalid_type(value, "a map");
  BRINDLE_TRY(inner, ctx.nested());
  for (const auto& [key, member] : value.as_object()) {
    BRINDLE_TRY_STATUS(read(key, member, inner));
  }
  return Ok{};
}

// ---- Records -----------------------------------------------------------------

// The shape of a record with named fields (a struct of the value model).
struct RecordShape {
  // Names the record in messages, e.g. "struct SerializableRange".
  std::string_view expecting;
  // The fields in declared order (also the order of the array form); at
  // most 64.
  std::span<const std::string_view> fields;
  // Bit i set: field i is required in the object form; checked in declared
  // order after every member has been read ("missing field `{}`").
  uint64_t required = 0;
  // Keys outside `fields` fail with unknown_field; otherwise they are
  // skipped, their values unread.
  bool deny_unknown = false;
  // Whether the array form is accepted (fields by position).
  bool accept_array = true;
  // Array form: fewer elements fail with "invalid length {n}, expected
  // {expecting} with {fields.size()} elements".
  size_t min_elements = 0;
};

namespace value_detail {
// The index of `key` in `fields`, or fields.size().
size_t field_index(std::string_view key, std::span<const std::string_view> fields);
Error too_few_elements(size_t length, const RecordShape& shape);
}  // namespace value_detail

// Reads `value` as a record of `shape`: for an object, every member whose key
// is a field, in ascending key order, goes to `read(index, member, ctx)` (a
// Status); for an array (when accepted), element i goes to read(i, ...).
// Any other value fails with "invalid type: {}, expected {expecting}".
template <typename Fn>
Status read_record(const JsonValue& value, const RecordShape& shape, const ReadContext& ctx, Fn&& read) {
  if (value.is_object()) {
    BRINDLE_TRY(inner, ctx.nested());
    uint64_t seen = 0;
    for (const auto& [key, member] : value.as_object()) {
      size_t i = value_detail::field_index(key, shape.fields);
      if (i == shape.fields.size()) {
        if (shape.deny_unknown) return unknown_field(key, shape.fields);
        continue;
      }
      seen |= uint64_t{1} << i;
      BRINDLE_TRY_STATUS(read(i, member, inner));
    }
    for (size_t i = 0; i < shape.fields.size(); ++i) {
      uint64_t bit = uint64_t{1} << i;
      if ((shape.required & bit) != 0 && (seen & bit) == 0) return missing_field(shape.fields[i]);
    }
    return Ok{};
  }
  if (value.is_array() && shape.accept_array) {
    BRINDLE_TRY(inner, ctx.nested());
    const JsonValue::Array& elements = value.as_array();
    // Elements are read in order before the length is judged, so a bad
    // element is reported before a missing one.
    size_t n = elements.size() < shape.fields.size() ? elements.size() : shape.fields.size();
    for (size_t i = 0; i < n; ++i) {
      BRINDLE_TRY_STATUS(read(i, elements[i], inner));
    }
    if (elements.size() < shape.min_elements) return value_detail::too_few_elements(elements.size(), shape);
    if (elements.size() > shape.fields.size()) {
      return surplus_elements(elements.size(), shape.fields.size(), ctx.source);
    }
    return Ok{};
  }
  return invalid_type(value, shape.expecting);
}

}  // namespace brindle

#endif  // BRINDLE_CONFIG_VALUE_VALUE_READER_H_
