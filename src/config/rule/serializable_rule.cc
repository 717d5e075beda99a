/*
 * Reads rule objects from JSON values into a tree of optional fields, and writes such a tree out
 * as compact text. A whole record and the flattened keys of a relation are read by different entry
 * points, but both turn a key into its index in one name table and pass the member to read_key, so
 * a key's value is read the same way in either. Nested rules and lists come back through the same
 * path. The dump functions call each other in the same recursive manner and skip absent keys.
 */
#include "config/rule/serializable_rule.h"

#include "config/rule/relation.h"

namespace brindle {

namespace {

// The order must be that of RuleKey: an index into this table is cast straight to the enum, so a
// swapped pair would store values in the wrong field. The table's size, kRuleKeyCount, doubles as
// the not-found index.
constexpr std::string_view kRuleKeyNames[kRuleKeyCount] = {
    "pattern",  "kind",    "regex", "nthChild", "range", "inside",  "has",
    "precedes", "follows", "all",   "any",      "not",   "matches",
};

// The shape demands no key and no minimum of elements; whether a rule holds any key is a separate
// question, answered by empty().
constexpr RecordShape kRuleShape{SerializableRule::expecting, kRuleKeyNames,         /*required=*/0,
                                 /*deny_unknown=*/true,       /*accept_array=*/true, /*min_elements=*/0};

// The result lives on the heap because a SerializableRule cannot contain another one by value.
Result<std::unique_ptr<SerializableRule>> boxed_rule(const JsonValue& value, const ReadContext& ctx) {
  BRINDLE_TRY(rule, SerializableRule::from_json_value(value, ctx));
  return std::make_unique<SerializableRule>(std::move(rule));
}

// Elements are read with the context read_seq hands to the callback, not with the outer `ctx`.
Result<std::vector<SerializableRule>> rule_list(const JsonValue& value, const ReadContext& ctx) {
  return read_seq(value, ctx, [](const JsonValue& element, const ReadContext& inner) {
    return SerializableRule::from_json_value(element, inner);
  });
}

}  // namespace

std::span<const std::string_view> rule_key_names() { return kRuleKeyNames; }

// These are defaulted here and not in the header, where Relation is only declared: destroying a
// unique_ptr<Relation> needs the complete type, which relation.h brings in.
SerializableRule::SerializableRule() = default;
SerializableRule::~SerializableRule() = default;
SerializableRule::SerializableRule(SerializableRule&&) noexcept = default;
SerializableRule& SerializableRule::operator=(SerializableRule&&) noexcept = default;

// Tests presence, not content: a rule with `all` set to an empty list is not empty.
bool SerializableRule::empty() const {
  return !pattern && !kind && !regex && !nth_child && !range && !inside && !has && !precedes && !follows && !all &&
         !any && !not_rule && !matches;
}

Result<RuleKey> SerializableRule::field_from_str(std::string_view key) {
  size_t i = value_detail::field_index(key, kRuleKeyNames);
  if (i == kRuleKeyCount) return unknown_field(key, kRuleKeyNames);
  return static_cast<RuleKey>(i);
}

// Each case assigns its field only after the value has been read, so a failed read leaves the
// field as it was, and reading a key again replaces the earlier value. The null check stands
// before the switch to cover every key alike.
Status SerializableRule::read_key(RuleKey key, const JsonValue& value, const ReadContext& ctx) {
  if (value.is_null()) return null_maybe();
  switch (key) {
    case RuleKey::kPattern: {
      BRINDLE_TRY(v, PatternStyle::from_json_value(value, ctx));
      pattern = std::move(v);
      return Ok{};
    }
    case RuleKey::kKind: {
      BRINDLE_TRY(v, read_string(value));
      kind = std::move(v);
      return Ok{};
    }
    case RuleKey::kRegex: {
      BRINDLE_TRY(v, read_string(value));
      regex = std::move(v);
      return Ok{};
    }
    case RuleKey::kNthChild: {
      BRINDLE_TRY(v, SerializableNthChild::from_content(value, ctx));
      nth_child = std::move(v);
      return Ok{};
    }
    case RuleKey::kRange: {
      BRINDLE_TRY(v, SerializableRange::from_content(value, ctx));
      range = v;
      return Ok{};
    }
    case RuleKey::kInside:
    case RuleKey::kHas:
    case RuleKey::kPrecedes:
    case RuleKey::kFollows: {
      BRINDLE_TRY(v, Relation::from_json_value(value, ctx));
      // The four relation keys share one form, so the value is read once and `slot` refers to the
      // member that takes ownership of it.
      std::unique_ptr<Relation>& slot = key == RuleKey::kInside     ? inside
                                        : key == RuleKey::kHas      ? has
                                        : key == RuleKey::kPrecedes ? precedes
                                                                    : follows;
      slot = std::move(v);
      return Ok{};
    }
    case RuleKey::kAll: {
      BRINDLE_TRY(v, rule_list(value, ctx));
      all = std::move(v);
      return Ok{};
    }
    case RuleKey::kAny: {
      BRINDLE_TRY(v, rule_list(value, ctx));
      any = std::move(v);
      return Ok{};
    }
    case RuleKey::kNot: {
      BRINDLE_TRY(v, boxed_rule(value, ctx));
      not_rule = std::move(v);
      return Ok{};
    }
    case RuleKey::kMatches: {
      BRINDLE_TRY(v, read_string(value));
      matches = std::move(v);
      return Ok{};
    }
  }
  return Ok{};
}

Result<SerializableRule> SerializableRule::from_json_value(const JsonValue& value, const ReadContext& ctx) {
  SerializableRule out;
  BRINDLE_TRY_STATUS(
      read_record(value, kRuleShape, ctx, [&](size_t field, const JsonValue& member, const ReadContext& inner) {
        // `field` is an index into kRuleKeyNames, the table in kRuleShape, which is what makes the
        // cast to RuleKey valid.
        return out.read_key(static_cast<RuleKey>(field), member, inner);
      }));
  return out;
}

Result<SerializableRule> SerializableRule::from_flattened(const SetAside& entries, const ReadContext& ctx) {
  SerializableRule out;
  for (const auto& [key, member] : entries) {
    size_t i = value_detail::field_index(key, kRuleKeyNames);
    // Skips the key instead of failing as field_from_str does, because the entries may hold keys
    // that belong to no rule. If a rule key occurs twice, the later entry wins.
    if (i == kRuleKeyCount) continue;
    BRINDLE_TRY_STATUS(out.read_key(static_cast<RuleKey>(i), *member, ctx));
  }
  return out;
}

// ---- Debug text ---------------------------------------------------------------

namespace {

// Declared ahead because dump_relation and dump_list call dump_rule, which in turn calls them.
void dump_rule(const SerializableRule& rule, std::string& out);

// Numbers are written bare and texts quoted, so the number 2 and the text "2" stay distinct.
void dump_simple(const NthChildSimple& s, std::string& out) {
  out += s.is_numeric() ? std::to_string(s.number()) : quote_string(s.text());
}

void dump_position(const SerializablePosition& p, std::string& out) {
  out += std::to_string(p.line) + ":" + std::to_string(p.column);
}

// A stop-by of kind kRule must carry a rule, since the pointer is dereferenced unchecked. The two
// keywords are written without quotes, and a rule begins with a brace, so the forms cannot be
// confused.
void dump_relation(const Relation& r, std::string& out) {
  out += "{rule:";
  dump_rule(r.rule, out);
  out += ",stopBy:";
  switch (r.stop_by.kind) {
    case SerializableStopBy::Kind::kNeighbor:
      out += "neighbor";
      break;
    case SerializableStopBy::Kind::kEnd:
      out += "end";
      break;
    case SerializableStopBy::Kind::kRule:
      dump_rule(*r.stop_by.rule, out);
      break;
  }
  if (r.field) out += ",field:" + quote_string(*r.field);
  out += "}";
}

void dump_list(const std::vector<SerializableRule>& rules, std::string& out) {
  out += "[";
  for (size_t i = 0; i < rules.size(); ++i) {
    if (i > 0) out += ",";
    dump_rule(rules[i], out);
  }
  out += "]";
}

void dump_rule(const SerializableRule& rule, std::string& out) {
  out += "{";
  bool first = true;
  // Writes the separator as well as the name, so it must run once for each present key, just
  // before its value; `first` is captured by reference to suppress the leading comma.
  auto key = [&](std::string_view name) {
    if (!first) out += ",";
    first = false;
    out.append(name);
    out += ":";
  };
  if (rule.pattern) {
    key("pattern");
    if (rule.pattern->is_text()) {
      out += quote_string(rule.pattern->text());
    } else {
      const ContextualPattern& c = rule.pattern->contextual();
      out += "{context:" + quote_string(c.context);
      if (c.selector) out += ",selector:" + quote_string(*c.selector);
      // The strictness value serves as an index, so strictness_names() has to follow the enum's
      // order.
      if (c.strictness) out += ",strictness:" + std::string(strictness_names()[static_cast<size_t>(*c.strictness)]);
      out += "}";
    }
  }
  // The comma operator keeps both steps under the one `if`; a semicolon in its place would write
  // the value even when the key is absent.
  if (rule.kind) key("kind"), out += quote_string(*rule.kind);
  if (rule.regex) key("regex"), out += quote_string(*rule.regex);
  if (rule.nth_child) {
    key("nthChild");
    if (rule.nth_child->is_simple()) {
      dump_simple(rule.nth_child->simple(), out);
    } else {
      const NthChildComplex& c = rule.nth_child->complex();
      out += "{position:";
      dump_simple(c.position, out);
      if (c.of_rule) out += ",ofRule:", dump_rule(*c.of_rule, out);
      // `reverse` is written even when false, unlike `ofRule`, and both strings also close the
      // brace opened before `position`.
      out += c.reverse ? ",reverse:true}" : ",reverse:false}";
    }
  }
  if (rule.range) {
    key("range");
    dump_position(rule.range->start, out);
    out += "-";
    dump_position(rule.range->end, out);
  }
  if (rule.inside) key("inside"), dump_relation(*rule.inside, out);
  if (rule.has) key("has"), dump_relation(*rule.has, out);
  if (rule.precedes) key("precedes"), dump_relation(*rule.precedes, out);
  if (rule.follows) key("follows"), dump_relation(*rule.follows, out);
  if (rule.all) key("all"), dump_list(*rule.all, out);
  if (rule.any) key("any"), dump_list(*rule.any, out);
  if (rule.not_rule) key("not"), dump_rule(*rule.not_rule, out);
  if (rule.matches) key("matches"), out += quote_string(*rule.matches);
  out += "}";
}

}  // namespace

std::string to_debug_string(const SerializableRule& rule) {
  std::string out;
  dump_rule(rule, out);
  return out;
}

}  // namespace brindle
