#include "config/configured_rule.h"

#include "config/rule/evaluate.h"

namespace brindle {

namespace transform = config::transform;

namespace {

// Every single capture the main rule left must satisfy the constraint of
// its name. Constraint rules bind through a view of their own, committed
// only when all of them hold, so a failing set leaves `env` as it was. The
// captures a constraint adds are not themselves checked: the loop reads the
// environment as it stood before, which the view never writes.
bool check_constraints(const ConstraintTable& constraints, CaptureEnv& env) {
  CaptureView view(env);
  for (const auto& [name, captured] : env.singles()) {
    auto it = constraints.find(std::string_view(name));
    if (it == constraints.end()) continue;
    if (!match_compiled_rule_with_env(it->second, captured, view)) return false;
  }
  std::move(view).commit(env);
  return true;
}

}  // namespace

std::optional<SyntaxNode> match_configured_rule_with_env(const ConfiguredRule& rule, SyntaxNode node,
                                                         CaptureView& env, const CaptureEnv* outer) {
  const std::optional<KindSet>& kinds = rule.matchable_kinds();
  if (kinds && !kinds->contains(node.kind_id())) return std::nullopt;
  std::optional<SyntaxNode> matched = match_compiled_rule_with_env(rule.rule(), node, env);
  if (!matched) return std::nullopt;
  CaptureEnv& own = env.mut();
  if (!rule.constraints().empty() && !check_constraints(rule.constraints(), own)) return std::nullopt;
  if (const auto& transforms = rule.transforms()) {
    // Without an enclosing match the transformations see this match as it
    // stands after the constraints; the copy is made only here.
    std::optional<CaptureEnv> snapshot;
    if (outer == nullptr) outer = &snapshot.emplace(own);
    transform::TransformContext ctx{own, outer, rule.tables().rewriters.get(),
                                    transform::transform_budget(matched->doc()->source().size())};
    for (const auto& [name, t] : *transforms) transform::apply_transform(t, name, ctx);
  }
  return matched;
}

std::optional<MatchedNode> match_configured_rule(const ConfiguredRule& rule, SyntaxNode node) {
  CaptureEnv env;
  CaptureView view = CaptureView::direct(env);
  std::optional<SyntaxNode> matched = match_configured_rule_with_env(rule, node, view);
  if (!matched) return std::nullopt;
  return MatchedNode{*matched, std::move(env)};
}

}  // namespace brindle
