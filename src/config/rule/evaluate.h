// Rule evaluation: matching a CompiledRule at one node, binding
// meta-variables through the caller's copy-on-write view.
//
// Bindings: pattern, all and any work on a nested view that reaches the
// caller only when they match, so a failed member leaves no bindings;
// relational searches, not and nthChild's ofRule work on the caller's view
// itself. The matched node is the tested node, except for the relational
// variants, which give the related node (also appended to the multi capture
// "secondary"), and matches, which gives what its util gives.
//
// Limits: every evaluation counts its nesting and its steps (one per rule
// tried at a node) on the calling thread, and watches the thread's stack.
// Utils can reach each other through relations without end (a rule that
// looks for itself among the siblings, say), and utils or selectors that
// try the same sub-rule several times per level cost exponential time.
// Past kMaxRuleEvalDepth nested evaluations, past the point where the
// thread's stack keeps only its reserve, or past the step budget of one
// outermost evaluation, the whole outermost evaluation gives nothing, each
// pending level returning at once, and the reason is recorded as a match
// refusal (core/match_refusal.h) for the search to report as its error.
//
// Thread-safety: the rule is only read; each evaluation uses its caller's
// environment and the calling thread's counters.
#ifndef BRINDLE_CONFIG_RULE_EVALUATE_H_
#define BRINDLE_CONFIG_RULE_EVALUATE_H_

#include <cstdint>
#include <optional>

#include "config/rule/rule.h"
#include "core/capture_env.h"
#include "core/document.h"

namespace brindle {

// A recursive util takes about four levels per tree level it descends
// (matches, any, all, has), and a level about 550 bytes of stack in an
// optimised build: 12,288 levels (3,072 tree levels) fit an 8 MiB stack,
// the JavaScript thread's and the file walkers'. Smaller stacks (worker
// threads, 4 MiB by default) and larger frames (sanitizers) are held by the
// stack watch instead, which stops short of the thread's stack bounds.
inline constexpr int kMaxRuleEvalDepth = 12288;

// Steps one outermost evaluation may take: a fixed part and a part in
// proportion to the document, so that a rule searching a large file from
// its root (has with stopBy end, say) keeps room for every node.
inline constexpr uint64_t kRuleEvalBaseSteps = uint64_t{1} << 22;
inline constexpr uint64_t kRuleEvalStepsPerCodeUnit = 64;
uint64_t rule_eval_step_budget(const SyntaxDocument& doc);

// Tests only: outermost evaluations on this thread get `steps` instead of
// their budget; 0 restores the budget.
void set_rule_eval_steps_for_testing(uint64_t steps);

// The refusals recorded when a limit is reached:
// "rule evaluation nested deeper than 12288 levels",
// "rule evaluation nested deeper than the thread's stack allows" (also
// with code kTooDeep) and
// "rule evaluation exceeded its budget of {} steps".
enum class RuleEvalRefusal : int { kTooDeep = 1, kBudget = 2, kStack = 3 };

// The matched node, or nothing. Never fails; a limit reached records a
// match refusal.
std::optional<SyntaxNode> match_compiled_rule_with_env(const CompiledRule& rule, SyntaxNode node, CaptureView& env);

// With an environment the caller owns: bindings go straight into `env`,
// which holds whatever the evaluation left there also when nothing matched.
std::optional<SyntaxNode> match_compiled_rule_with_env(const CompiledRule& rule, SyntaxNode node, CaptureEnv& env);

// With a fresh environment: the matched node and the bindings of its match.
std::optional<MatchedNode> match_compiled_rule(const CompiledRule& rule, SyntaxNode node);

// Whether the rule matches, with a fresh environment that is dropped (stop
// rules bind nothing visible to the match).
bool test_compiled_rule(SyntaxNode node, const CompiledRule& rule);

// Whether the current thread's evaluation ran past kMaxRuleEvalDepth; set
// until the outermost evaluation returns. Long searches check it to stop
// early.
bool rule_evaluation_exhausted();

}  // namespace brindle

#endif  // BRINDLE_CONFIG_RULE_EVALUATE_H_
