// Compiled transformations: compile, dependency order and application.
//
// `compile_transform` turns a TransformObject's source text into a
// MetaVarToken for the configuration's language; the source must be a
// named single capture ($A, $$A) or a named multi capture ($$$A). The
// configuration compiler puts the compiled transformations in dependency
// order (`order_transforms`, built on `visit_transform_source`): each one
// after the transformation whose result its source names. Since every
// transformation has exactly one source, the dependencies form chains, and
// the walk follows a chain with a loop, not recursion, so a long chain from
// JavaScript cannot exhaust the stack.
//
// `apply_transform` runs one transformation after a match: it stores the
// empty text under the name first, then, when the source has text in the
// match's environment, the computed text (insert_transformed re-indents a
// multi-line result). Application never fails: an unbound source, a
// replace expression that does not compile (compiled once, with the
// configuration) and a result past its budget leave the empty text.
//
// TransformDefError, the code of the errors here:
//   kParse          "Cannot parse transform string."; cause: the TransformArgError
//   kCyclic         "`{name}` has a cyclic dependency."
//   kAlreadyDefined "Transform var `{name}` has already defined." (raised by
//                   the configuration compiler)
//   kMalformedVar   "source `{source as written}` should be $-prefixed."
//
// Compiled transformations are immutable and may be applied from several
// threads at once; each application changes only its own environment.
#ifndef BRINDLE_CONFIG_TRANSFORM_TRANS_H_
#define BRINDLE_CONFIG_TRANSFORM_TRANS_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/error.h"
#include "config/rule/deserialize_env.h"
#include "config/transform/transformation.h"
#include "core/capture_env.h"
#include "core/meta_var.h"
#include "core/regex.h"
#include "language/language_id.h"

namespace brindle::config::transform {

enum class TransformDefErrorKind : int {
  kParse = 1,
  kCyclic = 2,
  kAlreadyDefined = 3,
  kMalformedVar = 4,
};

Error transform_parse_error(Error arg_error);
Error cyclic_transform_error(std::string_view name);
Error already_defined_error(std::string_view name);
Error malformed_var_error(std::string_view source);

// The compiled replace holds its expression compiled once, when the
// configuration is compiled, and shared read-only by every match and
// thread (copies share the program); none when the expression does not
// compile, and the replace then yields no value. Equality ignores it: it
// follows from `replace`.
template <>
struct BasicReplace<MetaVarToken> {
  MetaVarToken source;
  std::string replace;
  std::string by;
  std::optional<Regex> regex;
  friend bool operator==(const BasicReplace& a, const BasicReplace& b) {
    return a.source == b.source && a.replace == b.replace && a.by == b.by;
  }
};

// A TransformObject whose source is a MetaVarToken (Single or
// NamedEllipsis, always named).
using CompiledTransform = BasicTransform<MetaVarToken>;

// The source text prepared for `lang` as pattern text is, then read as a
// meta-variable. Errors: kMalformedVar with `source` as given, for text that
// is no meta-variable or one without a name ($_X, $$$).
Result<MetaVarToken> parse_transform_source(std::string_view source, LanguageId lang);

// `object` with its source parsed; every other field copied. Errors:
// kMalformedVar.
Result<CompiledTransform> compile_transform(const TransformObject& object, LanguageId lang);

// One `transform` entry: the string form is parsed first (its failure
// wrapped as kParse), then compiled.
Result<CompiledTransform> compile_transformation(const Transformation& transformation, LanguageId lang);

// The name that a transformation reads (its source's name, no sigils).
inline const std::string& transform_source_name(const CompiledTransform& t) { return transform_source(t).name; }

// State of the ordering walk: the transformations by name, their marks and
// the names in output order. `transforms` is borrowed.
struct TransformOrderState {
  enum class Mark : uint8_t { kVisiting, kDone };
  const std::unordered_map<std::string, CompiledTransform>* transforms = nullptr;
  std::unordered_map<std::string, Mark> marks;
  std::vector<std::string> order;
};

// Follows `t`'s source to the transformation of that name, and so on along
// the chain, appending every unmarked transformation reached (deepest
// first). Returns the name at which a cycle closed, or none.
// REQUIRES: the caller marked `t`'s own name kVisiting.
std::optional<std::string> visit_transform_source(const CompiledTransform& t, TransformOrderState& state);

// The whole walk over `transforms` in the map's own iteration order: the
// (name, transformation) pairs in dependency order. Errors: kCyclic with the
// name at which the cycle closed (a self-reference names itself).
Result<std::vector<std::pair<std::string, CompiledTransform>>> order_transforms(
    const std::unordered_map<std::string, CompiledTransform>& transforms);

// How much text one transformation of a match may produce together with
// the transformations its text comes from (its chain: the transformation
// its source names, that one's source, and so on), in UTF-16 code units:
// 16 times the document's length, and at least 64 Ki. Real transformations
// make a few times the text they read, and their sources are parts of the
// document, so any number of them side by side stays clear of it; a chain
// that doubles its text each step passes it after a few steps and costs no
// more. A chain is applied source first whatever the order of independent
// transformations, so which results fit never depends on that order. What
// one match keeps is then bounded by the number of transformations times
// this, in proportion to the configuration and the document.
inline constexpr size_t kMinTransformBudget = size_t{1} << 16;
inline constexpr size_t kTransformBudgetPerCodeUnit = 16;
inline size_t transform_budget(size_t document_length) {
  if (document_length > (SIZE_MAX / kTransformBudgetPerCodeUnit)) return SIZE_MAX;
  return std::max(kMinTransformBudget, document_length * kTransformBudgetPerCodeUnit);
}

// What an application works on: the match's environment, which it changes,
// the outer environment, read only, and the configured rule's rewriter
// table (both used by rewrite only; config/transform/rewrite.h). A rewrite
// without a table, or whose ids are not in it, makes no edit. `budget` is
// the most one application may store: what its chain leaves of the
// match's transform_budget. `stored` is the length of what the last
// application stored.
struct TransformContext {
  CaptureEnv& env;
  const CaptureEnv* outer = nullptr;
  const RewriterTable* rewriters = nullptr;
  size_t budget = SIZE_MAX;
  size_t stored = 0;
};

// Applies `t` under `name` (see the header comment; rewrite is
// apply_rewrite). With no rewriter found, a rewrite stores the captured text
// unchanged without joinBy, the empty text with joinBy, and the empty text
// when its source is bound to no node. A result longer than the context's
// budget yields no value: the empty text stays, as for an unbound source.
void apply_transform(const CompiledTransform& t, std::string_view name, TransformContext& ctx);

// The computation alone on a UTF-8 text; nullopt for a replace expression
// that does not compile, and for a result that would pass `max_bytes` (the
// work stops there). Rewrite is not a text computation: the text comes back
// unchanged.
std::optional<std::string> transform_text(const CompiledTransform& t, std::string_view text,
                                          size_t max_bytes = SIZE_MAX);

}  // namespace brindle::config::transform

#endif  // BRINDLE_CONFIG_TRANSFORM_TRANS_H_
