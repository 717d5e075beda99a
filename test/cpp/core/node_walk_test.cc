/*
 * Checks the walks over siblings, ancestors, children and fields. The main test visits every node
 * of a range of sources, broken ones included, and compares the walks with a slower reference
 * built from parent and indexed child lookups. Both sides are turned into text by dump, so a
 * failure shows kinds and ranges. The remaining tests fix single cases by hand: zero-width nodes,
 * the root, early stopping and anonymous field children.
 */
#include "core/node_walk.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/document.h"

namespace brindle {
namespace {

// The caller owns the document and has to keep it while using its nodes, which hold a pointer to
// it.
std::unique_ptr<SyntaxDocument> parse_js(const std::string& src) {
  auto doc = SyntaxDocument::parse(src, LanguageId::builtin(BuiltinLanguage::JavaScript));
  EXPECT_TRUE(doc.ok());
  return std::move(doc).value();
}

// Every node of the tree in pre-order, with an explicit stack.
std::vector<SyntaxNode> all_nodes(const SyntaxDocument& doc) {
  std::vector<SyntaxNode> out;
  std::vector<SyntaxNode> stack{doc.root()};
  while (!stack.empty()) {
    SyntaxNode n = stack.back();
    stack.pop_back();
    out.push_back(n);
    // Children are pushed last to first, so the first child is popped next and the order stays
    // pre-order. Testing before decrementing lets the unsigned index handle a node with no
    // children.
    for (uint32_t i = n.child_count(); i-- > 0;) stack.push_back(*n.child(i));
  }
  return out;
}

std::string dump(const std::vector<SyntaxNode>& nodes) {
  std::string out;
  for (const SyntaxNode& n : nodes) {
    if (!out.empty()) out += ' ';
    // Ranges are half-open, so a missing token of zero width shows as [5,5).
    out += std::string(n.kind()) + "[" + std::to_string(n.start_index()) + "," + std::to_string(n.end_index()) + ")";
  }
  return out;
}

std::vector<SyntaxNode> ancestors(SyntaxNode node) {
  std::vector<SyntaxNode> out;
  // The walk hands out raw tree-sitter nodes, which are wrapped again with the same document.
  // Returning true asks for the next ancestor.
  walk_ancestors(node.raw(), [&](TSNode n) {
    out.emplace_back(node.doc(), n);
    return true;
  });
  return out;
}

// The reference: tree-sitter's own parent and indexed child lookups, slow but
// independent of the cursor walks. Children lists are kept per parent, so
// that long lists stay quick to check.
struct Reference {
  // All three lists run from the nearest node outwards, so preceding is in reverse source order.
  std::vector<SyntaxNode> following, preceding, ancestors;
};
class ReferenceWalks {
 public:
  Reference of(SyntaxNode node) {
    Reference r;
    for (auto p = node.parent(); p; p = p->parent()) r.ancestors.push_back(*p);
    auto parent = node.parent();
    // The root has no parent, hence no siblings, and all its lists stay empty.
    if (!parent) return r;
    const std::vector<SyntaxNode>& kids = children(*parent);
    // The position is found by comparing nodes, not ranges, since a zero-width node could make
    // ranges ambiguous. The loop relies on the node being among its parent's children.
    size_t at = 0;
    while (!(kids[at] == node)) ++at;
    r.following.assign(kids.begin() + at + 1, kids.end());
    // The reverse iterator starts just before the node: with four children and at = 2 it skips two
    // from the end and yields child 1, then child 0.
    r.preceding.assign(kids.rbegin() + (kids.size() - at), kids.rend());
    return r;
  }

 private:
  // The returned reference stays valid as the cache grows, because std::map does not move its
  // elements. Node ids are unique only within a tree, so one instance serves one document.
  const std::vector<SyntaxNode>& children(SyntaxNode parent) {
    auto [it, fresh] = cache_.try_emplace(parent.id());
    if (fresh) {
      for (uint32_t i = 0; i < parent.child_count(); ++i) it->second.push_back(*parent.child(i));
    }
    return it->second;
  }
  std::map<uintptr_t, std::vector<SyntaxNode>> cache_;
};

TEST(NodeWalk, SiblingsAndAncestorsAgreeWithTreeSitterLookups) {
  std::string long_list = "x = [";
  for (int i = 0; i < 300; ++i) long_list += std::to_string(i) + ", ";
  // Numbers and commas are both children, so 300 items and the two brackets give 602 children.
  long_list += "];";  // past child indexes 256 and 512
  struct Source {
    BuiltinLanguage lang;
    std::string text;
  };
  const Source sources[] = {
      {BuiltinLanguage::JavaScript, "f(a, b)"},
      {BuiltinLanguage::JavaScript, "class A { m() { return {p, q: 1, ...r}; } }\n// note\nlet [x, , y] = z;"},
      {BuiltinLanguage::JavaScript, "if (a { b }"},           // a missing ")" of zero width
      {BuiltinLanguage::JavaScript, "a = (1 + )"},            // a missing identifier of zero width
      {BuiltinLanguage::JavaScript, "switch (x) { case: }"},  // the same, with a sibling after it
      {BuiltinLanguage::JavaScript, "f(a b); g(,)"},          // error nodes
      {BuiltinLanguage::JavaScript, "<div a=\"1\">{x}</div>"},
      {BuiltinLanguage::JavaScript, long_list},
      {BuiltinLanguage::TypeScript, "type T<A> = { a?: A[] }; let x = <T>y as U; enum E { A = 1, B }"},
      {BuiltinLanguage::Tsx, "const c = <C<T> p={1} />; function f(this: X, ...r: R[]) {}"},
      {BuiltinLanguage::Html, "<p class=x>a<br>b</p><script>let x;</script><!-- c -->"},
      {BuiltinLanguage::Css, "a > b:hover, .c { color: red !important; } @media (x) { d {} }"},
  };
  for (const Source& src : sources) {
    // The trace is cut to 40 characters, which keeps the long list from flooding the output.
    SCOPED_TRACE(src.text.substr(0, 40));
    auto parsed = SyntaxDocument::parse(src.text, LanguageId::builtin(src.lang));
    ASSERT_TRUE(parsed.ok());
    auto doc = std::move(parsed).value();
    ReferenceWalks reference;
    for (const SyntaxNode& n : all_nodes(*doc)) {
      SCOPED_TRACE(dump({n}));
      Reference want = reference.of(n);
      EXPECT_EQ(dump(following_siblings(n)), dump(want.following));
      EXPECT_EQ(dump(preceding_siblings(n)), dump(want.preceding));
      EXPECT_EQ(dump(ancestors(n)), dump(want.ancestors));
      // The single steps agree with the walks' nearest elements.
      auto first = [](const std::vector<SyntaxNode>& v) {
        return v.empty() ? std::vector<SyntaxNode>{} : std::vector<SyntaxNode>{v[0]};
      };
      // An absent sibling becomes an empty list and so compares equal to the front of an empty
      // walk.
      auto opt = [](std::optional<SyntaxNode> o) {
        return o ? std::vector<SyntaxNode>{*o} : std::vector<SyntaxNode>{};
      };
      EXPECT_EQ(dump(opt(n.next_sibling())), dump(first(want.following)));
      EXPECT_EQ(dump(opt(n.prev_sibling())), dump(first(want.preceding)));
    }
  }
}

TEST(NodeWalk, ZeroWidthNodeHasItsSiblingsAndIsNotAmongThem) {
  auto doc = parse_js("if (a { b }");
  SyntaxNode paren = *doc->root().child(0)->child(1);  // parenthesized_expression "(a"
  ASSERT_EQ(paren.kind(), "parenthesized_expression");
  SyntaxNode missing = *paren.child(2);
  ASSERT_TRUE(missing.is_missing());
  EXPECT_EQ(dump(preceding_siblings(missing)), "identifier[4,5) ([3,4)");
  EXPECT_EQ(dump(following_siblings(missing)), "");
  // Seen from its neighbour, the missing parenthesis counts as a sibling like any other.
  EXPECT_EQ(dump(following_siblings(*paren.child(1))), ")[5,5)");
  // Offset 5 is the excluded end of the parent's range [3,5), so the parent cannot be found by
  // asking which range contains the node's start.
  EXPECT_EQ(dump(ancestors(missing)), "parenthesized_expression[3,5) if_statement[0,11) program[0,11)");
}

TEST(NodeWalk, RootHasNoRelatives) {
  auto doc = parse_js("a; b;");
  EXPECT_TRUE(following_siblings(doc->root()).empty());
  EXPECT_TRUE(preceding_siblings(doc->root()).empty());
  EXPECT_TRUE(ancestors(doc->root()).empty());
}

TEST(NodeWalk, VisitorStopsTheWalk) {
  auto doc = parse_js("f(a, b, c)");
  SyntaxNode args = *doc->root().child(0)->child(0)->child(1);
  int seen = 0;
  // Returning false ends the walk, and the walk passes that on as its own result. The second call
  // sees 2 < 2 fail, so two of the seven children are visited.
  EXPECT_FALSE(walk_children(args.raw(), [&](TSNode) { return ++seen < 2; }));
  EXPECT_EQ(seen, 2);
  seen = 0;
  // The start node itself is not visited: from "(" the visitor sees a, the comma and b.
  EXPECT_FALSE(walk_following_siblings(args.child(0)->raw(), [&](TSNode) { return ++seen < 3; }));
  EXPECT_EQ(seen, 3);
}

TEST(NodeWalk, FieldChildrenTakeAnonymousNodesToo) {
  auto doc = parse_js("a + b");
  SyntaxNode bin = *doc->root().child(0)->child(0);
  ASSERT_EQ(bin.kind(), "binary_expression");
  const TSLanguage* lang = doc->grammar().ts;
  auto field = [&](const char* name) {
    std::vector<SyntaxNode> out;
    walk_field_children(bin.raw(), ts_language_field_id_for_name(lang, name, strlen(name)), [&](TSNode n) {
      out.emplace_back(&*doc, n);
      return true;
    });
    return dump(out);
  };
  EXPECT_EQ(field("operator"), "+[2,3)");
  EXPECT_EQ(field("left"), "identifier[0,1)");
  // Tree-sitter gives id 0 for an unknown field name, and the walk must then visit nothing, not
  // the children that have no field.
  EXPECT_EQ(field("no_such_field"), "");
}

}  // namespace
}  // namespace brindle
