/*
 * Reads an nthChild value into its simple or complex form, chosen by JSON type. Numbers and
 * strings go to NthChildSimple::from_content, objects to read_complex, which may recurse into
 * SerializableRule for ofRule.
 */
#include "config/rule/nth_child.h"

#include "config/rule/serializable_rule.h"

namespace brindle {

// Defined here because destroying or moving the of_rule pointer needs the complete
// SerializableRule, which the header only declares.
NthChildComplex::NthChildComplex() = default;
NthChildComplex::~NthChildComplex() = default;
NthChildComplex::NthChildComplex(NthChildComplex&&) noexcept = default;
NthChildComplex& NthChildComplex::operator=(NthChildComplex&&) noexcept = default;

Result<NthChildSimple> NthChildSimple::from_content(const JsonValue& value) {
  // Only the type is tested, so 0 is accepted at this stage, as is a string that is no valid An+B
  // text.
  if (value.type() == JsonValue::Type::kUnsigned) return NthChildSimple{value.as_unsigned()};
  if (value.is_string()) return NthChildSimple{value.as_string()};
  return no_variant_matched("NthChildSimple");
}

namespace {

// The order is fixed by its users: an index here is the case number in read_complex and the bit in
// the required mask, where 0b001 stands for position.
constexpr std::string_view kComplexFields[] = {"position", "ofRule", "reverse"};

Result<NthChildComplex> read_complex(const JsonValue& value, const ReadContext& ctx) {
  static constexpr RecordShape kShape{"struct NthChildComplex", kComplexFields, /*required=*/0b001,
                                      /*deny_unknown=*/false, /*accept_array=*/false};
  NthChildComplex out;
  BRINDLE_TRY_STATUS(
      read_record(value, kShape, ctx, [&](size_t field, const JsonValue& member, const ReadContext& inner) -> Status {
        switch (field) {
          case 0: {
            BRINDLE_TRY(position, NthChildSimple::from_content(member));
            out.position = std::move(position);
            return Ok{};
          }
          case 1: {
            if (member.is_null()) return Ok{};
            BRINDLE_TRY(rule, SerializableRule::from_json_value(member, inner));
            out.of_rule = std::make_unique<SerializableRule>(std::move(rule));
            return Ok{};
          }
          default: {
            BRINDLE_TRY(reverse, read_bool(member));
            out.reverse = reverse;
            return Ok{};
          }
        }
      }));
  return out;
}

}  // namespace

Result<SerializableNthChild> SerializableNthChild::from_content(const JsonValue& value, const ReadContext& ctx) {
  // The type is tested first so that the simple reader cannot fail here.
  if (value.type() == JsonValue::Type::kUnsigned || value.is_string()) {
    BRINDLE_TRY(simple, NthChildSimple::from_content(value));
    return SerializableNthChild{std::move(simple)};
  }
  if (value.is_object()) {
    Result<NthChildComplex> complex = read_complex(value, ctx);
    if (complex.ok()) return SerializableNthChild{std::move(complex).value()};
    // The inner reason is not reported, except that nesting stays an error
    // of its own.
    if (complex.error().code() == static_cast<int>(ValueErrorCode::kTooDeep)) return std::move(complex).error();
  }
  return no_variant_matched("SerializableNthChild");
}

}  // namespace brindle
