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
// Descending from the root costs, at each level, the node's place among its
// siblings when they are flat (error recovery leaves millions of tokens
// under one error node in a large file with one stray character). So a
// search that walks the whole tree lends its cursor, which stands on the
// node it tests, to the locating below (LendLocatedCursor), and backward
// steps use tree-sitter's own step where a trusted forward step confirms it.
//
// Thread-safety: reads the immutable tree only; the cursor pool and the lent
// cursor are per thread.
#ifndef BRINDLE_CORE_NODE_WALK_H_
#define BRINDLE_CORE_NODE_WALK_H_

#include <tree_sitter/api.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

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

namespace node_walk_detail {
inline thread_local const TSTreeCursor* tl_lent = nullptr;
}  // namespace node_walk_detail

// While it lives, `cursor` (standing on a node, with its path from its
// tree's root, or null for none) is where locating that node from the root
// begins and ends: the path is copied, not searched. Lent cursors nest.
class LendLocatedCursor {
 public:
  explicit LendLocatedCursor(const TSTreeCursor* cursor) : saved_(node_walk_detail::tl_lent) {
    node_walk_detail::tl_lent = cursor;
  }
  ~LendLocatedCursor() { node_walk_detail::tl_lent = saved_; }
  LendLocatedCursor(const LendLocatedCursor&) = delete;
  LendLocatedCursor& operator=(const LendLocatedCursor&) = delete;

 private:
  const TSTreeCursor* saved_;
};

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
  const TSNode from = cursor.node();
  if (from.id == target.id) return true;
  if (const TSTreeCursor* lent = node_walk_detail::tl_lent) {
    const TSNode at = ts_tree_cursor_current_node(lent);
    if (at.id == target.id && at.tree == target.tree && from.id == ts_tree_root_node(target.tree).id &&
        ts_tree_cursor_current_depth(cursor.get()) == 0) {
      cursor.reset_to(lent);
      return true;
    }
  }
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

// Moves `cursor`, which stands on a node with its path from the root, to
// the node's previous sibling: true when moved, false when the node is its
// parent's first child (or the root), nullopt (cursor unmoved) when
// tree-sitter's step cannot be trusted here. Its step goes wrong at child
// indexes that are multiples of 256 (it takes them for the first child),
// so every step is confirmed by a forward step back onto the node, same
// identity and same start, on `scratch`. The step costs the node's place
// among its siblings only when the text before it spans lines.
inline std::optional<bool> step_to_previous_sibling(TreeCursor& cursor, TreeCursor& scratch) {
  const TSNode from = cursor.node();
  scratch.reset_to(cursor);
  if (!ts_tree_cursor_goto_previous_sibling(scratch.get())) {
    // Right only when the node comes first among its parent's children.
    scratch.reset_to(cursor);
    if (!scratch.goto_parent()) return false;
    scratch.goto_first_child();
    if (scratch.node().id == from.id) return false;
    return std::nullopt;
  }
  if (!scratch.goto_next_sibling() || scratch.node().id != from.id ||
      ts_node_start_byte(scratch.node()) != ts_node_start_byte(from)) {
    return std::nullopt;
  }
  // Confirmed: the same step again, from the same state.
  ts_tree_cursor_goto_previous_sibling(cursor.get());
  return true;
}

// Moves `cursor` from its node to the node's previous sibling by reading
// forward from jumps into windows before the node (as PrecedingSiblings
// does), the cursor one step behind the read: for the steps that
// step_to_previous_sibling cannot confirm. False (cursor on the node's
// parent, or on the root) when the node has none.
inline bool step_back_by_windows(TreeCursor& cursor, TreeCursor& scratch) {
  const TSNode from = cursor.node();
  const uint32_t start = ts_node_start_byte(from);
  if (!cursor.goto_parent()) return false;
  for (uint64_t window = 2;; window *= 4) {
    const bool from_first = window >= start;
    scratch.reset_to(cursor);
    const bool moved = from_first ? scratch.goto_first_child()
                                  : goto_first_child_ending_after(scratch, start - static_cast<uint32_t>(window));
    if (!moved) return false;
    if (scratch.node().id == from.id) {
      if (from_first) return false;
      continue;
    }
    do {
      cursor.reset_to(scratch);
      if (!scratch.goto_next_sibling()) return false;
    } while (scratch.node().id != from.id);
    return true;
  }
}

// Cursors on every 256th child of one wide parent, each with its path from
// the root, from one forward read: where tree-sitter's backward step cannot
// be trusted (at child indexes that are multiples of 256), the sibling
// before is read forward from the nearest checkpoint instead of from the
// parent's first child, which in a flat node of millions of children is the
// difference between a few hundred steps and millions. Built for one parent
// at a time, for the life of its owner (a search, or the steps from
// JavaScript on one document), which must not outlive the tree.
class SiblingCheckpoints {
 public:
  static constexpr uint32_t kEvery = 256;
  // Parents with fewer children are read from their first child.
  static constexpr uint32_t kWide = 4 * kEvery;

  // Moves `cursor` (on a node, with its path from the root) to the node's
  // previous sibling: false when the node is its parent's first child or
  // the root, nullopt (cursor unmoved) when the parent is not wide.
  std::optional<bool> step_back(TreeCursor& cursor, TreeCursor& scratch) {
    const TSNode from = cursor.node();
    scratch.reset_to(cursor);
    if (!scratch.goto_parent()) return false;
    const TSNode parent = scratch.node();
    if (parent.id != parent_.id || parent.tree != parent_.tree) {
      if (ts_node_child_count(parent) < kWide) return std::nullopt;
      start_reading(scratch);
    }
    // The last checkpoint that starts before the node, which comes before
    // it; with none, the first child (zero-width nodes share a start).
    const uint32_t start = ts_node_start_byte(from);
    read_past(start);
    if (cursors_.empty()) return std::nullopt;
    const size_t k = static_cast<size_t>(std::lower_bound(starts_.begin(), starts_.end(), start) - starts_.begin());
    scratch.reset_to(*cursors_[k > 0 ? k - 1 : 0]);
    if (scratch.node().id == from.id) return false;
    TreeCursor& behind = own(behind_);
    do {
      behind.reset_to(scratch);
      if (!scratch.goto_next_sibling()) return std::nullopt;
    } while (scratch.node().id != from.id);
    cursor.reset_to(behind);
    return true;
  }

 private:
  void start_reading(const TreeCursor& parent) {
    parent_ = parent.node();
    starts_.clear();
    cursors_.clear();
    read_ = 0;
    done_ = false;
    own(reader_).reset_to(parent);
  }
  // Reads on until a child starts after `byte` (so every checkpoint before
  // a node that starts there is known) or the children end; the reading
  // goes only as far as the steps asked for need.
  void read_past(uint32_t byte) {
    TreeCursor& reader = own(reader_);
    while (!done_ && (read_ == 0 || ts_node_start_byte(reader.node()) <= byte)) {
      if (!(read_ == 0 ? reader.goto_first_child() : reader.goto_next_sibling())) {
        done_ = true;
        break;
      }
      if (read_++ % kEvery == 0) {
        starts_.push_back(ts_node_start_byte(reader.node()));
        cursors_.push_back(std::make_unique<TreeCursor>(reader.node()));
        cursors_.back()->reset_to(reader);
      }
    }
  }
  TreeCursor& own(std::unique_ptr<TreeCursor>& slot) {
    if (!slot) slot = std::make_unique<TreeCursor>(parent_);
    return *slot;
  }

  TSNode parent_{};
  std::vector<uint32_t> starts_;                       // of the checkpoints' nodes
  std::vector<std::unique_ptr<TreeCursor>> cursors_;  // on children 0, 256, 512, ...
  std::unique_ptr<TreeCursor> reader_;                // on the last child read
  std::unique_ptr<TreeCursor> behind_;
  uint32_t read_ = 0;
  bool done_ = false;
};

namespace node_walk_detail {
inline thread_local SiblingCheckpoints* tl_checkpoints = nullptr;
}  // namespace node_walk_detail

// While it lives, backward steps on this thread use `checkpoints` (which
// must not outlive the trees stepped in). Nests.
class UseSiblingCheckpoints {
 public:
  explicit UseSiblingCheckpoints(SiblingCheckpoints* checkpoints) : saved_(node_walk_detail::tl_checkpoints) {
    node_walk_detail::tl_checkpoints = checkpoints;
  }
  ~UseSiblingCheckpoints() { node_walk_detail::tl_checkpoints = saved_; }
  UseSiblingCheckpoints(const UseSiblingCheckpoints&) = delete;
  UseSiblingCheckpoints& operator=(const UseSiblingCheckpoints&) = delete;

 private:
  SiblingCheckpoints* saved_;
};

// A backward step from `cursor`'s node by tree-sitter's confirmed step, else
// by the checkpoints in use: as step_to_previous_sibling, nullopt (cursor
// unmoved) when neither can take it.
inline std::optional<bool> step_back_in_place(TreeCursor& cursor, TreeCursor& scratch) {
  if (std::optional<bool> moved = step_to_previous_sibling(cursor, scratch)) return moved;
  if (SiblingCheckpoints* checkpoints = node_walk_detail::tl_checkpoints) return checkpoints->step_back(cursor, scratch);
  return std::nullopt;
}

// Moves `cursor` from its node to the previous sibling, false when there is
// none: step_back_in_place, else windows.
inline bool step_back(TreeCursor& cursor, TreeCursor& scratch) {
  if (std::optional<bool> moved = step_back_in_place(cursor, scratch)) return *moved;
  return step_back_by_windows(cursor, scratch);
}

// The siblings before a node, nearest first, named and anonymous.
//
// Steps back with step_to_previous_sibling while it can be trusted; after
// that, reads forward in windows before the earliest sibling found so far:
// each refill jumps (goto_first_child_ending_after, which passes over
// whole hidden subtrees of long lists) to the first child that ends inside
// a window before it, and reads forward from there. Windows grow fourfold,
// the last one starting at the first child, so reading k siblings costs
// about k steps and a few jumps, whatever the node's place in a long list.
class PrecedingSiblings {
 public:
  // From `node`, located from the root.
  explicit PrecedingSiblings(TSNode node)
      : pooled_(ts_tree_root_node(node.tree)),
        scratch_(ts_tree_root_node(node.tree)),
        cursor_(pooled_.cursor()),
        batch_(pooled_.nodes()),
        earliest_(node) {
    stepping_ = ok_ = locate_node(cursor_, node);
  }
  // With `parent` on the parent of `node`, by windows only; `parent` is
  // back there after every call.
  PrecedingSiblings(TreeCursor& parent, TSNode node)
      : pooled_(node), scratch_(node), cursor_(parent), batch_(pooled_.nodes()), earliest_(node), ok_(true) {}
  PrecedingSiblings(const PrecedingSiblings&) = delete;
  PrecedingSiblings& operator=(const PrecedingSiblings&) = delete;

  // The next sibling, nearer ones first; false when none is left.
  bool next(TSNode* out) {
    if (stepping_) {
      if (std::optional<bool> moved = step_back_in_place(cursor_, scratch_.cursor())) {
        stepping_ = ok_ = *moved;
        if (!*moved) return false;
        earliest_ = *out = cursor_.node();
        return true;
      }
      // From here on windows, read from the parent.
      stepping_ = false;
      earliest_ = cursor_.node();
      if (!cursor_.goto_parent()) return ok_ = false;
    }
    if (batch_.empty() && !refill()) return false;
    *out = batch_.back();
    batch_.pop_back();
    return true;
  }

 private:
  bool refill() {
    if (!ok_) return false;
    const uint32_t start = ts_node_start_byte(earliest_);
    for (uint64_t window = 2;; window *= 4) {
      const bool from_first = window >= start;
      const bool moved = from_first ? cursor_.goto_first_child()
                                    : goto_first_child_ending_after(cursor_, start - static_cast<uint32_t>(window));
      if (!moved) return ok_ = false;
      // The jump lands on the first child that ends after the window's
      // start, and `earliest_` is such a child: every child from here up to
      // it lies in the window.
      while (cursor_.node().id != earliest_.id) {
        batch_.push_back(cursor_.node());
        if (!cursor_.goto_next_sibling()) break;
      }
      cursor_.goto_parent();
      if (!batch_.empty()) {
        earliest_ = batch_.front();
        return true;
      }
      if (from_first) return ok_ = false;
    }
  }

  PooledCursor pooled_;
  PooledCursor scratch_;
  TreeCursor& cursor_;          // on the earliest sibling while stepping, then on the parent
  std::vector<TSNode>& batch_;  // document order; read from the back
  TSNode earliest_;
  bool stepping_ = false;
  bool ok_ = false;
};

// With `cursor` on the parent of `node`: the nearest sibling before `node`
// that `accept(TSNode)` takes, or a null node; the cursor is back on the
// parent either way.
template <typename Accept>
TSNode nearest_preceding_sibling(TreeCursor& cursor, TSNode node, Accept&& accept) {
  PrecedingSiblings siblings(cursor, node);
  TSNode n;
  while (siblings.next(&n)) {
    if (accept(n)) return n;
  }
  return TSNode{};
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
