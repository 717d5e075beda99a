/*
 * Reads a range as two nested records: the range reader gives each member to the position reader,
 * which reads two numbers. Both go through read_record with the same kind of shape, so the object
 * and array forms end in the same callbacks.
 */
#include "config/rule/range.h"

namespace brindle {

namespace {
constexpr std::string_view kPositionFields[] = {"line", "column"};
constexpr std::string_view kRangeFields[] = {"start", "end"};
}  // namespace

Result<SerializablePosition> SerializablePosition::from_json_value(const JsonValue& value, const ReadContext& ctx) {
  static constexpr RecordShape kShape{"struct SerializablePosition", kPositionFields,       /*required=*/0b11,
                                      /*deny_unknown=*/false,        /*accept_array=*/true, /*min_elements=*/2};
  SerializablePosition out;
  BRINDLE_TRY_STATUS(
      read_record(value, kShape, ctx, [&](size_t field, const JsonValue& member, const ReadContext&) -> Status {
        BRINDLE_TRY(n, read_usize(member));
        (field == 0 ? out.line : out.column) = n;
        return Ok{};
      }));
  return out;
}

Result<SerializableRange> SerializableRange::from_content(const JsonValue& value, const ReadContext& ctx) {
  static constexpr RecordShape kShape{"struct SerializableRange", kRangeFields,          /*required=*/0b11,
                                      /*deny_unknown=*/false,     /*accept_array=*/true, /*min_elements=*/2};
  SerializableRange out;
  BRINDLE_TRY_STATUS(
      read_record(value, kShape, ctx, [&](size_t field, const JsonValue& member, const ReadContext& inner) -> Status {
        // Hands on the context received for this member, not the outer ctx.
        BRINDLE_TRY(position, SerializablePosition::from_json_value(member, inner));
        (field == 0 ? out.start : out.end) = position;
        return Ok{};
      }));
  return out;
}

}  // namespace brindle
