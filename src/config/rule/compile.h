// Rule compilation: a SerializableRule (taken over) into a CompiledRule for
// the environment's language. Patterns are compiled, kind selectors parsed,
// regular expressions built, An+B positions parsed, ranges checked and field
// names resolved; the keys present are combined into one rule, an all-rule
// in key order when there are several, which is the order evaluation tries
// them in.
//
// Pure apart from the references matches rules keep to the environment's
// util tables. Every failure is a returned RuleObjectError; errors of
// nested rules pass up unchanged, only an ofRule error is wrapped (in
// NthChild over InvalidRule).
#ifndef BRINDLE_CONFIG_RULE_COMPILE_H_
#define BRINDLE_CONFIG_RULE_COMPILE_H_

#include <memory>
#include <utility>
#include <vector>

#include "base/error.h"
#include "config/rule/deserialize_env.h"
#include "config/rule/relation.h"
#include "config/rule/relational_rule.h"
#include "config/rule/rule.h"
#include "config/rule/serializable_rule.h"

namespace brindle {

// Errors: RuleObjectError (code RuleObjectErrorKind) of the first failing
// key; MissPositiveMatcher for a rule without keys; TooDeep for a tree
// deeper than kMaxRuleDepth.
Result<CompiledRule> compile_rule(SerializableRule rule, const DeserializeEnv& env);

// The rules in order, or the first error unchanged.
Result<std::vector<CompiledRule>> compile_rule_list(std::vector<SerializableRule> rules, const DeserializeEnv& env);

// Appends one rule per present relation (inside, has, precedes, follows).
Status compile_relations(std::unique_ptr<Relation> inside, std::unique_ptr<Relation> has,
                         std::unique_ptr<Relation> precedes, std::unique_ptr<Relation> follows,
                         std::vector<CompiledRule>& rules, const DeserializeEnv& env);

// A relation's stop: neighbor, end, or a compiled stop rule.
Result<StopBy> compile_stop_by(SerializableStopBy stop, const DeserializeEnv& env);

// A precedes or follows relation: FieldNotSupported when it has a field,
// then its stop, then its own rule.
Result<std::pair<CompiledRule, StopBy>> compile_relation(Relation relation, const DeserializeEnv& env);

}  // namespace brindle

#endif  // BRINDLE_CONFIG_RULE_COMPILE_H_
