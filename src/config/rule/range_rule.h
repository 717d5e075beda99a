// Range rules: a node whose source span is exactly the one given, as
// zero-based rows and columns in UTF-16 code units.
#ifndef BRINDLE_CONFIG_RULE_RANGE_RULE_H_
#define BRINDLE_CONFIG_RULE_RANGE_RULE_H_

#include <cstdint>
#include <optional>

#include "base/error.h"
#include "config/rule/range.h"
#include "core/document.h"

namespace brindle {

// Kinds of RangeBoundsError.
enum class RangeBoundsErrorKind : int {
  kInvalidRange = 1,  // "The start position must be before the end position."
};

struct RangeRule {
  uint64_t start_line = 0;
  uint64_t start_column = 0;
  uint64_t end_line = 0;
  uint64_t end_column = 0;
};

// The rule of a read range. Error: RangeBoundsError InvalidRange when the
// end lies before the start (equal positions are accepted).
Result<RangeRule> make_range_rule(const SerializableRange& range);

// The node when its start and end rows and columns are exactly the rule's.
std::optional<SyntaxNode> match_range(const RangeRule& rule, SyntaxNode node);

}  // namespace brindle

#endif  // BRINDLE_CONFIG_RULE_RANGE_RULE_H_
