// Kind selectors: the value of the rule key `kind`, a small CSS-like
// language of named kinds joined by the descendant (white space), child
// ('>'), adjacent-sibling ('+') and general-sibling ('~') combinators, with
// comma-separated alternatives.
//
// A selector compiles to plain rules: any over the alternatives, each an
// all of its last compound's kind and the relations (inside for descendant
// and child, follows for the sibling combinators) that hold the compound
// before it. Kind sets come out exact, so a search skips every node of
// another kind without evaluating the relations.
//
// Parsing is a loop over the tokens with one token of look-ahead; long
// selectors do not recurse. Each combinator nests the rule one level
// deeper, so a complex selector holds at most kMaxSelectorCombinators of
// them (alternatives are not nested and are not limited).
#ifndef BRINDLE_CONFIG_RULE_SELECTOR_H_
#define BRINDLE_CONFIG_RULE_SELECTOR_H_

#include <string_view>

#include "base/error.h"
#include "config/rule/rule.h"
#include "language/language_id.h"

namespace brindle {

// Kinds of SelectorSyntaxError, in this order.
enum class SelectorSyntaxErrorKind : int {
  kIllegalCharacter = 1,    // "Illegal character {} encountered"
  kUnexpectedToken = 2,     // "Unexpected token"
  kMissingSelector = 3,     // "Missing Selector"
  kInvalidKind = 4,         // "Invalid Kind", caused by the KindNameError
  kUnsupported = 5,         // "{} is not supported yet"
  kTooManyCombinators = 6,  // "Selector has more than 256 combinators"
};

inline constexpr int kMaxSelectorCombinators = 256;

// The any-rule of the selector (for a blank text, any without members,
// which matches nothing). Error: SelectorSyntaxError (code
// SelectorSyntaxErrorKind), the first one met.
Result<CompiledRule> parse_kind_selector(std::string_view text, LanguageId lang);

}  // namespace brindle

#endif  // BRINDLE_CONFIG_RULE_SELECTOR_H_
