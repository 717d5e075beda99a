// A reference for navigation tests: every node's parent, place among its
// parent's children and field, as one top-down cursor walk from the root
// meets them, with no step that searches by position.
#ifndef BRINDLE_TEST_CORE_TREE_ORACLE_H_
#define BRINDLE_TEST_CORE_TREE_ORACLE_H_

#include <tree_sitter/api.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/document.h"
#include "core/ts_handles.h"

namespace brindle::testing {

// The constructor does the whole walk; the queries afterwards only read the two maps, keyed by
// node id. It keeps a bare pointer to the document, which must outlive the oracle and the nodes it
// returns.
class TreeOracle {
 public:
  struct Place {
    TSNode parent{};  // null for the root
    uint32_t index = 0;
    TSFieldId field = 0;
    size_t order = 0;  // place in pre-order, to tell equal spans apart
  };

  explicit TreeOracle(const SyntaxDocument& doc) : doc_(&doc) {
    TreeCursor cursor(doc.root().raw());
    // The path from the root down to the parent of the cursor's node; empty exactly while the
    // cursor is on the root.
    std::vector<TSNode> parents;
    for (;;) {
      const TSNode n = cursor.node();
      Place place;
      place.order = preorder_.size();
      place.field = cursor.field_id();
      if (!parents.empty()) {
        std::vector<TSNode>& siblings = children_[parents.back().id];
        place.parent = parents.back();
        // Taken before the push, so the first child gets 0.
        place.index = static_cast<uint32_t>(siblings.size());
        siblings.push_back(n);
      }
      places_.emplace(n.id, place);
      preorder_.push_back(SyntaxNode(&doc, n));
      if (cursor.goto_first_child()) {
        parents.push_back(n);
        continue;
      }
      // With no child to enter, climb until some ancestor has a next sibling. Each climb pops one
      // parent to keep the stack in step with the cursor; when the root has no parent to climb to,
      // the walk is complete.
      while (!cursor.goto_next_sibling()) {
        if (!cursor.goto_parent()) return;
        parents.pop_back();
      }
    }
  }

  const std::vector<SyntaxNode>& preorder() const { return preorder_; }
  // Throws std::out_of_range for a node that the walk did not meet.
  const Place& place(TSNode n) const { return places_.at(n.id); }
  std::vector<SyntaxNode> children(TSNode n) const {
    std::vector<SyntaxNode> out;
    // A leaf has no entry in the map, so a miss means an empty list.
    auto it = children_.find(n.id);
    if (it != children_.end()) {
      for (TSNode c : it->second) out.emplace_back(doc_, c);
    }
    return out;
  }
  std::optional<SyntaxNode> parent(TSNode n) const {
    const Place& p = place(n);
    if (ts_node_is_null(p.parent)) return std::nullopt;
    return SyntaxNode(doc_, p.parent);
  }
  // Includes the node itself. The root yields an empty list, which the two callers below must test
  // before they index into it.
  std::vector<SyntaxNode> siblings(TSNode n) const {
    const Place& p = place(n);
    return ts_node_is_null(p.parent) ? std::vector<SyntaxNode>{} : children(p.parent);
  }
  std::vector<SyntaxNode> following(TSNode n) const {
    std::vector<SyntaxNode> all = siblings(n);
    if (all.empty()) return all;
    return std::vector<SyntaxNode>(all.begin() + place(n).index + 1, all.end());
  }
  std::vector<SyntaxNode> preceding(TSNode n) const {  // nearest first
    std::vector<SyntaxNode> all = siblings(n);
    if (all.empty()) return all;
    // For index 2 this takes children 0 and 1, and the reversal below returns them as 1, 0.
    std::vector<SyntaxNode> out(all.begin(), all.begin() + place(n).index);
    return std::vector<SyntaxNode>(out.rbegin(), out.rend());
  }
  std::vector<SyntaxNode> ancestors(TSNode n) const {  // parent first
    std::vector<SyntaxNode> out;
    for (auto p = parent(n); p; p = parent(p->raw())) out.push_back(*p);
    return out;
  }

  // kind[start,end)#order for each node; order tells apart the zero-width
  // tokens at one offset.
  std::string dump(const std::vector<SyntaxNode>& nodes) const {
    std::string out;
    for (const SyntaxNode& n : nodes) {
      if (!out.empty()) out += ' ';
      out += std::string(n.kind()) + "[" + std::to_string(n.start_index()) + "," + std::to_string(n.end_index()) + ")#";
      auto it = places_.find(n.raw().id);
      // A node unknown to the walk prints "?" rather than throwing, so a wrong answer can still be
      // shown in a failure report.
      out += it == places_.end() ? std::string("?") : std::to_string(it->second.order);
    }
    return out;
  }
  std::string dump(std::optional<SyntaxNode> n) const { return n ? dump(std::vector<SyntaxNode>{*n}) : ""; }

 private:
  const SyntaxDocument* doc_;
  std::vector<SyntaxNode> preorder_;
  std::unordered_map<const void*, Place> places_;
  std::unordered_map<const void*, std::vector<TSNode>> children_;
};

}  // namespace brindle::testing

#endif  // BRINDLE_TEST_CORE_TREE_ORACLE_H_
