/*
 * Builds compiled rule trees and answers questions about them. The CompiledRule factories wrap
 * each payload in the variant slot that its RuleType numbers, and all and any work out their kind
 * set at that moment, so later queries read the stored set instead of walking the members. The
 * other parts are recursive walks that switch on type(): one narrows the kinds a rule can match,
 * one gathers meta-variable names, one writes the dump text. The error builders at the top pair
 * each error kind with a message and a debug name.
 */
#include "config/rule/rule.h"

#include <tree_sitter/api.h>

#include "config/rule/relational_rule.h"
#include "language/language.h"

namespace brindle {
namespace {

// The views point at string literals, so they stay valid without an owner. The text of
// kInvalidField holds a literal `{}`; invalid_field_error composes the message with the name in
// place and does not go through here.
std::string_view kind_message(RuleObjectErrorKind kind) {
  switch (kind) {
    case RuleObjectErrorKind::kMissPositiveMatcher:
      return "Rule must have one positive matcher.";
    case RuleObjectErrorKind::kInvalidKind:
      return "Rule contains invalid kind matcher.";
    case RuleObjectErrorKind::kInvalidPattern:
      return "Rule contains invalid pattern matcher.";
    case RuleObjectErrorKind::kNthChild:
      return "Rule contains invalid nthChild.";
    case RuleObjectErrorKind::kWrongRegex:
      return "Rule contains invalid regex matcher.";
    case RuleObjectErrorKind::kMatchesReference:
      return "Rule contains invalid matches reference.";
    case RuleObjectErrorKind::kInvalidRange:
      return "Rule contains invalid range matcher.";
    case RuleObjectErrorKind::kFieldNotSupported:
      return "field is only supported in has/inside.";
    case RuleObjectErrorKind::kInvalidField:
      return "Relational rule contains invalid field {}.";
    case RuleObjectErrorKind::kTooDeep:
      return "rule object nested too deeply";
  }
  return "";
}

std::string_view kind_debug(RuleObjectErrorKind kind) {
  switch (kind) {
    case RuleObjectErrorKind::kMissPositiveMatcher:
      return "MissPositiveMatcher";
    case RuleObjectErrorKind::kInvalidKind:
      return "InvalidKind";
    case RuleObjectErrorKind::kInvalidPattern:
      return "InvalidPattern";
    case RuleObjectErrorKind::kNthChild:
      return "NthChild";
    case RuleObjectErrorKind::kWrongRegex:
      return "WrongRegex";
    case RuleObjectErrorKind::kMatchesReference:
      return "MatchesReference";
    case RuleObjectErrorKind::kInvalidRange:
      return "InvalidRange";
    case RuleObjectErrorKind::kFieldNotSupported:
      return "FieldNotSupported";
    case RuleObjectErrorKind::kInvalidField:
      return "InvalidField";
    case RuleObjectErrorKind::kTooDeep:
      return "TooDeep";
  }
  return "";
}

}  // namespace

// Nests the cause's debug text in parentheses after the kind's own name: kInvalidKind over a cause
// whose debug text is `X` gives `InvalidKind(X)`, and an empty one leaves `InvalidKind`. The text
// is put together first because `inner` is moved into the new error afterwards.
Error rule_object_error(RuleObjectErrorKind kind, Error inner) {
  std::string debug(kind_debug(kind));
  if (!inner.debug().empty()) debug.append("(").append(inner.debug()).append(")");
  return Error(std::string(kind_message(kind)), std::move(inner), static_cast<int>(kind)).with_debug(debug);
}

Error rule_object_error(RuleObjectErrorKind kind) {
  return Error(std::string(kind_message(kind)), static_cast<int>(kind)).with_debug(std::string(kind_debug(kind)));
}

// For the name `foo` the message ends in `invalid field foo.` and the debug text is
// `InvalidField("foo")`. The name is copied in as it is, with no escaping.
Error invalid_field_error(std::string_view field_name) {
  std::string message = "Relational rule contains invalid field ";
  message.append(field_name).append(".");
  std::string debug = "InvalidField(\"";
  debug.append(field_name).append("\")");
  return Error(std::move(message), static_cast<int>(RuleObjectErrorKind::kInvalidField)).with_debug(debug);
}

// Picks the alternative by index, since Payload repeats types (four relation pointers, two
// CompositeRule) and a choice by type would be ambiguous. This relies on the numeric value of each
// RuleType being its position in Payload; type() casts the index back the same way, so the enum
// and the variant must be reordered together.
template <RuleType T, typename... Args>
CompiledRule CompiledRule::make(Args&&... args) {
  return CompiledRule(Payload(std::in_place_index<static_cast<size_t>(T)>, std::forward<Args>(args)...));
}

CompiledRule::CompiledRule(Payload payload) : payload_(std::move(payload)) {}

CompiledRule CompiledRule::pattern(CompiledPattern pattern) { return make<RuleType::kPattern>(std::move(pattern)); }
CompiledRule CompiledRule::kind(uint16_t kind) { return make<RuleType::kKind>(KindPredicate{kind}); }
CompiledRule CompiledRule::regex(TextRegexPredicate regex) { return make<RuleType::kRegex>(std::move(regex)); }
CompiledRule CompiledRule::nth_child(NthChildRule rule) { return make<RuleType::kNthChild>(std::move(rule)); }
CompiledRule CompiledRule::range(RangeRule rule) { return make<RuleType::kRange>(rule); }
CompiledRule CompiledRule::matches(ReferentRule referent) { return make<RuleType::kMatches>(std::move(referent)); }
// The destructor and moves are defaulted here and not in the header, because destroying a
// unique_ptr<RelationalRule> needs the complete type, which rule.h only forward-declares.
CompiledRule::~CompiledRule() = default;
CompiledRule::CompiledRule(CompiledRule&&) noexcept = default;
CompiledRule& CompiledRule::operator=(CompiledRule&&) noexcept = default;

// The relation is boxed because it holds a CompiledRule by value, and a type cannot contain
// itself. `type` must be one of the four relation types: whatever is not inside, has or precedes
// is stored as follows.
CompiledRule CompiledRule::relation(RuleType type, RelationalRule relation) {
  auto boxed = std::make_unique<RelationalRule>(std::move(relation));
  switch (type) {
    case RuleType::kInside:
      return make<RuleType::kInside>(std::move(boxed));
    case RuleType::kHas:
      return make<RuleType::kHas>(std::move(boxed));
    case RuleType::kPrecedes:
      return make<RuleType::kPrecedes>(std::move(boxed));
    default:
      return make<RuleType::kFollows>(std::move(boxed));
  }
}

CompiledRule CompiledRule::negation(CompiledRule inner) {
  return make<RuleType::kNot>(std::make_unique<CompiledRule>(std::move(inner)));
}

CompiledRule CompiledRule::all(std::vector<CompiledRule> rules) {
  // The kinds must be computed before the next statement moves `rules` away; afterwards the vector
  // no longer holds the members. A matches member is asked for its util's kinds at this point, and
  // the answer is stored with the rule.
  std::optional<KindSet> kinds = all_matchable_kinds(rules);
  return make<RuleType::kAll>(CompositeRule{std::move(rules), std::move(kinds)});
}

CompiledRule CompiledRule::any(std::vector<CompiledRule> rules) {
  std::optional<KindSet> kinds = any_matchable_kinds(rules);
  return make<RuleType::kAny>(CompositeRule{std::move(rules), std::move(kinds)});
}

// The default branch reads the follows slot, so a rule that is no relation at all ends in std::get
// throwing std::bad_variant_access.
const RelationalRule& CompiledRule::as_relation() const {
  switch (type()) {
    case RuleType::kInside:
      return *get<RuleType::kInside>();
    case RuleType::kHas:
      return *get<RuleType::kHas>();
    case RuleType::kPrecedes:
      return *get<RuleType::kPrecedes>();
    default:
      return *get<RuleType::kFollows>();
  }
}

const CompositeRule& CompiledRule::as_composite() const {
  return type() == RuleType::kAll ? get<RuleType::kAll>() : get<RuleType::kAny>();
}

// The vector is filled by push_back because CompiledRule can only be moved, and an initializer
// list would need copies.
CompiledRule all_of_two(CompiledRule first, CompiledRule second) {
  std::vector<CompiledRule> rules;
  rules.reserve(2);
  rules.push_back(std::move(first));
  rules.push_back(std::move(second));
  return CompiledRule::all(std::move(rules));
}

namespace {

// Intersects the members' sets, since a node must satisfy all of them. A member without a set
// restricts nothing and is skipped: {1,2}, none and {2,3} give {2}.
std::optional<KindSet> all_kinds_at(const std::vector<CompiledRule>& rules, int depth) {
  std::optional<KindSet> out;
  for (const CompiledRule& member : rules) {
    std::optional<KindSet> kinds = rule_matchable_kinds(member, depth + 1);
    if (!kinds) continue;
    // `out` starts absent, not empty, so the first set found is taken whole; intersecting with an
    // empty set would always give an empty one. Disjoint members do end in a present but empty
    // set, which means no kind can match, unlike an absent one.
    out = out ? out->intersected(*kinds) : std::move(*kinds);
  }
  return out;
}

std::optional<KindSet> any_kinds_at(const std::vector<CompiledRule>& rules, int depth) {
  KindSet out;
  for (const CompiledRule& member : rules) {
    std::optional<KindSet> kinds = rule_matchable_kinds(member, depth + 1);
    // One member that may match any kind makes the whole union unrestricted, so the sets gathered
    // so far are dropped: {1} and {2,3} give {1,2,3}, but {1} and none give none.
    if (!kinds) return std::nullopt;
    out = out.united(*kinds);
  }
  return out;
}

}  // namespace

std::optional<KindSet> all_matchable_kinds(const std::vector<CompiledRule>& rules) { return all_kinds_at(rules, 0); }
std::optional<KindSet> any_matchable_kinds(const std::vector<CompiledRule>& rules) { return any_kinds_at(rules, 0); }

CompiledRule build_any(std::vector<CompiledRule> rules) { return CompiledRule::any(std::move(rules)); }

std::optional<KindSet> rule_matchable_kinds(const CompiledRule& rule) { return rule_matchable_kinds(rule, 0); }

// An absent result means any kind and an empty set means no kind, so callers must keep the two
// apart. `depth` counts the steps taken through nthChild and matches; with kMaxRuleDepth at 512
// the walk gives up at depth 1025.
std::optional<KindSet> rule_matchable_kinds(const CompiledRule& rule, int depth) {
  // Within one tree the depth is bounded by compilation; only chains of
  // matches through utils can go deeper, and none restricts nothing.
  if (depth > 2 * kMaxRuleDepth) return std::nullopt;
  switch (rule.type()) {
    case RuleType::kPattern:
      return rule.as_pattern().matchable_kinds();
    case RuleType::kKind:
      return KindSet::of(rule.as_kind());
    case RuleType::kNthChild: {
      const NthChildRule& nth = rule.as_nth_child();
      if (!nth.of_rule) return std::nullopt;
      return rule_matchable_kinds(*nth.of_rule, depth + 1);
    }
    case RuleType::kAll:
    case RuleType::kAny:
      // No recursion here: the set was fixed when the composite was built.
      return rule.as_composite().kinds;
    case RuleType::kMatches:
      // Passing the depth on lets the count continue into the util's rule instead of starting
      // again at zero.
      return referent_matchable_kinds(rule.as_matches(), depth + 1);
    default:
      // A relation's rule describes the related node, not the node under test, so its kinds say
      // nothing here. The kinds under a not cannot simply be inverted either, as the inner rule
      // may reject some nodes of a kind it can match.
      return std::nullopt;
  }
}

// Adds to `out` without clearing it, so one set can gather names from several rules. The names are
// views, so the rule has to outlive the set.
void collect_defined_meta_vars(const CompiledRule& rule, MetaVarNames& out) {
  switch (rule.type()) {
    case RuleType::kPattern: {
      // Explicit stack: pattern trees may nest deeply. The names are
      // borrowed from the pattern's own tokens.
      std::vector<const PatternElement*> stack{&rule.as_pattern().root};
      while (!stack.empty()) {
        const PatternElement* e = stack.back();
        stack.pop_back();
        // Meta-variables of other kinds add no name. The visiting order of the stack does not
        // matter, as the names go into a set.
        if (e->type == PatternElement::Type::kMetaVar &&
            (e->meta.kind == MetaVarKind::kSingle || e->meta.kind == MetaVarKind::kNamedEllipsis)) {
          out.insert(e->meta.name);
        }
        for (const PatternElement& c : e->children) stack.push_back(&c);
      }
      return;
    }
    case RuleType::kNthChild:
      if (rule.as_nth_child().of_rule) collect_defined_meta_vars(*rule.as_nth_child().of_rule, out);
      return;
    case RuleType::kInside:
    case RuleType::kHas:
    case RuleType::kPrecedes:
    case RuleType::kFollows: {
      const RelationalRule& relation = rule.as_relation();
      collect_defined_meta_vars(relation.rule, out);
      collect_stop_by_meta_vars(relation.stop_by, out);
      return;
    }
    case RuleType::kAll:
    case RuleType::kAny:
      for (const CompiledRule& member : rule.as_composite().rules) collect_defined_meta_vars(member, out);
      return;
    case RuleType::kNot:
      // Names that occur under a not are gathered like the others.
      collect_defined_meta_vars(rule.as_not(), out);
      return;
    default:
      return;
  }
}

MetaVarNames defined_meta_vars(const CompiledRule& rule) {
  MetaVarNames out;
  collect_defined_meta_vars(rule, out);
  return out;
}

// The kind is tested before the dereference because `rule` is null for neighbor and end. Together
// with collect_defined_meta_vars this recurses through stop rules that contain relations
// themselves.
void collect_stop_by_meta_vars(const StopBy& stop_by, MetaVarNames& out) {
  if (stop_by.kind == StopBy::Kind::kRule) collect_defined_meta_vars(*stop_by.rule, out);
}

MetaVarNames stop_by_meta_vars(const StopBy& stop_by) {
  MetaVarNames out;
  collect_stop_by_meta_vars(stop_by, out);
  return out;
}

namespace {

// Falls back to the decimal number when the grammar cannot be had or has no name for the kind, so
// a dump still gets written.
std::string kind_name(uint16_t kind, LanguageId lang) {
  auto grammar = grammar_for(lang);
  if (!grammar.ok() || (*grammar)->ts == nullptr) return std::to_string(kind);
  const char* name = ts_language_symbol_name((*grammar)->ts, kind);
  return name != nullptr ? std::string(name) : std::to_string(kind);
}

std::string_view relation_name(RuleType type) {
  switch (type) {
    case RuleType::kInside:
      return "inside";
    case RuleType::kHas:
      return "has";
    case RuleType::kPrecedes:
      return "precedes";
    default:
      return "follows";
  }
}

// Appends to `out` in one pass. A pattern is written as the bare word `pattern`, so rules that
// differ only in their patterns dump alike.
void dump_into(const CompiledRule& rule, LanguageId lang, std::string& out) {
  switch (rule.type()) {
    case RuleType::kPattern:
      out.append("pattern");
      return;
    case RuleType::kKind:
      out.append("kind:").append(kind_name(rule.as_kind(), lang));
      return;
    case RuleType::kRegex:
      out.append("regex:").append(rule.as_regex().regex().pattern());
      return;
    case RuleType::kNthChild: {
      const NthChildRule& nth = rule.as_nth_child();
      // Step 2 and offset 1 with `reverse` set give `nthChild:2n+1,reverse`; an inner rule follows
      // in braces.
      out.append("nthChild:")
          .append(std::to_string(nth.position.step))
          .append("n+")
          .append(std::to_string(nth.position.offset));
      if (nth.reverse) out.append(",reverse");
      if (nth.of_rule) {
        out.append("{");
        dump_into(*nth.of_rule, lang, out);
        out.append("}");
      }
      return;
    }
    case RuleType::kRange: {
      const RangeRule& r = rule.as_range();
      // Written as start line:column, a dash, then end line:column, for example `range:0:4-2:1`.
      out.append("range:")
          .append(std::to_string(r.start_line))
          .append(":")
          .append(std::to_string(r.start_column))
          .append("-")
          .append(std::to_string(r.end_line))
          .append(":")
          .append(std::to_string(r.end_column));
      return;
    }
    case RuleType::kInside:
    case RuleType::kHas:
    case RuleType::kPrecedes:
    case RuleType::kFollows: {
      const RelationalRule& relation = rule.as_relation();
      // The parentheses hold where the search stops and then the field as its numeric id; the
      // braces hold the related node's rule. An inside with stop neighbor, field 7 and a pattern
      // gives `inside(neighbor,field:7){pattern}`. A stop rule is dumped in full in place of the
      // word.
      out.append(relation_name(rule.type())).append("(");
      switch (relation.stop_by.kind) {
        case StopBy::Kind::kNeighbor:
          out.append("neighbor");
          break;
        case StopBy::Kind::kEnd:
          out.append("end");
          break;
        case StopBy::Kind::kRule:
          dump_into(*relation.stop_by.rule, lang, out);
          break;
      }
      if (relation.field) out.append(",field:").append(std::to_string(*relation.field));
      out.append("){");
      dump_into(relation.rule, lang, out);
      out.append("}");
      return;
    }
    case RuleType::kAll:
    case RuleType::kAny: {
      out.append(rule.type() == RuleType::kAll ? "all[" : "any[");
      bool first = true;
      for (const CompiledRule& member : rule.as_composite().rules) {
        if (!first) out.append(",");
        first = false;
        dump_into(member, lang, out);
      }
      out.append("]");
      return;
    }
    case RuleType::kNot:
      out.append("not{");
      dump_into(rule.as_not(), lang, out);
      out.append("}");
      return;
    case RuleType::kMatches:
      // Only the id is written, not the util's rule, so the dump stays within this rule's own
      // tree.
      out.append("matches:").append(rule.as_matches().id);
      return;
  }
}

}  // namespace

std::string dump_rule(const CompiledRule& rule, LanguageId lang) {
  std::string out;
  dump_into(rule, lang, out);
  return out;
}

}  // namespace brindle
