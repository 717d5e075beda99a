/*
 * Reads a relation object whose own keys, stopBy and field, share one level with the keys of the
 * rule it relates to. The loop reads those two at once and sets the rest aside, and the rule is
 * then built from that remainder. A stopBy given as an object is itself read as a full rule.
 */
#include "config/rule/relation.h"

namespace brindle {

Result<SerializableStopBy> SerializableStopBy::from_json_value(const JsonValue& value, const ReadContext& ctx) {
  SerializableStopBy out;
  if (value.is_string()) {
    const std::string& name = value.as_string();
    // The default-constructed value already stands for neighbor.
    if (name == "neighbor") return out;
    if (name == "end") {
      out.kind = Kind::kEnd;
      return out;
    }
    return unknown_variant_text(name, expecting);
  }
  if (value.is_object()) {
    BRINDLE_TRY(rule, SerializableRule::from_json_value(value, ctx));
    out.kind = Kind::kRule;
    out.rule = std::make_unique<SerializableRule>(std::move(rule));
    return out;
  }
  return invalid_type(value, expecting);
}

Result<std::unique_ptr<Relation>> Relation::from_json_value(const JsonValue& value, const ReadContext& ctx) {
  if (value.is_null()) return null_maybe();
  if (!value.is_object()) return invalid_type(value, expecting);
  BRINDLE_TRY(inner, ctx.nested());
  auto out = std::make_unique<Relation>();
  SerializableRule::SetAside set_aside;
  for (const auto& [key, member] : value.as_object()) {
    if (key == "stopBy") {
      BRINDLE_TRY(stop_by, SerializableStopBy::from_json_value(member, inner));
      out->stop_by = std::move(stop_by);
    } else if (key == "field") {
      BRINDLE_TRY(field, read_optional(member, read_string));
      out->field = std::move(field);
    } else {
      // Stores a pointer into value, which must therefore outlive the from_flattened call. Unknown
      // keys land here too, leaving their handling to the rule reader.
      set_aside.emplace_back(key, &member);
    }
  }
  // The rule keys sit at the relation's own level, so they add no nesting.
  BRINDLE_TRY(rule, SerializableRule::from_flattened(set_aside, inner.buffered()));
  out->rule = std::move(rule);
  return out;
}

}  // namespace brindle
