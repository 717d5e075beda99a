#include "config/rule/evaluate.h"

#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "config/rule/relational_rule.h"
#include "core/match_refusal.h"
#include "core/matcher.h"

namespace brindle {
namespace {

struct EvalState {
  int depth = 0;
  bool exhausted = false;
  uint64_t steps_left = 0;  // of the current outermost evaluation
  uint64_t steps_for_testing = 0;
  uintptr_t stack_floor = 0;  // see stack_floor(); 0 until the first evaluation
};
thread_local EvalState tl_eval;

// Stack kept free below the deepest level for what a level calls without
// counting (pattern matching, regular expressions, tree-sitter) and for the
// way back: a quarter of the thread's stack, at most 256 KiB, or 1 MiB under
// the address sanitizer, whose frames are several times larger.
#if defined(__SANITIZE_ADDRESS__)
constexpr uintptr_t kStackReserve = uintptr_t{1} << 20;
#else
constexpr uintptr_t kStackReserve = uintptr_t{256} << 10;
#endif
// Assumed left below the first evaluation when the thread's stack cannot
// be read.
constexpr uintptr_t kAssumedStack = uintptr_t{1} << 20;

// The lowest frame address an evaluation on this thread may reach. Threads
// differ widely: the JavaScript thread and the file walkers have 8 MiB,
// worker threads 4 MiB unless their creator chose otherwise, and the
// sanitizers multiply frame sizes, so no fixed count of levels fits all.
[[gnu::noinline]] uintptr_t stack_floor() {
  const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  uintptr_t low = 0;
  uintptr_t size = 0;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* addr = nullptr;
    size_t bytes = 0;
    if (pthread_attr_getstack(&attr, &addr, &bytes) == 0) {
      low = reinterpret_cast<uintptr_t>(addr);
      size = bytes;
    }
    pthread_attr_destroy(&attr);
  }
  if (low == 0 || low >= here) {
    size = std::min(here, kAssumedStack);
    low = here - size;
  }
  return low + std::min(kStackReserve, size / 4);
}

[[gnu::noinline]] void refuse(EvalState& state, RuleEvalRefusal why, uint64_t budget) {
  state.exhausted = true;
  if (why == RuleEvalRefusal::kTooDeep) {
    record_match_refusal(Error("rule evaluation nested deeper than " + std::to_string(kMaxRuleEvalDepth) + " levels",
                               static_cast<int>(why)));
  } else if (why == RuleEvalRefusal::kStack) {
    record_match_refusal(
        Error("rule evaluation nested deeper than the thread's stack allows", static_cast<int>(RuleEvalRefusal::kTooDeep)));
  } else {
    record_match_refusal(
        Error("rule evaluation exceeded its budget of " + std::to_string(budget) + " steps", static_cast<int>(why)));
  }
}

// A composite without a kind set accepts every node here and leaves the decision to its members.
bool passes_kinds(const CompositeRule& composite, SyntaxNode node) {
  return !composite.kinds || composite.kinds->contains(node.kind_id());
}

// all and any hold a nested view on their frame; kept out of line so that
// the frames of the other variants, which every nesting level pays for,
// stay small.
[[gnu::noinline]] std::optional<SyntaxNode> match_all(const CompositeRule& all, SyntaxNode node, CaptureView& env) {
  if (!passes_kinds(all, node)) return std::nullopt;
  // One view serves all members, so a later member sees what the earlier ones bound. An early
  // return drops the view uncommitted.
  CaptureView nested(env.env());
  for (const CompiledRule& member : all.rules) {
    if (!match_compiled_rule_with_env(member, node, nested)) return std::nullopt;
  }
  std::move(nested).commit(env);
  return node;
}

[[gnu::noinline]] std::optional<SyntaxNode> match_any(const CompositeRule& any, SyntaxNode node, CaptureView& env) {
  if (!passes_kinds(any, node)) return std::nullopt;
  for (const CompiledRule& member : any.rules) {
    // A new view for each member keeps the bindings of a failed alternative away from the next
    // one. The first match wins.
    CaptureView nested(env.env());
    if (match_compiled_rule_with_env(member, node, nested)) {
      std::move(nested).commit(env);
      return node;
    }
  }
  return std::nullopt;
}

// The relations, not and the regex test each get a function of their own,
// so that every case of dispatch is a tail call and dispatch itself takes
// no stack: a recursive util pays for dispatch at each of its levels.
[[gnu::noinline]] std::optional<SyntaxNode> related(std::optional<SyntaxNode> found, CaptureView& env) {
  // Added once the search has returned, so with nested relations the inner node is recorded before
  // the outer one.
  if (found) add_secondary_node(env.mut(), *found);
  return found;
}

[[gnu::noinline]] std::optional<SyntaxNode> inside(const RelationalRule& relation, SyntaxNode node, CaptureView& env) {
  return related(match_inside(relation, node, env), env);
}
[[gnu::noinline]] std::optional<SyntaxNode> has(const RelationalRule& relation, SyntaxNode node, CaptureView& env) {
  return related(match_has(relation, node, env), env);
}
[[gnu::noinline]] std::optional<SyntaxNode> precedes(const RelationalRule& relation, SyntaxNode node,
                                                     CaptureView& env) {
  return related(match_precedes(relation, node, env), env);
}
[[gnu::noinline]] std::optional<SyntaxNode> follows(const RelationalRule& relation, SyntaxNode node, CaptureView& env) {
  return related(match_follows(relation, node, env), env);
}

// The inner rule works on the caller's view: what it binds stays.
[[gnu::noinline]] std::optional<SyntaxNode> match_not(const CompiledRule& inner, SyntaxNode node, CaptureView& env) {
  if (match_compiled_rule_with_env(inner, node, env)) return std::nullopt;
  return node;
}

[[gnu::noinline]] std::optional<SyntaxNode> match_regex(const TextRegexPredicate& regex, SyntaxNode node) {
  if (regex.matches(node)) return node;
  return std::nullopt;
}

std::optional<SyntaxNode> dispatch(const CompiledRule& rule, SyntaxNode node, CaptureView& env) {
  switch (rule.type()) {
    case RuleType::kPattern:
      return match_pattern_with_env(rule.as_pattern(), node, env);
    case RuleType::kKind:
      if (node.kind_id() == rule.as_kind()) return node;
      return std::nullopt;
    case RuleType::kRegex:
      return match_regex(rule.as_regex(), node);
    case RuleType::kNthChild:
      return match_nth_child(rule.as_nth_child(), node, env);
    case RuleType::kRange:
      return match_range(rule.as_range(), node);
    case RuleType::kInside:
      return inside(rule.as_relation(), node, env);
    case RuleType::kHas:
      return has(rule.as_relation(), node, env);
    case RuleType::kPrecedes:
      return precedes(rule.as_relation(), node, env);
    case RuleType::kFollows:
      return follows(rule.as_relation(), node, env);
    case RuleType::kAll:
      return match_all(rule.as_composite(), node, env);
    case RuleType::kAny:
      return match_any(rule.as_composite(), node, env);
    case RuleType::kNot:
      return match_not(rule.as_not(), node, env);
    case RuleType::kMatches:
      return match_referent(rule.as_matches(), node, env);
  }
  return std::nullopt;
}

}  // namespace

bool rule_evaluation_exhausted() { return tl_eval.exhausted; }

void set_rule_eval_steps_for_testing(uint64_t steps) { tl_eval.steps_for_testing = steps; }

uint64_t rule_eval_step_budget(const SyntaxDocument& doc) {
  if (tl_eval.steps_for_testing != 0) return tl_eval.steps_for_testing;
  return kRuleEvalBaseSteps + kRuleEvalStepsPerCodeUnit * static_cast<uint64_t>(doc.source().size());
}

std::optional<SyntaxNode> match_compiled_rule_with_env(const CompiledRule& rule, SyntaxNode node, CaptureView& env) {
  EvalState& state = tl_eval;
  if (state.exhausted) return std::nullopt;
  if (state.depth == 0) {
    state.steps_left = rule_eval_step_budget(*node.doc());
    if (state.stack_floor == 0) state.stack_floor = stack_floor();
  } else if (state.depth >= kMaxRuleEvalDepth) {
    refuse(state, RuleEvalRefusal::kTooDeep, 0);
    return std::nullopt;
  }
  if (reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < state.stack_floor) {
    refuse(state, RuleEvalRefusal::kStack, 0);
    return std::nullopt;
  }
  if (state.steps_left == 0) {
    refuse(state, RuleEvalRefusal::kBudget, rule_eval_step_budget(*node.doc()));
    return std::nullopt;
  }
  --state.steps_left;
  // Left on every way out, an exception included: a level that stayed
  // counted would keep every later evaluation on the thread from starting
  // afresh (no new budget, and the cut-off flag never cleared).
  struct Level {
    EvalState& state;
    explicit Level(EvalState& s) : state(s) { ++state.depth; }
    ~Level() {
      if (--state.depth == 0) state.exhausted = false;
    }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;
  } level(state);
  std::optional<SyntaxNode> result = dispatch(rule, node, env);
  // Once exhausted, every level gives nothing (a not above must not turn
  // the cut-off into a match); the outermost level clears the flag.
  if (state.exhausted) result.reset();
  return result;
}

std::optional<SyntaxNode> match_compiled_rule_with_env(const CompiledRule& rule, SyntaxNode node, CaptureEnv& env) {
  CaptureView view = CaptureView::direct(env);
  return match_compiled_rule_with_env(rule, node, view);
}

std::optional<MatchedNode> match_compiled_rule(const CompiledRule& rule, SyntaxNode node) {
  CaptureEnv env;
  std::optional<SyntaxNode> got = match_compiled_rule_with_env(rule, node, env);
  if (!got) return std::nullopt;
  return MatchedNode{*got, std::move(env)};
}

bool test_compiled_rule(SyntaxNode node, const CompiledRule& rule) {
  CaptureEnv env;
  return match_compiled_rule_with_env(rule, node, env).has_value();
}

}  // namespace brindle
