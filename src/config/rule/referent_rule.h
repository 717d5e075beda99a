// ReferentRule: the compiled `matches` key, a reference by id to a util rule
// of the environment it was compiled in; and the walks over util references
// that a configuration build runs: dependency order with cycle detection,
// the self-reference test and the check that every referenced id exists.
//
// A ReferentRule does not own the tables it refers to (that would make a
// cycle: table -> rule -> table). It is evaluated only while an owner of its
// tables exists; a configured rule is such an owner for its whole life.
// Ids are looked up when the rule is evaluated, not when it is compiled, so
// utils may refer to each other in any order.
//
// Thread-safety: evaluation only reads the tables; reaching them through
// the weak references is safe under concurrent use.
#ifndef BRINDLE_CONFIG_RULE_REFERENT_RULE_H_
#define BRINDLE_CONFIG_RULE_REFERENT_RULE_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "config/rule/deserialize_env.h"
#include "config/rule/serializable_rule.h"
#include "core/capture_env.h"
#include "core/document.h"
#include "core/kind_set.h"

namespace brindle {

// Kinds of RuleRefError, in this order.
enum class RuleRefErrorKind : int {
  kUndefinedUtil = 1,  // "Rule `{}` is not defined."
  kDuplicateRule = 2,  // "Duplicate rule id `{}` is found."
  kCyclicRule = 3,     // "Rule `{}` has a cyclic dependency in its `matches` sub-rule."
};

// RuleObjectError MatchesReference over the RuleRefError of that kind.
Error matches_reference_error(RuleRefErrorKind kind, std::string_view id);

// Reported where a matches rule finds its tables released, which no input
// can cause: "Rule Registration must be kept alive".
Error registration_released_error();

struct ReferentRule {
  std::string id;
  std::weak_ptr<const LocalUtilTable> local_utils;
  std::weak_ptr<const GlobalUtilTable> global_utils;
};

ReferentRule make_referent_rule(std::string id, const DeserializeEnv& env);

// The local util of that id matched with `env` (whatever node it yields),
// else the global util of that id, else nothing: an id in neither table
// never matches.
std::optional<SyntaxNode> match_referent(const ReferentRule& referent, SyntaxNode node, CaptureView& env);

// The kinds of the util the id names (local first, then global); none for
// an id in neither table.
std::optional<KindSet> referent_matchable_kinds(const ReferentRule& referent, int depth);

// Nothing, or MatchesReference(UndefinedUtil(id)) for the first id (depth
// first, members in order) found in neither table. Does not enter utils.
Status check_util_references(const CompiledRule& rule);

// Whether the rule refers to `id` through matches, directly or inside all,
// any and not (relations, stop rules and ofRule are not looked into).
bool refers_to_util(const CompiledRule& rule, std::string_view id);

// ---- Ordering the utils of a configuration ---------------------------------

using UtilRuleMap = std::unordered_map<std::string, SerializableRule>;

struct UtilDependencyWalk {
  enum class Mark : uint8_t { kVisiting, kDone };
  const UtilRuleMap& utils;
  std::unordered_map<std::string, Mark> marks;
  std::vector<std::string> order;  // every util after those it refers to
};

// Visits, depth first, the utils that `rule` refers to through matches
// (inside all, any, not and nthChild's ofRule; relations are not followed),
// marking and appending each to the order after its own dependencies.
// Gives the id at which a cycle closed, or nothing. Uses an explicit stack:
// long chains of utils do not grow the native one.
//
// Following ofRule (beyond all, any and not) rejects the utils that reach
// themselves without moving to another node, which evaluation could never
// finish.
std::optional<std::string> visit_util_dependencies(const SerializableRule& rule, UtilDependencyWalk& walk);

// The util phase of a configuration build: orders the utils (for each id in
// the map's order, as visit_util_dependencies), compiles each in that order
// and inserts it into the environment's local table. Errors (unwrapped;
// the caller wraps them): MatchesReference(CyclicRule(id)) for a cycle or a
// util that refers to itself, the util's compile error, and
// MatchesReference(DuplicateRule(id)) for an id already in the table.
Status register_util_rules(UtilRuleMap utils, const DeserializeEnv& env);

}  // namespace brindle

#endif  // BRINDLE_CONFIG_RULE_REFERENT_RULE_H_
