#include "core/node_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/broken_source_check.h"
#include "core/document.h"
#include "core/tree_oracle.h"
#include "language/builtin_language.h"

namespace brindle {
namespace {

// The caller owns the document and has to keep it while using its nodes, which hold a pointer to
// it.
std::unique_ptr<SyntaxDocument> parse_js(const std::string& src) {
  auto doc = SyntaxDocument::parse(src, LanguageId::builtin(BuiltinLanguage::JavaScript));
  EXPECT_TRUE(doc.ok());
  return std::move(doc).value();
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

std::vector<SyntaxNode> only_named(const std::vector<SyntaxNode>& nodes) {
  std::vector<SyntaxNode> out;
  for (const SyntaxNode& n : nodes) {
    if (n.is_named()) out.push_back(n);
  }
  return out;
}

std::vector<SyntaxNode> as_list(const std::vector<SyntaxNode>& nodes) { return nodes; }
std::vector<SyntaxNode> as_list(const std::optional<SyntaxNode>& node) {
  return node ? std::vector<SyntaxNode>{*node} : std::vector<SyntaxNode>{};
}

std::optional<SyntaxNode> first_of(const std::vector<SyntaxNode>& nodes) {
  if (nodes.empty()) return std::nullopt;
  return nodes.front();
}

// The siblings before `node`, nearest first, from PrecedingSiblings.
std::vector<SyntaxNode> backward_by_walk(SyntaxNode node) {
  std::vector<SyntaxNode> out;
  PrecedingSiblings siblings(node.raw());
  TSNode n;
  while (siblings.next(&n)) out.emplace_back(node.doc(), n);
  return out;
}

// The same by single steps of a cursor, each checked by the cursor's path:
// its parent stays the node's parent.
std::vector<SyntaxNode> backward_by_steps(SyntaxNode node) {
  std::vector<SyntaxNode> out;
  PooledCursor pooled(node.doc()->root().raw());
  PooledCursor scratch(node.doc()->root().raw());
  PooledCursor check(node.doc()->root().raw());
  TreeCursor& cursor = pooled.cursor();
  if (!locate_node(cursor, node.raw())) return out;
  check.cursor().reset_to(cursor);
  const bool has_parent = check.cursor().goto_parent();
  const TSNode parent = check.cursor().node();
  for (;;) {
    if (!step_back(cursor, scratch.cursor())) break;
    out.emplace_back(node.doc(), cursor.node());
    check.cursor().reset_to(cursor);
    if (!has_parent || !check.cursor().goto_parent() || check.cursor().node().id != parent.id) {
      out.emplace_back();  // a wrong path shows as a null node
      break;
    }
  }
  return out;
}

// Every navigation of every node of `doc` against the oracle. Returns the
// first few disagreements, one per line; empty when all agree.
std::string check_navigation(const SyntaxDocument& doc) {
  const testing::TreeOracle oracle(doc);
  std::string report;
  size_t failures = 0;
  // Nodes are compared by identity; dumped only when they differ.
  auto expect = [&](const SyntaxNode& n, const std::string& what, const auto& got, const auto& want) {
    if (as_list(got) == as_list(want) || ++failures > 5) return;
    report += oracle.dump(std::vector<SyntaxNode>{n}) + " `" + n.text() + "` " + what + ": got {" + oracle.dump(got) +
              "} want {" + oracle.dump(want) + "}\n";
  };
  for (const SyntaxNode& n : oracle.preorder()) {
    const TSNode raw = n.raw();
    // The oracle's own child lists against the indexed lookups.
    const std::vector<SyntaxNode> kids = oracle.children(raw);
    std::vector<SyntaxNode> indexed;
    for (uint32_t i = 0; i < n.child_count(); ++i) indexed.push_back(*n.child(i));
    expect(n, "child(i)", indexed, kids);
    std::vector<SyntaxNode> named_indexed;
    for (uint32_t i = 0; i < n.named_child_count(); ++i) named_indexed.push_back(*n.named_child(i));
    expect(n, "named_child(i)", named_indexed, only_named(kids));
    expect(n, "children", n.children(), kids);

    expect(n, "parent", n.parent(), oracle.parent(raw));
    const std::vector<SyntaxNode> following = oracle.following(raw);
    const std::vector<SyntaxNode> preceding = oracle.preceding(raw);
    expect(n, "next", n.next_sibling(), first_of(following));
    expect(n, "prev", n.prev_sibling(), first_of(preceding));
    expect(n, "next_named", n.next_named_sibling(), first_of(only_named(following)));
    expect(n, "prev_named", n.prev_named_sibling(), first_of(only_named(preceding)));
    expect(n, "following_siblings", following_siblings(n), following);
    expect(n, "preceding_siblings", preceding_siblings(n), preceding);
    expect(n, "PrecedingSiblings", backward_by_walk(n), preceding);
    expect(n, "backward steps", backward_by_steps(n), preceding);
    {
      SiblingCheckpoints checkpoints;
      UseSiblingCheckpoints use(&checkpoints);
      expect(n, "backward steps from checkpoints", backward_by_steps(n), preceding);
      expect(n, "PrecedingSiblings from checkpoints", backward_by_walk(n), preceding);
    }
    const std::vector<SyntaxNode> want_ancestors = oracle.ancestors(raw);
    expect(n, "ancestors", ancestors(n), want_ancestors);
    {
      // Located from a lent cursor on the node, as a search that walks the
      // tree lends its own.
      PooledCursor lent(doc.root().raw());
      if (locate_node(lent.cursor(), raw)) {
        LendLocatedCursor lend(lent.cursor().get());
        expect(n, "ancestors from a lent cursor", ancestors(n), want_ancestors);
        expect(n, "next from a lent cursor", n.next_sibling(), first_of(following));
      }
    }
    const std::vector<SyntaxNode> path = collect_ancestor_path(n, doc.root());
    expect(n, "collect_ancestor_path", path, std::vector<SyntaxNode>(want_ancestors.rbegin(), want_ancestors.rend()));
    // From a top below the root: the path starts there.
    if (want_ancestors.size() >= 2) {
      const SyntaxNode top = want_ancestors[want_ancestors.size() - 2];
      expect(n, "collect_ancestor_path below the root", collect_ancestor_path(n, top),
             std::vector<SyntaxNode>(want_ancestors.rbegin() + 1, want_ancestors.rend()));
    }

    // Field children: every field met among the children, and the
    // language's last field, mostly absent.
    std::vector<TSFieldId> fields;
    if (const uint32_t count = ts_language_field_count(doc.grammar().ts); count > 0) {
      fields.push_back(static_cast<TSFieldId>(count));
    }
    for (const SyntaxNode& k : kids) {
      const TSFieldId f = oracle.place(k.raw()).field;
      if (f != 0 && std::find(fields.begin(), fields.end(), f) == fields.end()) fields.push_back(f);
    }
    for (TSFieldId f : fields) {
      std::vector<SyntaxNode> want;
      for (const SyntaxNode& k : kids) {
        if (oracle.place(k.raw()).field == f) want.push_back(k);
      }
      const std::string what = "field " + std::to_string(f);
      expect(n, what + " children", n.field_children(f), want);
      // tree-sitter's lookup by field finds no field under an error node
      // (it has no field map), though the cursor reads the fields of the
      // hidden grammar nodes the error holds; either answer is its own.
      const std::optional<SyntaxNode> by_lookup = n.field_child(f);
      if (!(n.is_error() && !by_lookup)) {
        expect(n, what + " child", by_lookup, first_of(want));
      }
    }
  }
  if (failures > 5) report += "... " + std::to_string(failures - 5) + " more\n";
  return report;
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(NodeWalk, NavigationAgreesWithATopDownWalk) {
  std::string long_list = "x = [";
  for (int i = 0; i < 300; ++i) long_list += std::to_string(i) + ", ";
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
      {BuiltinLanguage::JavaScript, "try{{{{{}}});{}"},       // missing "}"s at one offset, in nested blocks
      {BuiltinLanguage::JavaScript, "<div a=\"1\">{x}</div>"},
      {BuiltinLanguage::JavaScript, long_list},
      {BuiltinLanguage::TypeScript, "type T<A> = { a?: A[] }; let x = <T>y as U; enum E { A = 1, B }"},
      {BuiltinLanguage::Tsx, "const c = <C<T> p={1} />; function f(this: X, ...r: R[]) {}"},
      {BuiltinLanguage::Html, "<p class=x>a<br>b</p><script>let x;</script><!-- c -->"},
      {BuiltinLanguage::Css, "a > b:hover, .c { color: red !important; } @media (x) { d {} }"},
      {BuiltinLanguage::Css, "c(1px"},  // an error node under an error node, behind hidden wrappers
      // Flat error nodes of about 1,200 children, on one line and on many:
      // wide enough for checkpoints.
      {BuiltinLanguage::Css, "/" + repeat(":root{--a:8px}", 130)},
      {BuiltinLanguage::Css, "/" + repeat(":root{--a:8px}\n", 130)},
  };
  for (const Source& src : sources) {
    SCOPED_TRACE(src.text.substr(0, 40));
    auto parsed = SyntaxDocument::parse(src.text, LanguageId::builtin(src.lang));
    ASSERT_TRUE(parsed.ok());
    if (src.text[0] == '/') EXPECT_GT((*parsed)->root().child_count(), SiblingCheckpoints::kWide);
    EXPECT_EQ(check_navigation(**parsed), "");
  }
}

TEST(NodeWalk, NavigationAgreesWithATopDownWalkOnRandomBrokenSources) {
  testing::expect_consistent_on_broken_sources(20261230, 150,
                                               [](const SyntaxDocument& doc) { return check_navigation(doc); });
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
