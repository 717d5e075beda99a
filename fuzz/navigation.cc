// Navigation on random (mostly broken) source: every step of SyntaxNode,
// and the cursor's backward steps, agree with tree-sitter's own child
// lists, ERROR and MISSING nodes included.
// Input: language byte, source text.
#include <vector>

#include "core/node_walk.h"
#include "fuzz_support.h"

using namespace brindle;

namespace {

// Builds the expected list straight from the C API, so that SyntaxNode's own navigation is not
// checked against itself.
std::vector<SyntaxNode> raw_children(const SyntaxDocument& doc, SyntaxNode n) {
  std::vector<SyntaxNode> out;
  for (uint32_t i = 0; i < ts_node_child_count(n.raw()); ++i) out.emplace_back(&doc, ts_node_child(n.raw(), i));
  return out;
}

// A null b stands for "no such node", in which case a must be empty.
bool same(const std::optional<SyntaxNode>& a, const SyntaxNode* b) {
  if (b == nullptr) return !a.has_value();
  return a.has_value() && *a == *b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  LanguageId lang = in.language();
  auto doc = fuzz::parse_or_die(in.rest(), lang);
  if (!doc) return 0;
  SyntaxNode root = doc->root();
  FUZZ_CHECK(!root.parent().has_value());

  // Depth-first with the path from the root kept alongside.
  struct Frame {
    SyntaxNode node;
    // Number of ancestors, which is also the length path must have when this node is visited.
    size_t depth;
  };
  std::vector<Frame> stack{{root, 0}};
  std::vector<SyntaxNode> path;  // ancestors of the current node, root first
  size_t visited = 0;
  // The cap bounds the time spent on one input, as each node compares whole sibling lists.
  while (!stack.empty() && visited < 20000) {
    Frame f = stack.back();
    stack.pop_back();
    ++visited;
    // Drops what earlier subtrees left behind. After a node at depth 3, popping one at depth 1
    // cuts path back to the root alone. It only ever shrinks, since a node's parent was pushed
    // before it.
    path.resize(f.depth);
    SyntaxNode n = f.node;
    FUZZ_CHECK(collect_ancestor_path(n, root) == path);
    if (!path.empty()) FUZZ_CHECK(same(n.parent(), &path.back()));

    std::vector<SyntaxNode> kids = raw_children(*doc, n);
    FUZZ_CHECK(n.child_count() == kids.size());
    FUZZ_CHECK(n.children() == kids);
    std::vector<SyntaxNode> named;
    for (const SyntaxNode& k : kids) {
      if (k.is_named()) named.push_back(k);
    }
    FUZZ_CHECK(n.named_child_count() == named.size());
    for (size_t i = 0; i < kids.size(); ++i) {
      const SyntaxNode& k = kids[i];
      FUZZ_CHECK(same(n.child(static_cast<uint32_t>(i)), &k));
      FUZZ_CHECK(same(k.parent(), &n));
      FUZZ_CHECK(same(k.next_sibling(), i + 1 < kids.size() ? &kids[i + 1] : nullptr));
      FUZZ_CHECK(same(k.prev_sibling(), i > 0 ? &kids[i - 1] : nullptr));
      std::vector<SyntaxNode> after(kids.begin() + static_cast<std::ptrdiff_t>(i) + 1, kids.end());
      FUZZ_CHECK(following_siblings(k) == after);
      // Nearest sibling first: with 5 kids and i = 2, the reverse start skips 3 entries and yields
      // kids 1 and 0.
      std::vector<SyntaxNode> before(kids.rbegin() + static_cast<std::ptrdiff_t>(kids.size() - i), kids.rend());
      FUZZ_CHECK(preceding_siblings(k) == before);
      const SyntaxNode* next_named = nullptr;
      for (size_t j = i + 1; j < kids.size() && next_named == nullptr; ++j) {
        if (kids[j].is_named()) next_named = &kids[j];
      }
      const SyntaxNode* prev_named = nullptr;
      // j stays one above the index it reads, so the unsigned counter can stop at 0 without
      // wrapping.
      for (size_t j = i; j > 0 && prev_named == nullptr; --j) {
        if (kids[j - 1].is_named()) prev_named = &kids[j - 1];
      }
      FUZZ_CHECK(same(k.next_named_sibling(), next_named));
      FUZZ_CHECK(same(k.prev_named_sibling(), prev_named));
    }
    // Backward by single cursor steps from the last child, with checkpoints
    // in use and without.
    if (!kids.empty()) {
      for (bool with_checkpoints : {false, true}) {
        SiblingCheckpoints checkpoints;
        // Declared after checkpoints and so destroyed before it, which keeps the pointer valid for
        // as long as use exists.
        UseSiblingCheckpoints use(with_checkpoints ? &checkpoints : nullptr);
        PooledCursor cursor(root.raw());
        PooledCursor scratch(root.raw());
        FUZZ_CHECK(locate_node(cursor.cursor(), kids.back().raw()));
        // Four kids take three steps back, each landing on the sibling before; the check after the
        // loop then expects a further step from the first child to fail.
        for (size_t i = kids.size() - 1; i > 0; --i) {
          FUZZ_CHECK(step_back(cursor.cursor(), scratch.cursor()));
          FUZZ_CHECK(SyntaxNode(doc.get(), cursor.cursor().node()) == kids[i - 1]);
        }
        FUZZ_CHECK(!step_back(cursor.cursor(), scratch.cursor()));
      }
    }
    for (size_t i = 0; i < named.size(); ++i) FUZZ_CHECK(same(n.named_child(static_cast<uint32_t>(i)), &named[i]));
    // One past the last named child must give nothing, also when there are no named children at
    // all.
    FUZZ_CHECK(!n.named_child(static_cast<uint32_t>(named.size())).has_value());

    path.push_back(n);
    // Pushed last to first, so the first child is popped next and the walk follows document order.
    // Their depth of f.depth + 1 matches path now that n has been added.
    for (size_t i = kids.size(); i > 0; --i) stack.push_back({kids[i - 1], f.depth + 1});
  }
  return 0;
}
