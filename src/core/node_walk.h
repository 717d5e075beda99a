// Walks over a node's relatives (children, field children, siblings,
// ancestors), each with a single tree cursor and without collecting the nodes:
// every node reached is handed to a visitor, so a caller that builds its own
// output (a JavaScript array, a vector) allocates nothing else. The cursor
// itself is the walk's only allocation.
//
// A visitor is called as `visit(TSNode)` and returns true to go on, false to
// stop; every walk returns false when its visitor stopped it, true otherwise.
// Nodes are tree-sitter's visible nodes, as a tree cursor yields them: hidden
// grammar nodes are passed over, their visible children taken in their place.
//
// Siblings and ancestors are found by descending from the tree's root to the
// node by identity, not by position, so nodes of zero width (tokens the parser
// inserted without text) are placed like any other. tree-sitter's own
// previous-sibling moves are avoided: they are linear per step, and the cursor
// form misreads child indexes that are multiples of 256 as the end.
//
// Thread-safety: reads the immutable tree only.
#ifndef BRINDLE_CORE_NODE_WALK_H_
#define BRINDLE_CORE_NODE_WALK_H_

#include <tree_sitter/api.h>

#include <cstdint>

#include "core/ts_handles.h"

namespace brindle {

// Moves `cursor`, which must stand on the root of `target`'s tree, onto
// `target`. Returns false (cursor anywhere) when the node is not in that tree.
//
// A depth-first search pruned to the nodes whose span covers the target's:
// every ancestor covers it, and children come in order of their start, so the
// search stops at the first child that starts after the target. Only several
// zero-width nodes at one offset make it look at more than one path; it then
// backs out of a wrong branch through the cursor, without recursion.
//
// Each descent skips the children that end before the target starts (they
// cannot cover it) with tree-sitter's jump to a byte, which passes over
// whole hidden subtrees: long lists are balanced trees of hidden nodes, so a
// descent into one costs about the logarithm of its length, not its length.
inline bool locate_node(TreeCursor& cursor, TSNode target) {
  if (cursor.node().id == target.id) return true;
  const uint32_t start = ts_node_start_byte(target);
  const uint32_t end = ts_node_end_byte(target);
  // A child ending at `start` may still hold a zero-width target, so the
  // jump goes to the first child that ends after start - 1.
  auto descend = [&] {
    return start == 0 ? cursor.goto_first_child()
                      : ts_tree_cursor_goto_first_child_for_byte(cursor.get(), start - 1) >= 0;
  };
  if (!descend()) return false;
  for (;;) {
    TSNode current = cursor.node();
    if (current.id == target.id) return true;
    uint32_t current_start = ts_node_start_byte(current);
    if (current_start <= start && end <= ts_node_end_byte(current) && descend()) continue;
    // The next candidate: a later sibling, else a later sibling of an
    // ancestor. At the cursor's root both moves fail.
    for (;;) {
      if (current_start <= start && cursor.goto_next_sibling()) break;
      if (!cursor.goto_parent()) return false;
      current_start = ts_node_start_byte(cursor.node());
    }
  }
}

// All children of `node`, named and anonymous, in document order.
template <typename Visit>
bool walk_children(TSNode node, Visit&& visit) {
  TreeCursor cursor(node);
  if (!cursor.goto_first_child()) return true;
  do {
    if (!visit(cursor.node())) return false;
  } while (cursor.goto_next_sibling());
  return true;
}

// The children of `node` stored under `field_id`, in document order. Field
// id 0 (no field) gives none.
template <typename Visit>
bool walk_field_children(TSNode node, TSFieldId field_id, Visit&& visit) {
  if (field_id == 0) return true;
  TreeCursor cursor(node);
  if (!cursor.goto_first_child()) return true;
  do {
    if (cursor.field_id() == field_id && !visit(cursor.node())) return false;
  } while (cursor.goto_next_sibling());
  return true;
}

// The siblings after `node`, nearest first. None for the root.
template <typename Visit>
bool walk_following_siblings(TSNode node, Visit&& visit) {
  TreeCursor cursor(ts_tree_root_node(node.tree));
  if (!locate_node(cursor, node)) return true;
  while (cursor.goto_next_sibling()) {
    if (!visit(cursor.node())) return false;
  }
  return true;
}

// The siblings before `node` in document order (farthest first), each with
// its distance from `node` minus one: `visit(TSNode, uint32_t k)`, where k = 0
// is the sibling just before `node`. None for the root.
template <typename Visit>
bool walk_preceding_siblings_in_order(TSNode node, Visit&& visit) {
  TreeCursor cursor(ts_tree_root_node(node.tree));
  if (!locate_node(cursor, node) || !cursor.goto_parent()) return true;
  // Count first, then yield: nearest-first callers fill their output from
  // the back without holding the nodes anywhere else.
  uint32_t count = 0;
  cursor.goto_first_child();
  while (cursor.node().id != node.id && cursor.goto_next_sibling()) ++count;
  cursor.goto_parent();
  cursor.goto_first_child();
  for (uint32_t i = 0; i < count; ++i) {
    if (!visit(cursor.node(), count - 1 - i)) return false;
    cursor.goto_next_sibling();
  }
  return true;
}

// The ancestors of `node`, parent first, the tree's root last. None for the
// root.
template <typename Visit>
bool walk_ancestors(TSNode node, Visit&& visit) {
  TreeCursor cursor(ts_tree_root_node(node.tree));
  if (!locate_node(cursor, node)) return true;
  while (cursor.goto_parent()) {
    if (!visit(cursor.node())) return false;
  }
  return true;
}

}  // namespace brindle

#endif  // BRINDLE_CORE_NODE_WALK_H_
