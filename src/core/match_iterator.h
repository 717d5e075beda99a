// SubtreeWalk and MatchIterator: a pre-order walk over a subtree, the start
// node first, and the matches found on it.
//
// The walk uses one tree cursor and never leaves the subtree. The cursor
// moves past a node before the node is tested, so nodes inside a match are
// visited too: nested matches are all given out, the outer one first.
//
// A MatchIterator tests a node only when its kind passes the optional
// KindSet (one bit test). Each test starts from an empty environment; a
// reused scratch environment keeps failed tests free of allocation.
//
// Matchers plug in through `match_into(matcher, node, scratch)`, found by
// argument-dependent lookup: it returns whether the node matches and leaves
// the bindings in `scratch`, which is cleared before every test. A matcher
// whose match can be another node than the tested one (a rule made of one
// relation gives the related node) returns that node as an optional
// SyntaxNode instead of a bool. Overloads
// for CompiledPattern and KindPredicate are here; rule matchers add theirs
// beside their own type.
//
// A matcher that gives up on a node (core/match_refusal.h) ends the walk:
// next() gives nothing from then on and the caller reports the refusal.
//
// REQUIRES: the document and the matcher outlive the walk. One iterator
// belongs to one thread.
#ifndef BRINDLE_CORE_MATCH_ITERATOR_H_
#define BRINDLE_CORE_MATCH_ITERATOR_H_

#include <tree_sitter/api.h>

#include <optional>
#include <type_traits>

#include "core/capture_env.h"
#include "core/document.h"
#include "core/kind_set.h"
#include "core/match_refusal.h"
#include "core/matcher.h"
#include "core/node_walk.h"
#include "core/pattern.h"
#include "core/predicates.h"

namespace brindle {

class SubtreeWalk {
 public:
  explicit SubtreeWalk(SyntaxNode start)
      : doc_(start.doc()),
        cursor_(ts_tree_cursor_new(start.raw())),
        from_root_(start.raw().id == ts_tree_root_node(start.raw().tree).id) {}
  ~SubtreeWalk() { ts_tree_cursor_delete(&cursor_); }
  SubtreeWalk(const SubtreeWalk&) = delete;
  SubtreeWalk& operator=(const SubtreeWalk&) = delete;

  // The next node in pre-order, or nullopt when the walk is over.
  std::optional<SyntaxNode> next() {
    TSNode node;
    if (!next_raw(&node)) return std::nullopt;
    return SyntaxNode(doc_, node);
  }

  // The same without building a SyntaxNode; `*node` is set when true.
  bool next_raw(TSNode* node) {
    // The cursor moves on only now, so that it stands on the node last
    // handed out until the next call.
    if (started_ && active_) advance();
    started_ = true;
    if (!active_) return false;
    *node = ts_tree_cursor_current_node(&cursor_);
    return true;
  }

  // A cursor on the node last handed out with its path from the tree's
  // root (for LendLocatedCursor), or null when the walk began below the
  // root or is over.
  const TSTreeCursor* located() const { return from_root_ && started_ && active_ ? &cursor_ : nullptr; }

  const SyntaxDocument* doc() const { return doc_; }

 private:
  void advance() {
    if (ts_tree_cursor_goto_first_child(&cursor_)) return;
    // The cursor's root is the start node: it has no sibling and no parent
    // to go to, which ends the walk there.
    while (!ts_tree_cursor_goto_next_sibling(&cursor_)) {
      if (!ts_tree_cursor_goto_parent(&cursor_)) {
        active_ = false;
        return;
      }
    }
  }

  const SyntaxDocument* doc_;
  TSTreeCursor cursor_;
  bool from_root_;
  bool started_ = false;
  bool active_ = true;
};

inline bool match_into(const CompiledPattern& pattern, SyntaxNode node, CaptureEnv& scratch) {
  return match_pattern_into(pattern, node, scratch);
}
inline bool match_into(const KindPredicate& predicate, SyntaxNode node, CaptureEnv&) { return predicate.matches(node); }

template <typename Matcher>
class MatchIterator {
 public:
  // `kinds` may be null (every kind is tested); it is borrowed.
  MatchIterator(SyntaxNode start, const Matcher& matcher, const KindSet* kinds)
      : walk_(start), matcher_(matcher), kinds_(kinds) {
    clear_match_refusal();
  }

  // The next match, or nullopt when the walk is over.
  std::optional<MatchedNode> next() {
    TSNode raw;
    while (walk_.next_raw(&raw)) {
      if (kinds_ != nullptr && !kinds_->contains(ts_node_symbol(raw))) continue;
      SyntaxNode node(walk_.doc(), raw);
      scratch_.clear();
      // Relations of the rule find the tested node where the walk stands,
      // and step back in wide nodes from checkpoints that last the search.
      LendLocatedCursor lend(walk_.located());
      UseSiblingCheckpoints use(&checkpoints_);
      auto found = match_into(matcher_, node, scratch_);
      if (match_refused()) return std::nullopt;
      if constexpr (std::is_same_v<decltype(found), bool>) {
        if (found) return MatchedNode{node, scratch_};
      } else if (found) {
        return MatchedNode{*found, scratch_};
      }
    }
    return std::nullopt;
  }

 private:
  SubtreeWalk walk_;
  SiblingCheckpoints checkpoints_;
  const Matcher& matcher_;
  const KindSet* kinds_;
  CaptureEnv scratch_;
};

// The steps by the names the callers use.
inline std::optional<MatchedNode> next_pattern_match(MatchIterator<CompiledPattern>& it) { return it.next(); }
inline std::optional<MatchedNode> next_kind_match(MatchIterator<KindPredicate>& it) { return it.next(); }

}  // namespace brindle

#endif  // BRINDLE_CORE_MATCH_ITERATOR_H_
