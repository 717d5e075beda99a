/*
 * Parses short texts and checks what the document and its nodes report: offsets in UTF-16 code
 * units, ancestor paths, structural equality and children by field. parse_js builds a document,
 * and find_node locates the node a test is about by its kind and text. The ParseBudget tests cover
 * parses that are cut short. They read last_parse_progress_reports(), which describes the latest
 * parse, so it has to be read before the next one starts.
 */
#include "core/document.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf.h"

namespace brindle {
namespace {

const LanguageId kJs = LanguageId::builtin(BuiltinLanguage::JavaScript);

std::unique_ptr<SyntaxDocument> parse_js(const std::string& src) {
  auto doc = SyntaxDocument::parse(src, kJs);
  EXPECT_TRUE(doc.ok());
  return std::move(doc).value();
}

// The first node in pre-order whose kind is `kind` and text is `text`.
std::optional<SyntaxNode> find_node(const SyntaxDocument& doc, std::string_view kind, std::string_view text) {
  // An explicit stack replaces recursion, so deep trees do not use up the call stack.
  std::vector<SyntaxNode> stack{doc.root()};
  while (!stack.empty()) {
    SyntaxNode n = stack.back();
    stack.pop_back();
    if (n.kind() == kind && n.text() == text) return n;
    auto kids = n.children();
    // Children are pushed last to first, so the first child is popped next and the walk stays in
    // pre-order.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
  return std::nullopt;
}

TEST(Document, EmptyText) {
  // Empty input is no parse error in any of these languages; it gives a root of zero width.
  for (BuiltinLanguage lang : {BuiltinLanguage::Css, BuiltinLanguage::Html, BuiltinLanguage::JavaScript,
                               BuiltinLanguage::Tsx, BuiltinLanguage::TypeScript}) {
    SCOPED_TRACE(display_name(lang));
    auto doc = SyntaxDocument::parse("", LanguageId::builtin(lang));
    ASSERT_TRUE(doc.ok());
    SyntaxNode root = (*doc)->root();
    EXPECT_EQ(root.start_index(), 0u);
    EXPECT_EQ(root.end_index(), 0u);
    EXPECT_EQ(root.text(), "");
  }
}

TEST(Document, OffsetsCountUtf16CodeUnits) {
  // U+1F600 takes two code units in every index and column.
  auto doc = parse_js(
      "'a\xF0\x9F\x98\x80"
      "b';\n'\xF0\x9F\x98\x80' + c;");
  auto str = find_node(*doc, "string",
                       "'a\xF0\x9F\x98\x80"
                       "b'");
  ASSERT_TRUE(str.has_value());
  // The quotes, `a` and `b` take one unit each and the emoji two, which makes 6. A count of UTF-8
  // bytes would give 8.
  EXPECT_EQ(str->end_index(), 6u);
  auto c = find_node(*doc, "identifier", "c");
  ASSERT_TRUE(c.has_value());
  // The first line takes 8 units with its line break, so the second starts at index 8. `c` is 7
  // units into it, after the quoted emoji (4), a blank, the plus sign and another blank, which
  // gives index 15 and column 7.
  EXPECT_EQ(c->start_index(), 15u);
  EXPECT_EQ(c->start_position(), (Position{1, 7}));
  EXPECT_EQ(c->end_position(), (Position{1, 8}));
  EXPECT_EQ(doc->source().size(), 17u);
}

TEST(Document, TextReplacesUnpairedSurrogates) {
  std::u16string src = u"x = '";
  // The surrogate is appended by value because a string literal cannot name a lone one.
  src.push_back(char16_t(0xD800));
  src.append(u"a';");
  auto doc = SyntaxDocument::parse_utf16(src, kJs);
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ((*doc)->root().text(),
            "x = '\xEF\xBF\xBD"
            "a';");
}

TEST(Document, AncestorPath) {
  auto doc = parse_js("f(a);");
  SyntaxNode root = doc->root();
  // The path leaves out the node itself, so the root has an empty path to itself.
  EXPECT_TRUE(collect_ancestor_path(root, root).empty());
  SyntaxNode stmt = *root.child(0);
  auto path = collect_ancestor_path(stmt, root);
  ASSERT_EQ(path.size(), 1u);
  EXPECT_EQ(path[0], root);
  auto a = find_node(*doc, "identifier", "a");
  ASSERT_TRUE(a);
  path = collect_ancestor_path(*a, root);
  std::string kinds;
  for (const SyntaxNode& n : path) kinds += std::string(n.kind()) + " ";
  // The path runs from the root down to the direct parent, and `a` itself is not in it.
  EXPECT_EQ(kinds, "program expression_statement call_expression arguments ");
}

TEST(Document, StructuralEquality) {
  struct Case {
    const char* left;
    const char* right;
    bool equal;
  };
  const Case cases[] = {
      {"f(a)", "f(a )", true},     // same kinds and child counts, equal leaves
      {"f(a)", "f(a, b)", false},  // child counts differ
      {"f(a)", "g(a)", false},    {"a.b", "a.b", true}, {"x", "x", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.left) + " vs " + c.right);
    auto l = parse_js(c.left);
    auto r = parse_js(c.right);
    // The first child of the program is the expression statement, and its first child is the
    // expression under comparison.
    SyntaxNode le = *l->root().child(0)->child(0);
    SyntaxNode re = *r->root().child(0)->child(0);
    EXPECT_EQ(nodes_structurally_equal(le, re), c.equal);
  }
  // Two identifiers with the same text in different places.
  auto doc = parse_js("x + x");
  SyntaxNode bin = *doc->root().child(0)->child(0);
  // Child 1 is the operator, so the operands are children 0 and 2.
  EXPECT_TRUE(nodes_structurally_equal(*bin.child(0), *bin.child(2)));
  // A node with named children against a leaf of the same text: by text.
  auto call = parse_js("f(a)");
  auto ident = parse_js("'f(a)'");
  // The text of the string node includes its quotes, so it differs from the text of the call.
  EXPECT_FALSE(nodes_structurally_equal(*call->root().child(0)->child(0), *ident->root().child(0)->child(0)));
}

TEST(Document, DeepNestingDoesNotOverflow) {
  std::string src;
  // Walking this tree with one call per level would need tens of thousands of stack frames.
  const int depth = 50000;
  for (int i = 0; i < depth; ++i) src += "[";
  for (int i = 0; i < depth; ++i) src += "]";
  auto a = parse_js(src);
  auto b = parse_js(src);
  EXPECT_TRUE(nodes_structurally_equal(a->root(), b->root()));
}

TEST(Document, FieldChildren) {
  auto doc = parse_js("class A { m() {} n() {} }");
  auto body = find_node(*doc, "class_body", "{ m() {} n() {} }");
  ASSERT_TRUE(body);
  uint16_t member = doc->grammar().field_id("member");
  // Id 0 stands for no field, so the name must resolve before the count below means anything. The
  // last check shows that asking for id 0 yields no children.
  ASSERT_NE(member, 0);
  EXPECT_EQ(body->field_children(member).size(), 2u);
  EXPECT_TRUE(body->field_children(0).empty());
}

}  // namespace
}  // namespace brindle

namespace brindle {
namespace {

const LanguageId kTsx = LanguageId::builtin(BuiltinLanguage::Tsx);

TEST(ParseBudget, LoopingInputsAreRefusedAtTheBudget) {
  for (const std::string src : {"[a=[u=[a u])", "<a {{b:>c:d(e f)"}) {
    SCOPED_TRACE(src);
    auto doc = SyntaxDocument::parse(src, kTsx);
    ASSERT_FALSE(doc.ok());
    // A parse stopped by the budget is reported with the general error for a missing tree.
    EXPECT_EQ(doc.error().code(), static_cast<int>(TreeParseErrorKind::kTreeUnavailable));
    EXPECT_EQ(doc.error().message(), "general error when tree-sitter fails to parse.");
    EXPECT_EQ(doc.error().debug(), "TreeUnavailable");
    // Stopped at the first report past the budget.
    EXPECT_EQ(last_parse_progress_reports(), parse_progress_budget(src.size()) + 1);
  }
}

TEST(ParseBudget, LongRealTextUsesLittleOfIt) {
  // 8,000 statements: 140,000 code units of ordinary code.
  std::string src;
  for (int i = 0; i < 8000; ++i) src += "let a" + std::to_string(i) + " = f(" + std::to_string(i) + ");\n";
  auto doc = SyntaxDocument::parse(src, kTsx);
  ASSERT_TRUE(doc.ok());
  // A count above zero shows that progress was reported at all; otherwise the next check would
  // pass without proving anything.
  EXPECT_GT(last_parse_progress_reports(), 0u);
  // Ordinary code has to stay below one fiftieth of its budget.
  EXPECT_LT(last_parse_progress_reports() * 50, parse_progress_budget(src.size()));
}

TEST(ParseBudget, ACancelFlagStopsTheParse) {
  // The flag is set before the parse begins, so the parse must give up by its first progress
  // report.
  ParseCancel cancel{true};
  std::string src;
  for (int i = 0; i < 2000; ++i) src += "let x = 1;\n";
  auto refused = SyntaxDocument::parse(src, kJs, &cancel);
  ASSERT_FALSE(refused.ok());
  // Cancelling gives the same error code as running out of budget, so the code alone does not tell
  // the two apart.
  EXPECT_EQ(refused.error().code(), static_cast<int>(TreeParseErrorKind::kTreeUnavailable));
  EXPECT_LE(last_parse_progress_reports(), 1u);
  // Clearing the flag is enough for the same text to parse, so a cancelled parse leaves nothing
  // behind that blocks the next one.
  cancel.store(false);
  EXPECT_TRUE(SyntaxDocument::parse(src, kJs, &cancel).ok());
}

}  // namespace
}  // namespace brindle
