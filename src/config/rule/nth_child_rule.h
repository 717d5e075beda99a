// nthChild rules: a node's 1-based position among its parent's named
// children, as a number or an An+B formula in the manner of CSS, optionally
// counting only the siblings that match a rule (`ofRule`) and optionally
// counting from the end (`reverse`).
//
// An NthChildRule is immutable after compilation and may be evaluated from
// several threads at once.
#ifndef BRINDLE_CONFIG_RULE_NTH_CHILD_RULE_H_
#define BRINDLE_CONFIG_RULE_NTH_CHILD_RULE_H_

#include <cstdint>
#include <memory>
#include <optional>

#include "base/error.h"
#include "config/rule/nth_child.h"
#include "core/capture_env.h"
#include "core/document.h"

namespace brindle {

class CompiledRule;

// Kinds of NthChildSyntaxError, in this order.
enum class NthChildSyntaxErrorKind : int {
  kIllegalCharacter = 1,  // "Illegal character {} encountered"
  kInvalidSyntax = 2,     // "Invalid syntax"
  kInvalidRule = 3,       // "Invalid ofRule", caused by the ofRule's RuleObjectError
};

// A 1-based position p fits when step * n + offset = p for some whole n >= 0
// (with step 0: p = offset).
struct NthChildPosition {
  int32_t step = 0;
  int32_t offset = 0;
};

struct NthChildRule {
  NthChildPosition position;
  std::unique_ptr<CompiledRule> of_rule;  // nullptr: every named sibling counts
  bool reverse = false;

  NthChildRule();
  NthChildRule(NthChildPosition position, std::unique_ptr<CompiledRule> of_rule, bool reverse);
  ~NthChildRule();
  NthChildRule(NthChildRule&&) noexcept;
  NthChildRule& operator=(NthChildRule&&) noexcept;
};

// A number n is step 0, offset n taken as a signed 32-bit value (so 0 and
// every number from 2^31 up fit no position). A text is read as An+B, white
// space (Unicode White_Space) skipped anywhere, the letter n in either case.
// A coefficient or offset beyond the 32-bit range saturates at the nearest
// 32-bit value. Error: NthChildSyntaxError IllegalCharacter (the character)
// or InvalidSyntax.
Result<NthChildPosition> parse_nth_position(const NthChildSimple& simple);

// Whether the candidate at 0-based `index` fits. Exact for every input.
bool nth_position_matches(NthChildPosition position, uint64_t index);

// "Invalid ofRule" over the ofRule's error.
Error nth_child_invalid_rule(Error rule_error);

// The tested node when it stands at a fitting place among the candidates:
// its parent's named children, or those at which of_rule matches (tried
// with `env` itself, so their bindings stay, also when nthChild fails).
// Nothing for the root.
std::optional<SyntaxNode> match_nth_child(const NthChildRule& rule, SyntaxNode node, CaptureView& env);

}  // namespace brindle

#endif  // BRINDLE_CONFIG_RULE_NTH_CHILD_RULE_H_
