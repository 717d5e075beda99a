#include "config/configured_rule.h"

#include <algorithm>
#include <vector>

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
    const size_t limit = transform::transform_budget(matched->doc()->source().size());
    transform::TransformContext ctx{own, outer, rule.tables().rewriters.get()};
    // What each chain has made so far, by position in the (dependency
    // ordered) list: a transformation's source, when it names another
    // transformation, stands before it.
    std::vector<size_t> chain(transforms->size());
    for (size_t i = 0; i < transforms->size(); ++i) {
      const auto& [name, t] = (*transforms)[i];
      const std::string& source = transform::transform_source_name(t);
      size_t above = 0;
      for (size_t j = i; j-- > 0;) {
        if ((*transforms)[j].first == source) {
          above = chain[j];
          break;
        }
      }
      ctx.budget = limit - std::min(above, limit);
      transform::apply_transform(t, name, ctx);
      chain[i] = above + ctx.stored;
    }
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
