/*
 * Exercises the environment that maps pattern variables to what they captured: a single node, a
 * list of nodes or transformed text. Tests parse a snippet, pick nodes out of it, bind them by
 * name and read them back as nodes or as source text. Bindings may go through a CaptureView, which
 * writes to its own copy until it is committed. The final tests cover the indentation helpers,
 * whose rules also show in the text that insert_transformed stores.
 */
#include "core/capture_env.h"

#include <gtest/gtest.h>

#include "core/indent.h"
#include "test_docs.h"

namespace brindle {
namespace {

using testing::find_node;
using testing::parse;
using testing::u8;

TEST(CaptureEnv, SingleBindingsMustAgreeStructurally) {
  auto doc = parse("x; x; y; f(x); f(x );");
  // The last argument picks among equal matches, counting from zero, so x1 and x2 are distinct
  // nodes with the same text.
  SyntaxNode x1 = find_node(*doc, "identifier", "x", 0);
  SyntaxNode x2 = find_node(*doc, "identifier", "x", 1);
  SyntaxNode y = find_node(*doc, "identifier", "y");
  SyntaxNode call1 = find_node(*doc, "call_expression", "f(x)");
  SyntaxNode call2 = find_node(*doc, "call_expression", "f(x )");

  CaptureEnv env;
  EXPECT_TRUE(bind_single_capture(env, "A", x1));
  EXPECT_TRUE(bind_single_capture(env, "A", x2));
  EXPECT_EQ(*env.find_single("A"), x2);  // the later equal node replaces the earlier
  EXPECT_FALSE(bind_single_capture(env, "A", y));
  EXPECT_EQ(*env.find_single("A"), x2);  // a failed binding changes nothing
  EXPECT_TRUE(bind_single_capture(env, "C", call1));
  // The extra space changes the text but not the tree, so the two calls count as equal.
  EXPECT_TRUE(bind_single_capture(env, "C", call2));
}

TEST(CaptureEnv, MultiBindingsCompareNamedNodesOnly) {
  auto doc = parse("f(a, b); g(a, b); h(a, c); k(a, b, c);");
  // children() includes punctuation: `(a, b)` yields five nodes, and `inner` strips the
  // parentheses to leave `a`, the comma and `b`.
  auto args = [&](std::string_view call) {
    SyntaxNode n = find_node(*doc, "call_expression", call);
    return n.field_child("arguments")->children();
  };
  auto inner = [](std::vector<SyntaxNode> v) {  // without the parentheses
    return std::vector<SyntaxNode>(v.begin() + 1, v.end() - 1);
  };
  std::vector<SyntaxNode> with_comma = inner(args("f(a, b)"));
  ASSERT_EQ(with_comma.size(), 3u);
  std::vector<SyntaxNode> without_comma = {with_comma[0], with_comma[2]};

  CaptureEnv base;
  CaptureView view(base);
  EXPECT_TRUE(bind_multi_capture(view, "L", with_comma, 0));
  EXPECT_TRUE(bind_multi_capture(view, "L", without_comma, 0));
  // Two nodes, not three: the later equal list has replaced the one with the comma.
  EXPECT_EQ(view.env().find_multi("L")->size(), 2u);
  EXPECT_TRUE(bind_multi_capture(view, "L", inner(args("g(a, b)")), 0));
  // A different name, an extra argument and a missing argument each break the match.
  EXPECT_FALSE(bind_multi_capture(view, "L", inner(args("h(a, c)")), 0));
  EXPECT_FALSE(bind_multi_capture(view, "L", inner(args("k(a, b, c)")), 0));
  EXPECT_FALSE(bind_multi_capture(view, "L", {with_comma[0]}, 0));
  EXPECT_TRUE(base.empty());  // everything went into the view's copy

  // Trailing nodes are cut off; a list shorter than the cut becomes empty.
  EXPECT_TRUE(bind_multi_capture(view, "T", with_comma, 2));
  // Three nodes minus a cut of 2 leave one. A cut of 7 must stop at empty, as the unsigned 3 - 7
  // would wrap around.
  EXPECT_EQ(view.env().find_multi("T")->size(), 1u);
  EXPECT_TRUE(bind_multi_capture(view, "E", with_comma, 7));
  EXPECT_TRUE(view.env().find_multi("E")->empty());
  // An anonymous ellipsis stores nothing.
  CaptureView untouched(base);
  EXPECT_TRUE(bind_multi_capture(untouched, std::nullopt, with_comma, 0));
  EXPECT_FALSE(untouched.copied());
}

TEST(CaptureEnv, ViewCopiesOnFirstWriteAndCommitsOnlyOnRequest) {
  auto doc = parse("a; b;");
  SyntaxNode a = find_node(*doc, "identifier", "a");
  SyntaxNode b = find_node(*doc, "identifier", "b");
  CaptureEnv env;
  env.set_single("A", a);
  {
    CaptureView view(env);
    // Addresses are compared because equal contents would not show whether a copy was made.
    EXPECT_EQ(&view.env(), &env);  // reads go to the caller's environment
    EXPECT_FALSE(view.copied());
    view.mut().set_single("B", b);
    EXPECT_NE(&view.env(), &env);
    EXPECT_EQ(env.find_single("B"), nullptr);
    // A nested view sees the outer copy and commits into it.
    CaptureView inner(view.env());
    inner.mut().set_single("C", a);
    // commit is called through std::move, so `inner` is spent and not used again.
    std::move(inner).commit(view);
    EXPECT_NE(view.env().find_single("C"), nullptr);
    // Dropped without commit: the caller is untouched.
  }
  // Only `A` is left, which proves that neither `B` nor the `C` committed into the view reached
  // the caller.
  EXPECT_EQ(env.singles().size(), 1u);
  CaptureView view(env);
  view.mut().set_single("B", b);
  std::move(view).commit(env);
  EXPECT_EQ(*env.find_single("B"), b);
}

// A list's text is the source range from its first node to its last, so the comma and the comment
// appear although only `a` and `b` are stored. An empty list has no such range and gives no text,
// just like an unbound name or a token without a name.
TEST(CaptureEnv, CaptureText) {
  auto doc = parse("f(a, /* c */ b);");
  SyntaxNode call = find_node(*doc, "call_expression", "f(a, /* c */ b)");
  SyntaxNode a = find_node(*doc, "identifier", "a");
  SyntaxNode b = find_node(*doc, "identifier", "b");
  CaptureEnv env;
  env.set_single("A", call);
  env.set_multi("L", {a, b});
  env.set_multi("E", {});
  env.set_transformed("T", u"made");
  env.set_transformed("A", u"loses");
  auto text = [&](const MetaVarToken& t) {
    auto v = capture_text(env, t);
    return v ? u8(*v) : std::string("<none>");
  };
  EXPECT_EQ(text(MetaVarToken::single("A", true)), "f(a, /* c */ b)");  // single wins over transformed
  EXPECT_EQ(text(MetaVarToken::single("T", true)), "made");
  EXPECT_EQ(text(MetaVarToken::single("Z", true)), "<none>");
  EXPECT_EQ(text(MetaVarToken::named_ellipsis("L")), "a, /* c */ b");
  EXPECT_EQ(text(MetaVarToken::named_ellipsis("E")), "<none>");
  EXPECT_EQ(text(MetaVarToken::named_ellipsis("Z")), "<none>");
  EXPECT_EQ(text(MetaVarToken::discard(true)), "<none>");
  EXPECT_EQ(text(MetaVarToken::ellipsis()), "<none>");
  EXPECT_EQ(get_multi_capture(env, "L").size(), 2u);
  // A single binding is not seen as a list of one.
  EXPECT_TRUE(get_multi_capture(env, "A").empty());
}

TEST(CaptureEnv, InsertTransformedReindentsFromTheSourceLine) {
  // `v` sits 605 units after its line break, beyond the 512 that are searched, so its indentation
  // counts as zero.
  std::string long_line = "x = [" + std::string(600, ' ') + "v];";
  auto doc = parse("if (a) {\n    foo(1);\n}\n" + long_line);
  SyntaxNode call = find_node(*doc, "call_expression", "foo(1)");
  SyntaxNode v = find_node(*doc, "identifier", "v");
  CaptureEnv env;
  env.set_single("C", call);
  env.set_multi("M", {call});
  env.set_single("V", v);

  struct Case {
    MetaVarToken source;
    std::u16string text;
    std::u16string stored;
  };
  // `foo(1)` is indented by four spaces, so four are removed from each line that starts with that
  // many: `    b` becomes `b`, while `  c` has only two and stays. With no captured node there is
  // no indentation to remove, and the text is stored as given.
  const Case cases[] = {
      {MetaVarToken::single("C", true), u"a\n    b\n  c", u"a\nb\n  c"},
      {MetaVarToken::named_ellipsis("M"), u"    a\n    b", u"a\nb"},
      {MetaVarToken::single("C", true), u"one line", u"one line"},
      {MetaVarToken::single("UNBOUND", true), u"a\n    b", u"a\n    b"},
      {MetaVarToken::ellipsis(), u"a\n    b", u"a\n    b"},
      {MetaVarToken::single("V", true), u"a\n    b", u"a\n    b"},  // no line break within 512 units
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.text));
    insert_transformed(env, c.source, "OUT", c.text);
    EXPECT_EQ(*env.find_transformed("OUT"), c.stored);
  }
}

TEST(Indent, ReindentLines) {
  struct Case {
    std::u16string text;
    size_t current, target;
    std::u16string out;
  };
  // The difference between the two widths is what counts. Going from 2 to 0 strips two spaces
  // where a line has them, so ` c` is kept; going from 1 to 3 adds two spaces to each line after
  // the first, even an empty one.
  const Case cases[] = {
      {u"  a\n    b\n c", 2, 0, u"a\n  b\n c"},
      {u"a\nb", 0, 2, u"a\n  b"},
      {u"a\n\nb", 1, 3, u"a\n  \n  b"},
      {u"    a", 4, 0, u"    a"},  // a single line is left alone
      {u"a\n b", 3, 3, u"a\n b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.text));
    EXPECT_EQ(reindent_lines(c.text, c.current, c.target), c.out);
  }
}

TEST(Indent, LastLineIndent) {
  EXPECT_EQ(last_line_indent("a\n    "), 4u);
  EXPECT_EQ(last_line_indent("a\n  b   "), 2u);  // the spaces that begin the line
  EXPECT_EQ(last_line_indent("   "), 3u);
  EXPECT_EQ(last_line_indent(""), 0u);
  // The search covers the last 512 units. 512 spaces still reach the start of the text, 513 do not
  // and give 0, and a line break followed by 511 spaces just fits.
  EXPECT_EQ(last_line_indent(std::string(512, ' ')), 512u);
  EXPECT_EQ(last_line_indent(std::string(513, ' ')), 0u);
  EXPECT_EQ(last_line_indent("x\n" + std::string(511, ' ')), 511u);
}

}  // namespace
}  // namespace brindle
