/*
 * Compares an element tree with a syntax subtree, binding captures on the way. The matching entry
 * points borrow a tree cursor, build a StructuralMatch and call its element(), which dispatches to
 * meta(), leaf() or branch(); branch() steps into the children and runs children(), which calls
 * element() again for the nested pairs. A skip verdict tells that list walk which side to move on.
 * The cursor and the capture view are shared by the whole recursion, so a nested test has to leave
 * the cursor where it found it.
 */
#include "core/matcher.h"

#include <tree_sitter/api.h>

#include <cstring>
#include <vector>

namespace brindle {
namespace {

using Type = PatternElement::Type;

// The levels at which meta() and leaf() pass over a comment candidate with kSkipNode.
bool at_least_relaxed(StrictnessLevel level) {
  return level == StrictnessLevel::kRelaxed || level == StrictnessLevel::kSignature ||
         level == StrictnessLevel::kTemplate;
}

// A substring test, so kinds such as `line_comment` and `block_comment` count as well as
// `comment`.
bool comment_kind(TSNode node) {
  const char* type = ts_node_type(node);
  return type != nullptr && std::strstr(type, "comment") != nullptr;
}

// Whether a candidate may be left unmatched at the end of a child list.
bool may_remain(TSNode n, StrictnessLevel level) {
  switch (level) {
    case StrictnessLevel::kCst:
    case StrictnessLevel::kAst:
      return false;
    case StrictnessLevel::kSmart:
    case StrictnessLevel::kUnset:
      return true;
    case StrictnessLevel::kRelaxed:
    case StrictnessLevel::kSignature:
      // A left-over unnamed token such as `,` is accepted here, while a named node is accepted
      // only if it is a comment.
      return !ts_node_is_named(n) || comment_kind(n);
    case StrictnessLevel::kTemplate:
      return comment_kind(n);
  }
  return true;
}

std::u16string_view text_of(const SyntaxDocument* doc, TSNode node) {
  // Node offsets are in bytes and the source has two bytes per UTF-16 unit: bytes 6 to 10 are
  // units 3 to 5, a length of 2.
  uint32_t start = ts_node_start_byte(node) / 2;
  uint32_t end = ts_node_end_byte(node) / 2;
  // The comparison keeps the unsigned subtraction from wrapping; a zero-width node gives an empty
  // view.
  return std::u16string_view(doc->source()).substr(start, end > start ? end - start : 0);
}

// A tree cursor borrowed for one match. Cursors are cached per thread: a
// new cursor allocates, and a search tests many nodes. A nested borrow on
// the same thread (not done today) simply gets a cursor of its own.
class BorrowedCursor {
 public:
  explicit BorrowedCursor(TSNode node) {
    Cache& cache = cache_();
    if (!cache.in_use && cache.ready) {
      cache.in_use = true;
      cursor_ = &cache.cursor;
      // Resetting moves the cached cursor to the new node and reuses its storage, which is what
      // the cache is for.
      ts_tree_cursor_reset(cursor_, node);
    } else if (!cache.in_use) {
      cache.cursor = ts_tree_cursor_new(node);
      cache.ready = true;
      cache.in_use = true;
      cursor_ = &cache.cursor;
    } else {
      own_ = ts_tree_cursor_new(node);
      cursor_ = &own_;
      owned_ = true;
    }
  }
  ~BorrowedCursor() {
    if (owned_) {
      ts_tree_cursor_delete(&own_);
    } else {
      // The loan ends but the cursor stays allocated. It still stands in the last tree, so it must
      // be reset before it is read again, as the constructor does.
      cache_().in_use = false;
    }
  }
  // A copy would end the loan or delete `own_` twice, and its `cursor_` could point into the other
  // object.
  BorrowedCursor(const BorrowedCursor&) = delete;
  BorrowedCursor& operator=(const BorrowedCursor&) = delete;
  TSTreeCursor* get() { return cursor_; }

 private:
  struct Cache {
    TSTreeCursor cursor{};
    bool ready = false;
    bool in_use = false;
    ~Cache() {
      // Runs at thread exit; a thread that never borrowed has no cursor to delete.
      if (ready) ts_tree_cursor_delete(&cursor);
    }
  };
  static Cache& cache_() {
    thread_local Cache cache;
    return cache;
  }

  // Points at the thread's cached cursor, or at `own_` when `owned_` is set.
  TSTreeCursor* cursor_ = nullptr;
  TSTreeCursor own_{};
  bool owned_ = false;
};

// One match: the cursor walks the candidate's subtree; every nested list
// walk leaves it on the node it started from.
class StructuralMatch {
 public:
  StructuralMatch(const SyntaxDocument* doc, TSTreeCursor* cursor, CaptureView& view, StrictnessLevel level)
      : doc_(doc), cursor_(cursor), view_(view), level_(level) {}

  // The element against the cursor's current node.
  MatchVerdict element(const PatternElement& e) {
    TSNode node = ts_tree_cursor_current_node(cursor_);
    switch (e.type) {
      case Type::kMetaVar:
        return meta(e.meta, node);
      case Type::kLeaf:
        return leaf(e, node);
      case Type::kBranch:
        return branch(e, node);
    }
    return MatchVerdict::kNoMatch;
  }

 private:
  MatchVerdict meta(const MetaVarToken& m, TSNode node) {
    // Tested before the kind of variable, so at these levels a comment is never bound by this
    // function.
    if (at_least_relaxed(level_) && comment_kind(node)) return MatchVerdict::kSkipNode;
    switch (m.kind) {
      case MetaVarKind::kSingle:
        if (m.named_only && !ts_node_is_named(node)) return MatchVerdict::kNoMatch;
        // A refused binding fails the element even though the node itself was acceptable.
        return bind_single_capture(view_.mut(), m.name, SyntaxNode(doc_, node)) ? MatchVerdict::kMatched
                                                                                : MatchVerdict::kNoMatch;
      case MetaVarKind::kDiscard:
        if (m.named_only && !ts_node_is_named(node)) return MatchVerdict::kNoMatch;
        return MatchVerdict::kMatched;
      case MetaVarKind::kEllipsis:
        return MatchVerdict::kMatched;
      // children() collects the node list for an ellipsis that starts a round of its loop. This
      // case is for one tested against a single node: as the root, through match_element, or after
      // a skip verdict moved the list walk onto it.
      case MetaVarKind::kNamedEllipsis:
        return bind_single_capture(view_.mut(), m.name, SyntaxNode(doc_, node)) ? MatchVerdict::kMatched
                                                                                : MatchVerdict::kNoMatch;
    }
    return MatchVerdict::kNoMatch;
  }

  MatchVerdict leaf(const PatternElement& e, TSNode node) {
    // An element of kErrorKind agrees with a node of whatever kind.
    const bool kinds_agree = e.kind == kErrorKind || ts_node_symbol(node) == e.kind;
    // An unnamed token is settled by its kind, while a named leaf must also have the same text:
    // identifier `a` does not match identifier `b` here.
    if (kinds_agree && (!e.is_named || text_of(doc_, node) == e.text)) return MatchVerdict::kMatched;
    // Comes after the equality test, so a comment written in the pattern can still match the same
    // comment in the source.
    if (at_least_relaxed(level_) && comment_kind(node)) return MatchVerdict::kSkipNode;
    const bool n = ts_node_is_named(node);
    // Never gives up the element: an unnamed candidate is passed over and a named one ends the
    // list.
    auto smart = [&] { return n ? MatchVerdict::kNoMatch : MatchVerdict::kSkipNode; };
    // Here unnamed elements are optional too. A pattern `;` facing a named node is dropped and the
    // node kept for the next element; facing a different unnamed token, both are dropped.
    auto ast = [&] {
      if (e.is_named) return n ? MatchVerdict::kNoMatch : MatchVerdict::kSkipNode;
      return n ? MatchVerdict::kSkipElement : MatchVerdict::kSkipBoth;
    };
    switch (level_) {
      case StrictnessLevel::kCst:
        return MatchVerdict::kNoMatch;
      case StrictnessLevel::kSmart:
        return smart();
      case StrictnessLevel::kAst:
      case StrictnessLevel::kRelaxed:
        return ast();
      case StrictnessLevel::kSignature:
        // Agreeing kinds are enough, so identifier `a` matches identifier `b` at this level.
        return kinds_agree ? MatchVerdict::kMatched : ast();
      case StrictnessLevel::kTemplate:
        // The reverse of kSignature: the text decides and the kind is ignored.
        return text_of(doc_, node) == e.text ? MatchVerdict::kMatched : smart();
      case StrictnessLevel::kUnset:
        break;
    }
    return smart();
  }

  MatchVerdict branch(const PatternElement& e, TSNode node) {
    // kTemplate compares the children whatever the two kinds are.
    if (level_ != StrictnessLevel::kTemplate && e.kind != kErrorKind && ts_node_symbol(node) != e.kind) {
      return MatchVerdict::kNoMatch;
    }
    if (!ts_tree_cursor_goto_first_child(cursor_)) return MatchVerdict::kNoMatch;
    bool ok = children(e.children);
    // Needed after a failure as well, because the ellipsis search in children() goes on to the
    // next sibling after a failed test.
    ts_tree_cursor_goto_parent(cursor_);
    return ok ? MatchVerdict::kMatched : MatchVerdict::kNoMatch;
  }

  SyntaxNode current() const { return SyntaxNode(doc_, ts_tree_cursor_current_node(cursor_)); }
  bool advance() { return ts_tree_cursor_goto_next_sibling(cursor_); }

  // The current candidate and every one after it, appended to `out`.
  void take_rest(std::vector<SyntaxNode>& out) {
    do {
      out.push_back(current());
    } while (advance());
  }

  bool step6_allowed(const PatternElement& e) const {
    switch (level_) {
      case StrictnessLevel::kCst:
        return false;
      case StrictnessLevel::kSmart:
      case StrictnessLevel::kTemplate:
        return e.is_ellipsis();
      case StrictnessLevel::kAst:
      case StrictnessLevel::kRelaxed:
      case StrictnessLevel::kSignature:
        if (e.is_ellipsis() || e.is_unnamed_leaf()) return true;
        // A variable that also accepts unnamed nodes is treated like an unnamed leaf; a named-only
        // one still requires a candidate.
        return e.is_meta() && (e.meta.kind == MetaVarKind::kSingle || e.meta.kind == MetaVarKind::kDiscard) &&
               !e.meta.named_only;
      case StrictnessLevel::kUnset:
        break;
    }
    return false;
  }

  // Whether the candidates from the cursor on (the current one included when
  // `with_current`) contain one that may not remain unmatched.
  bool unskippable_rest(bool with_current) {
    // With `with_current` set, the short circuit keeps the first round from moving the cursor off
    // the current candidate.
    for (bool have = with_current || advance(); have; have = advance()) {
      if (!may_remain(ts_tree_cursor_current_node(cursor_), level_)) return true;
    }
    return false;
  }

  static std::optional<std::string_view> multi_name(const PatternElement& e) {
    if (e.meta.kind == MetaVarKind::kNamedEllipsis) return std::string_view(e.meta.name);
    return std::nullopt;
  }

  // The child-list walk; the cursor is on the first candidate child.
  bool children(const std::vector<PatternElement>& es) {
    const size_t n = es.size();
    if (n == 0) return true;
    size_t i = 0;
    // At the top of each round i < n and the cursor stands on a candidate that no element has used
    // up.
    while (true) {
      // Step 2: an ellipsis collects the candidates it stands for.
      if (es[i].is_ellipsis()) {
        const PatternElement& e = es[i];
        const std::optional<std::string_view> name = multi_name(e);
        std::vector<SyntaxNode> list;
        if (i + 1 == n) {
          if (name) take_rest(list);
          return bind_multi_capture(view_, name, std::move(list), 0);
        }
        // Unnamed leaves after the ellipsis are counted, not matched. For elements `$$$A` `,` `b`
        // against `x` `,` `y` `,` `b`, the search looks for `b`, the list becomes `x , y ,` and k
        // is 1.
        size_t j = i + 1;
        size_t k = 0;
        while (j < n && es[j].is_unnamed_leaf()) ++j, ++k;
        // Nothing but unnamed leaves follow, so the list runs to the end. In `f($$$A)` against
        // `f(x)` it holds `x` and `)`, with k = 1 for the parenthesis.
        if (j == n) {
          if (name) take_rest(list);
          return bind_multi_capture(view_, name, std::move(list), k);
        }
        const PatternElement& f = es[j];
        // Of two ellipses separated by nothing but unnamed leaves, the first takes exactly one
        // candidate, and the second needs at least one more.
        if (f.is_ellipsis()) {
          if (name) list.push_back(current());
          if (!advance()) return false;
          if (!bind_multi_capture(view_, name, std::move(list), k)) return false;
          i = j;
          continue;
        }
        // Any verdict but kMatched, skips included, gives the candidate to the ellipsis. On a
        // match the cursor stays put, and step 4 tests the same element on the same node again.
        while (element(f) != MatchVerdict::kMatched) {
          if (name) list.push_back(current());
          if (!advance()) return false;
        }
        if (!bind_multi_capture(view_, name, std::move(list), k)) return false;
        i = j;
      }
      // Step 4: one element at a time, as long as candidates last.
      bool used_up = false;
      while (true) {
        switch (element(es[i])) {
          case MatchVerdict::kMatched:
            // A `break` here leaves the switch alone, so the flag carries the exit to the inner
            // loop.
            used_up = true;
            break;
          case MatchVerdict::kSkipNode:
            if (!advance()) return rest_of_elements(es, i);
            continue;
          case MatchVerdict::kSkipElement:
            // The current candidate has not been matched, so it belongs to the rest that is
            // checked.
            if (++i == n) return !unskippable_rest(true);
            continue;
          case MatchVerdict::kSkipBoth: {
            // The candidate moves first and `more` remembers whether one was left, since either
            // side, or both, may run out in this step. If both do, the list matches.
            bool more = advance();
            if (++i == n) return !(more && unskippable_rest(true));
            if (!more) return rest_of_elements(es, i);
            continue;
          }
          case MatchVerdict::kNoMatch:
            return false;
        }
        if (used_up) break;
      }
      // Step 5: after a matched element.
      if (i + 1 == n) return !unskippable_rest(false);
      // Step 6 is entered from the two skip verdicts that move the candidate, not from here: when
      // a match uses up the last candidate, remaining elements fail the list, optional or not.
      if (!advance()) return false;
      ++i;
    }
  }

  // Step 6: candidates ran out while es[i..] remain.
  // Passed-over ellipses are not bound.
  bool rest_of_elements(const std::vector<PatternElement>& es, size_t i) const {
    for (; i < es.size(); ++i) {
      if (!step6_allowed(es[i])) return false;
    }
    return true;
  }

  const SyntaxDocument* doc_;
  TSTreeCursor* cursor_;
  CaptureView& view_;
  StrictnessLevel level_;
};

// Applied wherever a StructuralMatch is built. has_unskippable_rest passes its level on unchanged,
// and may_remain treats kUnset like kSmart itself.
StrictnessLevel effective(StrictnessLevel level) {
  return level == StrictnessLevel::kUnset ? StrictnessLevel::kSmart : level;
}

bool run(const CompiledPattern& pattern, SyntaxNode node, CaptureView& view) {
  // Rejects before a cursor is borrowed. It matters most for a root that is a meta-variable, which
  // carries no kind of its own.
  if (pattern.root_kind && node.kind_id() != *pattern.root_kind) return false;
  BorrowedCursor cursor(node.raw());
  StructuralMatch match(node.doc(), cursor.get(), view, effective(pattern.strictness));
  // A skip verdict counts as failure, because a root has no sibling to go on with.
  return match.element(pattern.root) == MatchVerdict::kMatched;
}

}  // namespace

bool is_comment_node(SyntaxNode node) { return comment_kind(node.raw()); }

bool has_unskippable_rest(const std::vector<SyntaxNode>& rest, StrictnessLevel level) {
  for (const SyntaxNode& n : rest) {
    if (!may_remain(n.raw(), level)) return true;
  }
  return false;
}

// Unlike run(), hands back the raw verdict, so a caller walking its own list can act on the skips.
MatchVerdict match_element(const PatternElement& element, SyntaxNode node, CaptureView& view, StrictnessLevel level) {
  BorrowedCursor cursor(node.raw());
  StructuralMatch match(node.doc(), cursor.get(), view, effective(level));
  return match.element(element);
}

std::optional<SyntaxNode> match_pattern_with_env(const CompiledPattern& pattern, SyntaxNode node, CaptureView& view) {
  CaptureView inner(view.env());
  if (!run(pattern, node, inner)) return std::nullopt;
  // Reached on success alone; a failed run returns earlier and drops what `inner` gathered.
  std::move(inner).commit(view);
  return node;
}

std::optional<SyntaxNode> match_pattern_with_env(const CompiledPattern& pattern, SyntaxNode node, CaptureEnv& env) {
  CaptureView view(env);
  if (!run(pattern, node, view)) return std::nullopt;
  std::move(view).commit(env);
  return node;
}

bool match_pattern_into(const CompiledPattern& pattern, SyntaxNode node, CaptureEnv& scratch) {
  // Bindings go straight to `scratch`, hence no commit step, and a failed run may leave some
  // behind.
  CaptureView view = CaptureView::direct(scratch);
  return run(pattern, node, view);
}

std::optional<MatchedNode> match_pattern(const CompiledPattern& pattern, SyntaxNode node) {
  CaptureEnv env;
  if (!match_pattern_into(pattern, node, env)) return std::nullopt;
  return MatchedNode{node, std::move(env)};
}

}  // namespace brindle
