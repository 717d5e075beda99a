#include "config/rule/evaluate.h"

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
};
thread_local EvalState tl_eval;

[[gnu::noinline]] void refuse(EvalState& state, RuleEvalRefusal why, uint64_t budget) {
  state.exhausted = true;
  if (why == RuleEvalRefusal::kTooDeep) {
    record_match_refusal(Error("rule evaluation nested deeper than " + std::to_string(kMaxRuleEvalDepth) + " levels",
                               static_cast<int>(why)));
  } else {
    record_match_refusal(
        Error("rule evaluation exceeded its budget of " + std::to_string(budget) + " steps", static_cast<int>(why)));
  }
}

bool passes_kinds(const CompositeRule& composite, SyntaxNode node) {
  return !composite.kinds || composite.kinds->contains(node.kind_id());
}

// all and any hold a nested view on their frame; kept out of line so that
// the frames of the other variants, which every nesting level pays for,
// stay small.
[[gnu::noinline]] std::optional<SyntaxNode> match_all(const CompositeRule& all, SyntaxNode node, CaptureView& env) {
  if (!passes_kinds(all, node)) return std::nullopt;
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
    CaptureView nested(env.env());
    if (match_compiled_rule_with_env(member, node, nested)) {
      std::move(nested).commit(env);
      return node;
    }
  }
  return std::nullopt;
}

[[gnu::noinline]] std::optional<SyntaxNode> related(std::optional<SyntaxNode> found, CaptureView& env) {
  if (found) add_secondary_node(env.mut(), *found);
  return found;
}

[[gnu::noinline]] bool regex_matches(const TextRegexPredicate& regex, SyntaxNode node) { return regex.matches(node); }

std::optional<SyntaxNode> dispatch(const CompiledRule& rule, SyntaxNode node, CaptureView& env) {
  switch (rule.type()) {
    case RuleType::kPattern:
      return match_pattern_with_env(rule.as_pattern(), node, env);
    case RuleType::kKind:
      if (node.kind_id() == rule.as_kind()) return node;
      return std::nullopt;
    case RuleType::kRegex:
      if (regex_matches(rule.as_regex(), node)) return node;
      return std::nullopt;
    case RuleType::kNthChild:
      return match_nth_child(rule.as_nth_child(), node, env);
    case RuleType::kRange:
      return match_range(rule.as_range(), node);
    case RuleType::kInside:
      return related(match_inside(rule.as_relation(), node, env), env);
    case RuleType::kHas:
      return related(match_has(rule.as_relation(), node, env), env);
    case RuleType::kPrecedes:
      return related(match_precedes(rule.as_relation(), node, env), env);
    case RuleType::kFollows:
      return related(match_follows(rule.as_relation(), node, env), env);
    case RuleType::kAll:
      return match_all(rule.as_composite(), node, env);
    case RuleType::kAny:
      return match_any(rule.as_composite(), node, env);
    case RuleType::kNot:
      // The inner rule works on the caller's view: what it binds stays.
      if (match_compiled_rule_with_env(rule.as_not(), node, env)) return std::nullopt;
      return node;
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
  } else if (state.depth >= kMaxRuleEvalDepth) {
    refuse(state, RuleEvalRefusal::kTooDeep, 0);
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
  if (state.exhausted) return std::nullopt;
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
