// Walks over a node's relatives (children, field children, siblings,
// ancestors), each with a single pooled tree cursor and without collecting
// the nodes: every node reached is handed to a visitor, so a caller that
// builds its own output (a JavaScript array, a vector) allocates nothing
// else once the thread's cursor pool is warm.
//
// A visitor is called as `visit(TSNode)` and returns true to go on, false to
// stop; every walk returns false when its visitor stopped it, true otherwise.
// Nodes are tree-sitter's visible nodes, as a tree cursor yields them: hidden
// grammar nodes are passed over, their visible children taken in their place.
//
// Parents, siblings and ancestors are found by descending from the tree's
// root to the node by identity, not by position, so nodes of zero width
// (tokens the parser inserted without text) are placed like any other, and so
// are nodes under nested error nodes. tree-sitter's own parent and sibling
// steps are avoided: they go by position, and several zero-width tokens at
// one offset, or error nodes whose hidden wrappers end later than anything
// visible inside them, send them to the wrong node or to none. Its previous-
// sibling moves are also linear per step, and the cursor form misreads child
// indexes that are multiples of 256 as the end.
//
// Thread-safety: reads the immutable tree only; the cursor pool is per thread.
#ifndef BRINDLE_CORE_NODE_WALK_H_
#define BRINDLE_CORE_NODE_WALK_H_

#include <tree_sitter/api.h>

#include <cstdint>

#include "core/cursor_pool.h"
#include "core/ts_handles.h"

namespace brindle {

// Moves `cursor` from its node to the first child that ends after `byte`.
// Returns false (cursor unmoved) when no child does.
//
// tree-sitter's jump to a byte passes over whole hidden subtrees, so long
// lists (balanced trees of hidden nodes) cost about the logarithm of their
// length. The jump can answer "none" wrongly: it enters the first hidden
// child that ends after the byte and gives up when nothing visible in there
// does, although a later child would (error recovery wraps tokens in hidden
// nodes that way, with an invisible token last). It never lands on a wrong
// child, so only its "none" is checked: by jumps to earlier bytes, in
// windows growing fourfold, the last one the first child. A jump that lands
// lands before the child sought (every child before it ends earlier still),
// and the walk forward from there finds that child.
inline bool goto_first_child_ending_after(TreeCursor& cursor, uint32_t byte) {
  if (ts_tree_cursor_goto_first_child_for_byte(cursor.get(), byte) >= 0) return true;
  if (ts_node_child_count(cursor.node()) == 0) return false;
  for (uint64_t back = 2;; back *= 4) {
    const bool from_first = back > byte;
    const bool moved =
        from_first ? cursor.goto_first_child()
                   : ts_tree_cursor_goto_first_child_for_byte(cursor.get(), byte - static_cast<uint32_t>(back)) >= 0;
    if (!moved) {
      if (from_first) return false;
      continue;
    }
    do {
      if (ts_node_end_byte(cursor.node()) > byte) return true;
    } while (cursor.goto_next_sibling());
    cursor.goto_parent();
    return false;
  }
}

// Moves `cursor` from its node onto `target`, a descendant of it (or the
// node itself). Returns false (cursor anywhere) when `target` is not below
// the cursor's node.
//
// A depth-first search pruned to the nodes whose span covers the target's:
// every ancestor covers it, and children come in order of their start, so the
// search stops at the first child that starts after the target. Only several
// zero-width nodes at one offset make it look at more than one path; it then
// backs out of a wrong branch through the cursor, without recursion. Each
// descent skips the children that end before the target does (they cannot
// cover it) with the jump above, to the first child that ends at the
// target's end or later. That goal lies inside the target unless the target
// has zero width, so the jump gives up wrongly only for zero-width targets.
inline bool locate_node(TreeCursor& cursor, TSNode target) {
  if (cursor.node().id == target.id) return true;
  const uint32_t start = ts_node_start_byte(target);
  const uint32_t end = ts_node_end_byte(target);
  auto descend = [&] { return end == 0 ? cursor.goto_first_child() : goto_first_child_ending_after(cursor, end - 1); };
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

// Moves a cursor that stands on the root of `node`'s tree onto the parent of
// `node`. False for the root itself.
inline bool locate_parent(TreeCursor& cursor, TSNode node) { return locate_node(cursor, node) && cursor.goto_parent(); }

// With `cursor` on the parent of `node`: the nearest sibling before `node`
// that `accept(TSNode)` takes, or a null node; the cursor is back on the
// parent either way.
//
// The siblings are read forward from a jump into a window before the
// earliest sibling read so far, so reading k siblings costs about k steps
// and a few jumps, whatever the node's place in a long list: windows grow
// fourfold, and the last one starts at the first child.
template <typename Accept>
TSNode nearest_preceding_sibling(TreeCursor& cursor, TSNode node, Accept&& accept) {
  TSNode earliest = node;
  for (uint64_t window = 2;; window *= 4) {
    const uint32_t start = ts_node_start_byte(earliest);
    const bool from_first = window >= start;
    const bool moved = from_first ? cursor.goto_first_child()
                                  : goto_first_child_ending_after(cursor, start - static_cast<uint32_t>(window));
    if (!moved) return TSNode{};
    // The jump lands on the first child that ends after the window's start,
    // and `earliest` is such a child: everything from here up to it is new.
    const TSNode landed = cursor.node();
    TSNode found{};
    while (cursor.node().id != earliest.id) {
      if (accept(cursor.node())) found = cursor.node();
      if (!cursor.goto_next_sibling()) break;
    }
    cursor.goto_parent();
    if (found.id != nullptr || from_first) return found;
    earliest = landed;
  }
}

// All children of `node`, named and anonymous, in document order.
template <typename Visit>
bool walk_children(TSNode node, Visit&& visit) {
  PooledCursor pooled(node);
  TreeCursor& cursor = pooled.cursor();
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
  PooledCursor pooled(node);
  TreeCursor& cursor = pooled.cursor();
  if (!cursor.goto_first_child()) return true;
  do {
    if (cursor.field_id() == field_id && !visit(cursor.node())) return false;
  } while (cursor.goto_next_sibling());
  return true;
}

// The siblings after `node`, nearest first. None for the root.
template <typename Visit>
bool walk_following_siblings(TSNode node, Visit&& visit) {
  PooledCursor pooled(ts_tree_root_node(node.tree));
  TreeCursor& cursor = pooled.cursor();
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
  PooledCursor pooled(ts_tree_root_node(node.tree));
  TreeCursor& cursor = pooled.cursor();
  if (!locate_parent(cursor, node)) return true;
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
  PooledCursor pooled(ts_tree_root_node(node.tree));
  TreeCursor& cursor = pooled.cursor();
  if (!locate_node(cursor, node)) return true;
  while (cursor.goto_parent()) {
    if (!visit(cursor.node())) return false;
  }
  return true;
}

}  // namespace brindle

#endif  // BRINDLE_CORE_NODE_WALK_H_
