// ConfiguredRule: a rule configuration compiled and ready to match (built
// by build_configured_rule, rule_config.h), and the matching of it against
// one node: the kind pre-filter, the main rule, the constraints on the
// captured meta-variables, then the transformations into the environment.
//
// A ConfiguredRule owns its compiled rules and transformations and shares
// the three util tables of the environment it was built in (the `matches`
// rules inside it point into them without owning them, so it keeps them
// alive). It never changes after it is built: matching only reads it, and
// one rule may be matched from several threads at once, each with
// environments of its own.
#ifndef BRINDLE_CONFIG_CONFIGURED_RULE_H_
#define BRINDLE_CONFIG_CONFIGURED_RULE_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/fixer.h"
#include "config/rule/deserialize_env.h"
#include "config/rule/rule.h"
#include "config/transform/trans.h"
#include "core/capture_env.h"
#include "core/document.h"
#include "core/kind_set.h"

namespace brindle {

using config::transform::CompiledTransform;

// Constraint rules by meta-variable name, looked up by string_view.
using ConstraintTable = UtilTable<CompiledRule>;

// The transformations in dependency order: each after the one whose result
// its source reads.
using TransformList = std::vector<std::pair<std::string, CompiledTransform>>;

class ConfiguredRule {
 public:
  ConfiguredRule(CompiledRule rule, ConstraintTable constraints, std::optional<TransformList> transforms,
                 std::vector<Fixer> fixers, std::optional<KindSet> matchable_kinds, RuleRegistration tables)
      : fixers_(std::move(fixers)),
        matchable_kinds_(std::move(matchable_kinds)),
        transforms_(std::move(transforms)),
        rule_(std::move(rule)),
        constraints_(std::move(constraints)),
        tables_(std::move(tables)) {}
  ConfiguredRule(ConfiguredRule&&) noexcept = default;
  ConfiguredRule& operator=(ConfiguredRule&&) noexcept = default;

  // In configuration order; empty when the fix is none, as it always is for
  // a configuration from JavaScript.
  const std::vector<Fixer>& fixers() const { return fixers_; }
  // The kinds the main rule can match; absent means any kind.
  const std::optional<KindSet>& matchable_kinds() const { return matchable_kinds_; }
  // Absent when the configuration had no transform map; empty for an empty
  // one.
  const std::optional<TransformList>& transforms() const { return transforms_; }
  const CompiledRule& rule() const { return rule_; }
  const ConstraintTable& constraints() const { return constraints_; }
  const RuleRegistration& tables() const { return tables_; }

 private:
  std::vector<Fixer> fixers_;
  std::optional<KindSet> matchable_kinds_;
  std::optional<TransformList> transforms_;
  CompiledRule rule_;
  ConstraintTable constraints_;
  // Declared last so that the rules referring into the tables go first.
  RuleRegistration tables_;
};

// Matches `rule` at `node`, binding through `env`. `outer`, when given, is
// what the transformations read as the enclosing match's environment;
// without it they get a copy of this match's environment taken after the
// constraints. Gives the matched node (the related node for a rule made of
// a single relation, as match_compiled_rule_with_env gives it) or nothing.
// A node whose kind is outside matchable_kinds is refused before the main
// rule runs, and `env` is then untouched; after a later failure `env`
// keeps what the main rule bound. Never fails otherwise.
std::optional<SyntaxNode> match_configured_rule_with_env(const ConfiguredRule& rule, SyntaxNode node,
                                                         CaptureView& env, const CaptureEnv* outer = nullptr);

// The same from a new, empty environment, which the result owns.
std::optional<MatchedNode> match_configured_rule(const ConfiguredRule& rule, SyntaxNode node);

// MatchIterator hook (core/match_iterator.h): bindings go into `scratch`,
// which the iterator clears before each test; the result is the matched
// node.
inline std::optional<SyntaxNode> match_into(const ConfiguredRule& rule, SyntaxNode node, CaptureEnv& scratch) {
  CaptureView view = CaptureView::direct(scratch);
  return match_configured_rule_with_env(rule, node, view);
}

}  // namespace brindle

#endif  // BRINDLE_CONFIG_CONFIGURED_RULE_H_
