/*
 * Turns a kind name or a regular expression into a predicate that can be tested against syntax
 * nodes. Construction may fail with an Error that carries a code and a debug text; matching then
 * just answers yes or no.
 */
#include "core/predicates.h"

#include <string>

#include "language/language.h"

namespace brindle {

Result<KindPredicate> kind_predicate_from_name(std::string_view name, LanguageId lang) {
  uint16_t id = kind_id_for_name(lang, name);
  // Id 0 means the lookup found nothing, so a predicate returned from here never holds it.
  if (id == 0) {
    return Error("Kind `" + std::string(name) + "` is invalid.", static_cast<int>(KindNameErrorKind::kInvalidKindName))
        .with_debug("InvalidKindName(\"" + std::string(name) + "\")");
  }
  return KindPredicate{id};
}

std::optional<MatchedNode> match_kind(const KindPredicate& predicate, SyntaxNode node) {
  if (!predicate.matches(node)) return std::nullopt;
  return MatchedNode{node, CaptureEnv()};
}

Result<TextRegexPredicate> TextRegexPredicate::compile(std::string_view pattern) {
  auto regex = Regex::compile(pattern);
  if (!regex.ok()) {
    // Built first, because the next statement moves the error out of `regex`.
    std::string debug = "Regex(" + regex.error().message() + ")";
    return Error("Parsing text matcher fails.", std::move(regex).error(), static_cast<int>(TextRegexErrorKind::kRegex))
        .with_debug(std::move(debug));
  }
  return TextRegexPredicate(std::move(regex).value());
}

bool TextRegexPredicate::matches(SyntaxNode node) const { return regex_.search(node.text()); }

}  // namespace brindle
