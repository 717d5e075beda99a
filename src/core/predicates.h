// KindPredicate and TextRegexPredicate: testing a node by its kind id or by
// a regular-expression search of its text.
//
// Both are immutable after construction and shared freely between threads.
#ifndef BRINDLE_CORE_PREDICATES_H_
#define BRINDLE_CORE_PREDICATES_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "core/capture_env.h"
#include "core/document.h"
#include "core/kind_set.h"
#include "core/regex.h"
#include "language/language_id.h"

namespace brindle {

// Kinds of KindNameError.
enum class KindNameErrorKind : int {
  kInvalidKindName = 1,  // "Kind `{}` is invalid."
};

// Kinds of TextRegexError.
enum class TextRegexErrorKind : int {
  kRegex = 1,  // "Parsing text matcher fails.", caused by the engine's error
};

struct KindPredicate {
  uint16_t kind = 0;

  bool matches(SyntaxNode node) const { return node.kind_id() == kind; }
  KindSet matchable_kinds() const { return KindSet::of(kind); }
};

// A named kind of the language. Error: KindNameError (code
// KindNameErrorKind) when the language has no named kind of that name.
Result<KindPredicate> kind_predicate_from_name(std::string_view name, LanguageId lang);

// The node with an empty environment when its kind is the predicate's.
std::optional<MatchedNode> match_kind(const KindPredicate& predicate, SyntaxNode node);

class TextRegexPredicate {
 public:
  // Error: TextRegexError (code TextRegexErrorKind) whose cause is the
  // engine's compile error.
  static Result<TextRegexPredicate> compile(std::string_view pattern);

  // Whether the node's text (unpaired surrogates as U+FFFD) contains a
  // match anywhere. Binds nothing.
  bool matches(SyntaxNode node) const;
  const Regex& regex() const { return regex_; }

 private:
  explicit TextRegexPredicate(Regex regex) : regex_(std::move(regex)) {}
  Regex regex_;
};

}  // namespace brindle

#endif  // BRINDLE_CORE_PREDICATES_H_
