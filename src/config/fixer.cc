/*
 * Turns a fix configuration into Fixer values and works out which span of source a fixer replaces
 * around a matched node. Building goes from build_fixers, which picks the form the spec holds, to
 * build_fixer, which compiles the optional expansions and then adds template and title; a plain
 * text fix skips the expansions. At match time fixer_range starts from the node's own range and
 * asks nearest_matching for a sibling on either side. The capture environment is read there and
 * not changed, and no state is kept between calls.
 */
#include "config/fixer.h"

#include <utility>

#include "config/rule/compile.h"
#include "config/rule/evaluate.h"

namespace brindle {
namespace {

Result<std::optional<FixerExpansion>> build_wrapped(std::optional<Relation> relation, const DeserializeEnv& env) {
  auto built = build_fixer_expansion(std::move(relation), env);
  if (!built.ok()) return wrong_expansion_error(std::move(built).error());
  return std::move(built).value();
}

// Leaves the title and both expansions unset, which is the complete result for a text fix;
// build_fixer fills them in afterwards.
Fixer fixer_from_text(std::string_view text, const DeserializeEnv& env, std::span<const std::string> names) {
  Fixer fixer;
  fixer.template_ = parse_template(text, template_meta_char(env.lang), names);
  return fixer;
}

// The nearest of `siblings` (nearest first) that the expansion's rule
// matches, searched within its stop-by.
std::optional<SyntaxNode> nearest_matching(const FixerExpansion& expansion, const std::vector<SyntaxNode>& siblings,
                                           const CaptureEnv& env) {
  for (size_t i = 0; i < siblings.size(); ++i) {
    // A neighbor stop allows index 0 alone, even when that sibling did not match.
    if (expansion.stop_by.kind == StopBy::Kind::kNeighbor && i > 0) break;
    // The sibling at which the stop rule matches is still tried.
    const bool last =
        expansion.stop_by.kind == StopBy::Kind::kRule && test_compiled_rule(siblings[i], *expansion.stop_by.rule);
    // A new view for each sibling keeps bindings from a failed attempt out of the next one.
    CaptureView scratch(env);
    if (match_compiled_rule_with_env(expansion.rule, siblings[i], scratch)) return siblings[i];
    // With siblings a, b, c, a stop rule matching b and an expansion rule matching just c, the
    // search ends at b and finds nothing.
    if (last || rule_evaluation_exhausted()) break;
  }
  return std::nullopt;
}

}  // namespace

Error wrong_expansion_error(Error rule_error) {
  return Error("Fixer expansion contains invalid rule.", std::move(rule_error),
               static_cast<int>(FixerDefErrorKind::kWrongExpansion));
}

Error missing_title_error() {
  return Error("Fixer in list must have title.", static_cast<int>(FixerDefErrorKind::kMissingTitle));
}

Error invalid_rewriter_error() {
  return Error("Rewriter must have exactly one fixer.", static_cast<int>(FixerDefErrorKind::kInvalidRewriter));
}

Result<std::optional<FixerExpansion>> build_fixer_expansion(std::optional<Relation> relation,
                                                            const DeserializeEnv& env) {
  if (!relation) return std::optional<FixerExpansion>();
  // When both the stop rule and the main rule are bad, the stop rule's error is the one reported.
  BRINDLE_TRY(stop_by, compile_stop_by(std::move(relation->stop_by), env));
  BRINDLE_TRY(rule, compile_rule(std::move(relation->rule), env));
  return std::optional<FixerExpansion>(FixerExpansion{std::move(rule), std::move(stop_by)});
}

Result<Fixer> build_fixer(FixerConfig config, const DeserializeEnv& env, std::span<const std::string> transform_names) {
  BRINDLE_TRY(leading, build_wrapped(std::move(config.leading_expansion), env));
  BRINDLE_TRY(trailing, build_wrapped(std::move(config.trailing_expansion), env));
  Fixer fixer = fixer_from_text(config.template_text, env, transform_names);
  fixer.title = std::move(config.title);
  fixer.leading_expansion = std::move(leading);
  fixer.trailing_expansion = std::move(trailing);
  return fixer;
}

Result<std::vector<Fixer>> build_fixers(FixerSpec spec, const DeserializeEnv& env,
                                        std::span<const std::string> transform_names) {
  std::vector<Fixer> fixers;
  if (std::string* text = std::get_if<std::string>(&spec.value)) {
    fixers.push_back(fixer_from_text(*text, env, transform_names));
  } else if (FixerConfig* one = std::get_if<FixerConfig>(&spec.value)) {
    BRINDLE_TRY(fixer, build_fixer(std::move(*one), env, transform_names));
    fixers.push_back(std::move(fixer));
  } else if (auto* list = std::get_if<std::vector<FixerConfig>>(&spec.value)) {
    fixers.reserve(list->size());
    for (FixerConfig& config : *list) {
      // Checked before the element is built, so a missing title is reported ahead of a bad
      // expansion in the same element.
      if (!config.title) return missing_title_error();
      BRINDLE_TRY(fixer, build_fixer(std::move(config), env, transform_names));
      fixers.push_back(std::move(fixer));
    }
  }
  return fixers;
}

FixerRange fixer_range(const Fixer& fixer, SyntaxNode node, const CaptureEnv& env) {
  // Both searches start from the node itself, so neither side affects the other. For a node at 10
  // to 20, a match at 5 to 8 before it and one at 21 to 22 after it give 5 to 22, with the gaps
  // included.
  FixerRange range{node.start_index(), node.end_index()};
  if (fixer.leading_expansion) {
    if (auto sibling = nearest_matching(*fixer.leading_expansion, preceding_siblings(node), env)) {
      range.start = sibling->start_index();
    }
  }
  if (fixer.trailing_expansion) {
    if (auto sibling = nearest_matching(*fixer.trailing_expansion, following_siblings(node), env)) {
      range.end = sibling->end_index();
    }
  }
  return range;
}

}  // namespace brindle
