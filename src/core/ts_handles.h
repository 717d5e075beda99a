// RAII for tree-sitter handles. No bare ts_*_delete call appears elsewhere.
#ifndef BRINDLE_CORE_TS_HANDLES_H_
#define BRINDLE_CORE_TS_HANDLES_H_

#include <tree_sitter/api.h>

#include <memory>

namespace brindle {

// unique_ptr calls its deleter only for a non-null pointer, so an empty handle releases nothing.
struct ParserDeleter {
  void operator()(TSParser* p) const { ts_parser_delete(p); }
};
struct TreeDeleter {
  void operator()(TSTree* t) const { ts_tree_delete(t); }
};
using ParserPtr = std::unique_ptr<TSParser, ParserDeleter>;
using TreePtr = std::unique_ptr<TSTree, TreeDeleter>;

// A tree cursor that deletes itself.
class TreeCursor {
 public:
  // The given node becomes the cursor's root: the goto calls cannot leave its subtree and return
  // false at its edges. The cursor does not keep the tree alive, so the tree must outlive it.
  explicit TreeCursor(TSNode node) : c_(ts_tree_cursor_new(node)) {}
  ~TreeCursor() { ts_tree_cursor_delete(&c_); }
  // A copy would share the cursor's internal storage, and both destructors would free it.
  TreeCursor(const TreeCursor&) = delete;
  TreeCursor& operator=(const TreeCursor&) = delete;

  TSTreeCursor* get() { return &c_; }
  TSNode node() const { return ts_tree_cursor_current_node(&c_); }
  TSFieldId field_id() const { return ts_tree_cursor_current_field_id(&c_); }
  bool goto_first_child() { return ts_tree_cursor_goto_first_child(&c_); }
  bool goto_next_sibling() { return ts_tree_cursor_goto_next_sibling(&c_); }
  bool goto_parent() { return ts_tree_cursor_goto_parent(&c_); }
  void reset(TSNode node) { ts_tree_cursor_reset(&c_, node); }
  // Stands where `other` stands, with the same path (its tree included).
  void reset_to(const TSTreeCursor* other) { ts_tree_cursor_reset_to(&c_, other); }
  void reset_to(const TreeCursor& other) { ts_tree_cursor_reset_to(&c_, &other.c_); }

 private:
  TSTreeCursor c_;
};

}  // namespace brindle

#endif  // BRINDLE_CORE_TS_HANDLES_H_
