/*
 * Resolves references to util rules by id, and prepares the utils so that those references can be
 * followed. A build passes its utils to register_util_rules, which walks the uncompiled rules for
 * cycles, then compiles and inserts them in dependency order. The compiled references hold weak
 * pointers to the local and global tables, and each lookup locks them and tries the local table
 * first. check_util_references works on compiled rules and needs the tables filled, since it
 * reports an id that neither holds.
 */
#include "config/rule/referent_rule.h"

#include "config/rule/compile.h"
#include "config/rule/evaluate.h"
#include "config/rule/relation.h"
#include "config/rule/relational_rule.h"
#include "config/rule/rule.h"

namespace brindle {

Error matches_reference_error(RuleRefErrorKind kind, std::string_view id) {
  std::string message;
  std::string debug;
  switch (kind) {
    case RuleRefErrorKind::kUndefinedUtil:
      message = "Rule `" + std::string(id) + "` is not defined.";
      debug = "UndefinedUtil";
      break;
    case RuleRefErrorKind::kDuplicateRule:
      message = "Duplicate rule id `" + std::string(id) + "` is found.";
      debug = "DuplicateRule";
      break;
    case RuleRefErrorKind::kCyclicRule:
      message = "Rule `" + std::string(id) + "` has a cyclic dependency in its `matches` sub-rule.";
      debug = "CyclicRule";
      break;
  }
  // For kCyclicRule and the id a, the debug text becomes CyclicRule("a").
  debug.append("(\"").append(id).append("\")");
  return rule_object_error(RuleObjectErrorKind::kMatchesReference,
                           Error(std::move(message), static_cast<int>(kind)).with_debug(debug));
}

Error registration_released_error() { return Error("Rule Registration must be kept alive"); }

ReferentRule make_referent_rule(std::string id, const DeserializeEnv& env) {
  return ReferentRule{std::move(id), env.local_utils, env.global_utils};
}

std::optional<SyntaxNode> match_referent(const ReferentRule& referent, SyntaxNode node, CaptureView& env) {
  // A released table breaks the ownership rule (no input can cause it); it
  // gives no node rather than touching freed memory.
  if (std::shared_ptr<const LocalUtilTable> local = referent.local_utils.lock()) {
    // A local util hides a global one with the same id: its result is final, and a failed match
    // does not fall through to the global table.
    if (const CompiledRule* rule = find_local_util(*local, referent.id)) {
      return match_compiled_rule_with_env(*rule, node, env);
    }
  }
  if (std::shared_ptr<const GlobalUtilTable> global = referent.global_utils.lock()) {
    auto it = global->find(std::string_view(referent.id));
    if (it != global->end() && it->second) return it->second->match_with_env(node, env);
  }
  return std::nullopt;
}

// Searches the tables in the same order as match_referent, so the kinds belong to the rule that
// would really be evaluated. Only a local util receives depth.
std::optional<KindSet> referent_matchable_kinds(const ReferentRule& referent, int depth) {
  if (std::shared_ptr<const LocalUtilTable> local = referent.local_utils.lock()) {
    if (const CompiledRule* rule = find_local_util(*local, referent.id)) return rule_matchable_kinds(*rule, depth);
  }
  if (std::shared_ptr<const GlobalUtilTable> global = referent.global_utils.lock()) {
    auto it = global->find(std::string_view(referent.id));
    if (it != global->end() && it->second) return it->second->main_rule_kinds();
  }
  return std::nullopt;
}

Status check_util_references(const CompiledRule& rule) {
  switch (rule.type()) {
    case RuleType::kNthChild:
      if (rule.as_nth_child().of_rule) return check_util_references(*rule.as_nth_child().of_rule);
      return Ok{};
    case RuleType::kAll:
    case RuleType::kAny:
      for (const CompiledRule& member : rule.as_composite().rules) BRINDLE_TRY_STATUS(check_util_references(member));
      return Ok{};
    case RuleType::kNot:
      return check_util_references(rule.as_not());
    case RuleType::kInside:
    case RuleType::kHas:
    case RuleType::kPrecedes:
    case RuleType::kFollows: {
      const RelationalRule& relation = rule.as_relation();
      BRINDLE_TRY_STATUS(check_util_references(relation.rule));
      // A stop rule can hold references of its own; it is present only for this kind of stopBy.
      if (relation.stop_by.kind == StopBy::Kind::kRule) return check_util_references(*relation.stop_by.rule);
      return Ok{};
    }
    case RuleType::kMatches: {
      const ReferentRule& referent = rule.as_matches();
      std::shared_ptr<const LocalUtilTable> local = referent.local_utils.lock();
      std::shared_ptr<const GlobalUtilTable> global = referent.global_utils.lock();
      // Both tables must still be alive, even if the id would be found in the first.
      if (!local || !global) return registration_released_error();
      if (find_local_util(*local, referent.id) != nullptr) return Ok{};
      if (global->find(std::string_view(referent.id)) != global->end()) return Ok{};
      return matches_reference_error(RuleRefErrorKind::kUndefinedUtil, referent.id);
    }
    default:
      return Ok{};
  }
}

bool refers_to_util(const CompiledRule& rule, std::string_view id) {
  // A chain of nots is unwrapped in a loop, so only all and any members cost recursion.
  const CompiledRule* current = &rule;
  while (current->type() == RuleType::kNot) current = &current->as_not();
  switch (current->type()) {
    case RuleType::kMatches:
      return current->as_matches().id == id;
    case RuleType::kAll:
    case RuleType::kAny:
      for (const CompiledRule& member : current->as_composite().rules) {
        if (refers_to_util(member, id)) return true;
      }
      return false;
    default:
      return false;
  }
}

std::optional<std::string> visit_util_dependencies(const SerializableRule& rule, UtilDependencyWalk& walk) {
  // The recursion of a depth-first visit, unrolled: a rule's matches id is
  // handled first, then its all members, any members, not and ofRule, and
  // a util is finished (done, appended) after everything its rule reaches.
  struct Step {
    enum class Kind : uint8_t { kVisit, kFinish } kind;
    const SerializableRule* rule;  // kVisit
    const std::string* id;         // kFinish
  };
  std::vector<Step> stack;
  stack.push_back({Step::Kind::kVisit, &rule, nullptr});
  while (!stack.empty()) {
    // Taken by value, because the pushes below may reallocate the stack.
    Step step = stack.back();
    stack.pop_back();
    if (step.kind == Step::Kind::kFinish) {
      walk.marks[*step.id] = UtilDependencyWalk::Mark::kDone;
      walk.order.push_back(*step.id);
      continue;
    }
    const SerializableRule& r = *step.rule;
    // Pushed in reverse of the order they are visited in.
    if (r.nth_child && !r.nth_child->is_simple() && r.nth_child->complex().of_rule) {
      stack.push_back({Step::Kind::kVisit, r.nth_child->complex().of_rule.get(), nullptr});
    }
    if (r.not_rule) stack.push_back({Step::Kind::kVisit, r.not_rule.get(), nullptr});
    if (r.any) {
      for (auto it = r.any->rbegin(); it != r.any->rend(); ++it) stack.push_back({Step::Kind::kVisit, &*it, nullptr});
    }
    if (r.all) {
      for (auto it = r.all->rbegin(); it != r.all->rend(); ++it) stack.push_back({Step::Kind::kVisit, &*it, nullptr});
    }
    // The nested rules are already on the stack by now, so skipping ahead here or below leaves
    // none of them unvisited.
    if (!r.matches) continue;
    const std::string& id = *r.matches;
    auto mark = walk.marks.find(id);
    if (mark != walk.marks.end()) {
      // Still being visited means the id is an ancestor of this step. With a -> b -> a, the walk
      // started from a marks a, then b, and returns a on meeting it again. A finished util is
      // merely shared, not cyclic.
      if (mark->second == UtilDependencyWalk::Mark::kVisiting) return id;
      continue;
    }
    auto util = walk.utils.find(id);
    if (util == walk.utils.end()) continue;  // a global util, or undefined
    walk.marks.emplace(id, UtilDependencyWalk::Mark::kVisiting);
    // The finish step lies under the util's rule, so it is popped only once everything that rule
    // pushes is gone. The id pointer refers to the map's own key, so the map must not change
    // during the walk.
    stack.push_back({Step::Kind::kFinish, nullptr, &util->first});
    stack.push_back({Step::Kind::kVisit, &util->second, nullptr});
  }
  return std::nullopt;
}

Status register_util_rules(UtilRuleMap utils, const DeserializeEnv& env) {
  // The walk refers to utils itself, so entries may be taken out only after the ordering loop
  // ends.
  UtilDependencyWalk walk{utils, {}, {}};
  for (const auto& [id, rule] : utils) {
    if (walk.marks.count(id) != 0) continue;
    // Marked before its rule is visited, so that a path leading back to this id is seen as a
    // cycle. The walk finishes only the utils it reaches, so this starting one is finished below.
    // If a uses b and c, and b uses c, starting from a gives the order c, b, a.
    walk.marks.emplace(id, UtilDependencyWalk::Mark::kVisiting);
    if (std::optional<std::string> cycle = visit_util_dependencies(rule, walk)) {
      return matches_reference_error(RuleRefErrorKind::kCyclicRule, *cycle);
    }
    walk.marks[id] = UtilDependencyWalk::Mark::kDone;
    walk.order.push_back(id);
  }
  for (const std::string& id : walk.order) {
    // Each id was appended once and came from this map, so the extracted node is never empty.
    // Extracting lets the rule be moved into compile_rule without a copy.
    auto node = utils.extract(id);
    BRINDLE_TRY(compiled, compile_rule(std::move(node.mapped()), env));
    BRINDLE_TRY(inserted, insert_local_util(*env.local_utils, id, std::move(compiled)));
    // Tests the rule as stored in the table, through the pointer that the insertion gave back.
    if (refers_to_util(*inserted, id)) return matches_reference_error(RuleRefErrorKind::kCyclicRule, id);
  }
  return Ok{};
}

}  // namespace brindle
