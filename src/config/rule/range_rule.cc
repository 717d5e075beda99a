/*
 * Checks the order of a range once, when the rule is made, so that matching a node needs only
 * equality tests on its two end points.
 */
#include "config/rule/range_rule.h"

namespace brindle {

Result<RangeRule> make_range_rule(const SerializableRange& range) {
  const SerializablePosition& s = range.start;
  const SerializablePosition& e = range.end;
  // Columns count only on a shared line: 2:9 to 3:0 passes, 2:9 to 2:8 fails.
  if (e.line < s.line || (e.line == s.line && e.column < s.column)) {
    return Error("The start position must be before the end position.",
                 static_cast<int>(RangeBoundsErrorKind::kInvalidRange))
        .with_debug("InvalidRange");
  }
  return RangeRule{s.line, s.column, e.line, e.column};
}

std::optional<SyntaxNode> match_range(const RangeRule& rule, SyntaxNode node) {
  Position start = node.start_position();
  Position end = node.end_position();
  if (start.row == rule.start_line && start.column == rule.start_column && end.row == rule.end_line &&
      end.column == rule.end_column) {
    return node;
  }
  return std::nullopt;
}

}  // namespace brindle
