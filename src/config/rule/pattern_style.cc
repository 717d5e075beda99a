/*
 * Turns a JSON value into a PatternStyle. A string becomes the text form directly, while an object
 * goes through read_record, which hands each known member to read_contextual_field by its index.
 * The strictness reader and the public lookups share one name table, so both accept the same
 * names.
 */
#include "config/rule/pattern_style.h"

namespace brindle {

namespace {

// A name's index is cast straight to StrictnessLevel, so the entries must keep the enum's order:
// "ast" sits at 2 and becomes level 2.
constexpr std::string_view kStrictnessNames[] = {"cst", "smart", "ast", "relaxed", "signature", "template"};
// The positions are the case numbers in read_contextual_field and the bits of the required mask,
// where 0b001 demands context alone.
constexpr std::string_view kContextualFields[] = {"context", "selector", "strictness"};

Status read_contextual_field(ContextualPattern& out, size_t field, const JsonValue& value) {
  switch (field) {
    case 0: {
      BRINDLE_TRY(context, read_string(value));
      out.context = std::move(context);
      return Ok{};
    }
    case 1: {
      BRINDLE_TRY(selector, read_optional(value, read_string));
      out.selector = std::move(selector);
      return Ok{};
    }
    default: {
      // A null leaves strictness unset, just as a missing key does.
      if (value.is_null()) return Ok{};
      BRINDLE_TRY(index, read_unit_variant(value, kStrictnessNames));
      out.strictness = static_cast<StrictnessLevel>(index);
      return Ok{};
    }
  }
}

}  // namespace

std::span<const std::string_view> strictness_names() { return kStrictnessNames; }

Result<StrictnessLevel> strictness_variant_id(std::string_view name) {
  BRINDLE_TRY(index, variant_index(name, kStrictnessNames));
  return static_cast<StrictnessLevel>(index);
}

Result<PatternStyle> PatternStyle::from_json_value(const JsonValue& value, const ReadContext& ctx) {
  if (value.is_string()) return PatternStyle{value.as_string()};
  if (value.is_object()) {
    static constexpr RecordShape kShape{"struct ContextualPattern", kContextualFields, /*required=*/0b001,
                                        /*deny_unknown=*/false, /*accept_array=*/false};
    ContextualPattern contextual;
    Status st = read_record(value, kShape, ctx, [&](size_t field, const JsonValue& member, const ReadContext&) {
      return read_contextual_field(contextual, field, member);
    });
    if (st.ok()) return PatternStyle{std::move(contextual)};
    // The inner reason is not reported, except that nesting stays an error
    // of its own.
    if (st.error().code() == static_cast<int>(ValueErrorCode::kTooDeep)) return std::move(st).error();
  }
  return no_variant_matched("PatternStyle");
}

}  // namespace brindle
