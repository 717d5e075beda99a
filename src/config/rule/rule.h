// CompiledRule: the runtime rule tree built from a rule object, one variant
// per rule key, in the order pattern, kind, regex, nthChild, range, inside,
// has, precedes, follows, all, any, not, matches; and the questions asked of
// a compiled rule: which kinds it can match and which meta-variables it can
// bind. RuleObjectError is the closed set of compilation errors.
//
// A CompiledRule owns its whole tree except the util tables that a matches
// rule refers to. It never changes after compilation, so one rule may be
// evaluated from several threads at once. Trees are at most kMaxRuleDepth
// rules deep (compile_rule refuses deeper ones), which bounds every
// recursive walk over them, destruction included.
#ifndef BRINDLE_CONFIG_RULE_RULE_H_
#define BRINDLE_CONFIG_RULE_RULE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.h"
#include "config/rule/nth_child_rule.h"
#include "config/rule/range_rule.h"
#include "config/rule/referent_rule.h"
#include "config/rule/serializable_rule.h"
#include "core/kind_set.h"
#include "core/pattern.h"
#include "core/predicates.h"
#include "language/language_id.h"

namespace brindle {

// Deepest rule tree compile_rule accepts. Rule objects read from JSON stay
// far below it (the reader refuses nesting beyond kMaxJsonNesting).
inline constexpr int kMaxRuleDepth = 512;

// Kinds of RuleObjectError, in this order; kTooDeep is this engine's own.
enum class RuleObjectErrorKind : int {
  kMissPositiveMatcher = 1,  // "Rule must have one positive matcher."
  kInvalidKind = 2,          // "Rule contains invalid kind matcher." over a SelectorSyntaxError
  kInvalidPattern = 3,       // "Rule contains invalid pattern matcher." over a PatternBuildError
  kNthChild = 4,             // "Rule contains invalid nthChild." over an NthChildSyntaxError
  kWrongRegex = 5,           // "Rule contains invalid regex matcher." over a TextRegexError
  kMatchesReference = 6,     // "Rule contains invalid matches reference." over a RuleRefError
  kInvalidRange = 7,         // "Rule contains invalid range matcher." over a RangeBoundsError
  kFieldNotSupported = 8,    // "field is only supported in has/inside."
  kInvalidField = 9,         // "Relational rule contains invalid field {}."
  kTooDeep = 10,             // "rule object nested too deeply"
};

// The error of that kind; `inner` is the cause for the kinds that wrap one.
Error rule_object_error(RuleObjectErrorKind kind, Error inner);
Error rule_object_error(RuleObjectErrorKind kind);
Error invalid_field_error(std::string_view field_name);

// The variants, numbered as the keys they are compiled from.
using RuleType = RuleKey;

class CompiledRule;
struct RelationalRule;  // config/rule/relational_rule.h

// all and any: the members in order and the kinds of the whole (absent:
// no restriction), computed once when the rule is built.
struct CompositeRule {
  std::vector<CompiledRule> rules;
  std::optional<KindSet> kinds;
};

class CompiledRule {
 public:
  using Payload = std::variant<CompiledPattern, KindPredicate, TextRegexPredicate, NthChildRule, RangeRule,
                               std::unique_ptr<RelationalRule>, std::unique_ptr<RelationalRule>,
                               std::unique_ptr<RelationalRule>, std::unique_ptr<RelationalRule>, CompositeRule,
                               CompositeRule, std::unique_ptr<CompiledRule>, ReferentRule>;

  // One factory per variant (relations, not, all and any below).
  static CompiledRule pattern(CompiledPattern pattern);
  static CompiledRule kind(uint16_t kind);
  static CompiledRule regex(TextRegexPredicate regex);
  static CompiledRule nth_child(NthChildRule rule);
  static CompiledRule range(RangeRule rule);
  static CompiledRule matches(ReferentRule referent);
  static CompiledRule relation(RuleType type, RelationalRule relation);
  static CompiledRule negation(CompiledRule inner);
  // all over `rules` with all_matchable_kinds; any with build_any.
  static CompiledRule all(std::vector<CompiledRule> rules);
  static CompiledRule any(std::vector<CompiledRule> rules);

  ~CompiledRule();
  CompiledRule(CompiledRule&&) noexcept;
  CompiledRule& operator=(CompiledRule&&) noexcept;

  RuleType type() const { return static_cast<RuleType>(payload_.index()); }
  const Payload& payload() const { return payload_; }
  template <RuleType T>
  const auto& get() const {
    return std::get<static_cast<size_t>(T)>(payload_);
  }

  // The payloads by variant. REQUIRES: the rule is of that variant.
  const CompiledPattern& as_pattern() const { return get<RuleType::kPattern>(); }
  uint16_t as_kind() const { return get<RuleType::kKind>().kind; }
  const TextRegexPredicate& as_regex() const { return get<RuleType::kRegex>(); }
  const NthChildRule& as_nth_child() const { return get<RuleType::kNthChild>(); }
  const RangeRule& as_range() const { return get<RuleType::kRange>(); }
  // inside, has, precedes or follows.
  const RelationalRule& as_relation() const;
  // all or any.
  const CompositeRule& as_composite() const;
  const CompiledRule& as_not() const { return *get<RuleType::kNot>(); }
  const ReferentRule& as_matches() const { return get<RuleType::kMatches>(); }

 private:
  template <RuleType T, typename... Args>
  static CompiledRule make(Args&&... args);
  explicit CompiledRule(Payload payload);
  Payload payload_;
};

// all[first, second] with its kinds.
CompiledRule all_of_two(CompiledRule first, CompiledRule second);

// The kinds of an all-rule: the intersection of the members that have a
// set; none when no member has one (an empty list included).
std::optional<KindSet> all_matchable_kinds(const std::vector<CompiledRule>& rules);

// The kinds of an any-rule: the union of the members' sets; none as soon as
// one member has none; the empty set for an empty list.
std::optional<KindSet> any_matchable_kinds(const std::vector<CompiledRule>& rules);
CompiledRule build_any(std::vector<CompiledRule> rules);

// The kinds the rule can match at all; none means any kind. A matches rule
// asks the util it names. Walks through utils that nest deeper than
// kMaxRuleDepth give none, which restricts nothing.
std::optional<KindSet> rule_matchable_kinds(const CompiledRule& rule);
std::optional<KindSet> rule_matchable_kinds(const CompiledRule& rule, int depth);

// The meta-variable names the rule can bind, borrowed from the rule
// (a matches rule does not look into its util).
using MetaVarNames = std::unordered_set<std::string_view>;
MetaVarNames defined_meta_vars(const CompiledRule& rule);
void collect_defined_meta_vars(const CompiledRule& rule, MetaVarNames& out);

// A compact text of the rule for tests, e.g. `all[pattern,kind:number,has
// (end){kind:identifier}]`; kind names come from `lang`'s grammar.
std::string dump_rule(const CompiledRule& rule, LanguageId lang);

}  // namespace brindle

#endif  // BRINDLE_CONFIG_RULE_RULE_H_
