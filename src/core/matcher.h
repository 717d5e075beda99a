// The structural matcher: whether a CompiledPattern matches one node, binding
// the pattern's meta-variables while it compares.
//
// Element trees are compared with the node's subtree child list by child
// list, in one forward pass per list with one node of look-ahead and no
// backtracking: an ellipsis stops at the first sibling that matches the
// element after it. The StrictnessLevel decides which nodes on either side
// may be passed over.
//
// Candidate children are read through one tree cursor per match (taken from
// a per-thread cache, so a test allocates nothing until it binds).
// Recursion follows the pattern's nesting, which compilation bounds
// (kMaxPatternDepth).
//
// Thread-safety: reads the pattern and documents only; any number of
// matches of one pattern may run at once with their own environments.
#ifndef BRINDLE_CORE_MATCHER_H_
#define BRINDLE_CORE_MATCHER_H_

#include <optional>
#include <vector>

#include "core/capture_env.h"
#include "core/document.h"
#include "core/pattern.h"

namespace brindle {

// Verdict of testing one element against one node.
enum class MatchVerdict : uint8_t {
  kMatched = 0,      // both used up
  kSkipBoth = 1,     // both passed over
  kSkipElement = 2,  // the element is passed over, the node tried against the next
  kSkipNode = 3,     // the node is passed over, the element tried against the next
  kNoMatch = 4,      // the list does not match
};

// A fresh environment: the node and its bindings, or nullopt.
std::optional<MatchedNode> match_pattern(const CompiledPattern& pattern, SyntaxNode node);

// Matches within the caller's bindings. On success the bindings made are
// committed to `env` (or `view`) and the node is returned; on failure the
// caller's state is exactly as it was.
std::optional<SyntaxNode> match_pattern_with_env(const CompiledPattern& pattern, SyntaxNode node, CaptureEnv& env);
std::optional<SyntaxNode> match_pattern_with_env(const CompiledPattern& pattern, SyntaxNode node, CaptureView& view);

// Matches into `scratch`, which the caller cleared and discards on failure:
// no copy is made, and its capacity is reused from one test to the next.
bool match_pattern_into(const CompiledPattern& pattern, SyntaxNode node, CaptureEnv& scratch);

// One element against one node at `level` (the pattern's own level is not
// consulted). Bindings go to `view` and are not undone when the test fails.
MatchVerdict match_element(const PatternElement& element, SyntaxNode node, CaptureView& view, StrictnessLevel level);

// Whether one of the candidates left over at the end of a child list may not
// remain unmatched at `level`.
bool has_unskippable_rest(const std::vector<SyntaxNode>& rest, StrictnessLevel level);

// Whether the kind name contains "comment".
bool is_comment_node(SyntaxNode node);

}  // namespace brindle

#endif  // BRINDLE_CORE_MATCHER_H_
