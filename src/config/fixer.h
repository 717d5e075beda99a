// Fixers: how a matched node is to be rewritten. A fixer is a replacement
// template (core/template.h) whose holes are filled from the match's
// meta-variables, optionally an expansion of the replaced range over the
// neighbouring siblings at either end, and a title.
//
// The configuration compiler builds the fixer list of a RuleConfig from its
// FixerSpec (build_fixers); the rewrite transformation applies the first
// fixer of a rewriter. No configuration from JavaScript carries a fix, so
// from there the list is always empty.
//
// FixerDefError, the code of the errors here:
//   kWrongExpansion  "Fixer expansion contains invalid rule."; cause: the
//                    RuleObjectError of the expansion's rule or stop rule
//   kMissingTitle    "Fixer in list must have title."
//   kInvalidRewriter "Rewriter must have exactly one fixer." (for whatever
//                    registers rewriters; nothing in this build does)
// The configuration compiler wraps them in its Fixer error.
//
// A built Fixer is immutable and may be used from several threads at once.
#ifndef BRINDLE_CONFIG_FIXER_H_
#define BRINDLE_CONFIG_FIXER_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "config/rule/deserialize_env.h"
#include "config/rule/relation.h"
#include "config/rule/relational_rule.h"
#include "config/rule/rule.h"
#include "core/document.h"
#include "core/template.h"

namespace brindle {

enum class FixerDefErrorKind : int {
  kWrongExpansion = 1,
  kMissingTitle = 2,
  kInvalidRewriter = 3,
};

Error wrong_expansion_error(Error rule_error);
Error missing_title_error();
Error invalid_rewriter_error();

// One fixer as configured. The expansions are relation objects (their own
// rule keys plus stopBy; a field is ignored).
struct FixerConfig {
  std::optional<Relation> trailing_expansion;  // over the following siblings
  std::optional<Relation> leading_expansion;   // over the preceding siblings
  std::string template_text;
  std::optional<std::string> title;  // required in a list
};

// The fix field of a RuleConfig: none (the default), a template text, one
// FixerConfig, or a list of them.
struct FixerSpec {
  std::variant<std::monostate, std::string, FixerConfig, std::vector<FixerConfig>> value;

  bool is_none() const { return std::holds_alternative<std::monostate>(value); }
};

// How far a replaced range extends: to the nearest sibling, searched
// outward from the node, that `rule` matches, within the bound of
// `stop_by`.
struct FixerExpansion {
  CompiledRule rule;
  StopBy stop_by;
};

struct Fixer {
  ReplacementTemplate template_;  // `template` is a keyword
  std::optional<std::string> title;
  std::optional<FixerExpansion> leading_expansion;
  std::optional<FixerExpansion> trailing_expansion;
};

// An absent relation gives no expansion. Otherwise its stop-by is compiled
// first (a stop rule with compile_rule), then its own rule keys; the field
// is not used. Errors: the RuleObjectError unchanged.
Result<std::optional<FixerExpansion>> build_fixer_expansion(std::optional<Relation> relation,
                                                            const DeserializeEnv& env);

// The leading expansion, the trailing one, then the template, parsed with
// the language's meta-variable character and `transform_names` (the names
// of the configuration's transformations; empty without a transform map),
// and the title. Errors: kWrongExpansion over the expansion's error.
Result<Fixer> build_fixer(FixerConfig config, const DeserializeEnv& env, std::span<const std::string> transform_names);

// The fixer list of a spec: none gives no fixer, a text one fixer with that
// template alone, one FixerConfig one fixer, a list one fixer per element in
// order, each element first required to have a title. The first failure
// ends the list. Errors: kMissingTitle, kWrongExpansion.
Result<std::vector<Fixer>> build_fixers(FixerSpec spec, const DeserializeEnv& env,
                                        std::span<const std::string> transform_names);

// The first meta-variable a fixer's template uses that `is_defined` refuses,
// holes in template order; none when all are defined.
template <typename Pred>
std::optional<std::string_view> first_undefined_fixer_var(const Fixer& fixer, Pred is_defined) {
  for (const TemplateVar& hole : fixer.template_.holes) {
    if (!is_defined(std::string_view(hole.name))) return std::string_view(hole.name);
  }
  return std::nullopt;
}

// The range a fixer replaces when `node` matched with `env`, in code units:
// the node's range, its start moved to the nearest preceding sibling that
// the leading expansion's rule matches and its end to the nearest following
// one that the trailing expansion's rule matches. Siblings, named and
// anonymous, are searched nearest first: only the adjacent one for a
// neighbor stop, all for end, and up to and including the first that a
// stop rule matches. The expansion rules match through a view of `env`
// that is dropped, so they bind nothing.
struct FixerRange {
  size_t start = 0;
  size_t end = 0;
};
FixerRange fixer_range(const Fixer& fixer, SyntaxNode node, const CaptureEnv& env);

}  // namespace brindle

#endif  // BRINDLE_CONFIG_FIXER_H_
