/*
 * Exercises pattern matching from whole runs down to single decisions. The table-driven cases go
 * through find_all, which prepares and compiles a pattern, walks a parsed snippet with it and
 * renders the matches as text. The other tests call the layers below directly: matching one node,
 * matching into an existing capture environment, judging one pattern element against one node,
 * checking leftover siblings, and walking a subtree. Nodes point into their parsed document, so
 * each test keeps that document in scope for as long as it uses them.
 */
#include "core/matcher.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/match_iterator.h"
#include "language/language.h"
#include "test_docs.h"

namespace brindle {
namespace {

using testing::find_node;
using testing::js;
using testing::parse;
using testing::u8;

// "text {A=x L=[a|,|b]}" for one match, names sorted.
std::string dump_match(const MatchedNode& m) {
  std::vector<std::string> parts;
  for (const auto& [name, node] : m.env.singles()) parts.push_back(name + "=" + node.text());
  // A captured separator is a list entry of its own, so `a, b` prints as [a|,|b]. An ellipsis
  // bound to nothing still prints as NAME=[], which keeps it distinct from one that was never
  // bound.
  for (const auto& [name, list] : m.env.multis()) {
    std::string s = name + "=[";
    for (size_t i = 0; i < list.size(); ++i) {
      if (i > 0) s += "|";
      s += list[i].text();
    }
    parts.push_back(s + "]");
  }
  // Sorting frees the expected strings from the environment's iteration order: `$F($A)` on g(x)
  // prints A=x before F=g whichever is yielded first.
  std::sort(parts.begin(), parts.end());
  std::string out = m.node.text();
  if (!parts.empty()) {
    out += " {";
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? " " : "") + parts[i];
    out += "}";
  }
  return out;
}

// Every match of the pattern in the document, in walk order, joined by "; ".
std::string find_all(std::string_view source, std::string_view pattern_text,
                     StrictnessLevel level = StrictnessLevel::kSmart, LanguageId lang = js()) {
  auto doc = parse(source, lang);
  // Preparation can rewrite the pattern for the language, as when CSS turns `$A` into `_A`, so it
  // has to come before compilation.
  auto prepared = prepare_pattern_text(lang, pattern_text);
  auto pattern = compile_pattern(*prepared, lang);
  // A compile error becomes the result text, so a bad table row fails with the message in its diff
  // and the following rows still run.
  if (!pattern.ok()) return "error: " + pattern.error().message();
  // The level has to be set before the kinds are asked for, because the set depends on it: a
  // template pattern reports no kind limit where a smart one names its root kind.
  pattern->strictness = level;
  // An empty optional means that a node of any kind may match, which the iterator is told with a
  // null filter. The set is handed over by address, so it stays in a local for the whole loop.
  std::optional<KindSet> kinds = pattern->matchable_kinds();
  MatchIterator<CompiledPattern> it(doc->root(), *pattern, kinds ? &*kinds : nullptr);
  std::string out;
  while (auto m = it.next()) out += (out.empty() ? "" : "; ") + dump_match(*m);
  return out;
}

struct Case {
  const char* name;
  const char* source;
  const char* pattern;
  StrictnessLevel level;
  const char* matches;
};

// The trace carries the level as well as the name, because several rows share a name and differ
// only in level.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " [" + std::string(strictness_name(c.level)) + "]");
    EXPECT_EQ(find_all(c.source, c.pattern, c.level), c.matches);
  }
}

constexpr StrictnessLevel kCst = StrictnessLevel::kCst;
constexpr StrictnessLevel kSmart = StrictnessLevel::kSmart;
constexpr StrictnessLevel kAst = StrictnessLevel::kAst;
constexpr StrictnessLevel kRelaxed = StrictnessLevel::kRelaxed;
constexpr StrictnessLevel kSignature = StrictnessLevel::kSignature;
constexpr StrictnessLevel kTemplate = StrictnessLevel::kTemplate;

// Identical entries in the expected text are different nodes with the same text. For `(1)` the
// program, the statement and the parenthesized expression all cover the whole source, so `$$A`
// reports it three times before the three leaves. When a name is repeated, the capture left at the
// end is the later node, which is why A prints as `g( 1 )` and not `g(1)`.
TEST(Matcher, MetaVariables) {
  run_cases({
      {"single binds", "f(1); g(2);", "f($A)", kSmart, "f(1) {A=1}"},
      {"the same name must agree", "f(x, x); f(x, y);", "f($A, $A)", kSmart, "f(x, x) {A=x}"},
      {"agreement is structural", "f(g(1), g( 1 ));", "f($A, $A)", kSmart, "f(g(1), g( 1 )) {A=g( 1 )}"},
      {"$$A takes unnamed nodes too", "(1)", "$$A", kSmart,
       "(1) {A=(1)}; (1) {A=(1)}; (1) {A=(1)}; ( {A=(}; 1 {A=1}; ) {A=)}"},
      {"discard binds nothing", "f(1, 2);", "f($_, $_B)", kSmart, "f(1, 2)"},
      {"pattern $A matches every named node", "f(1)", "$A", kSmart,
       "f(1) {A=f(1)}; f(1) {A=f(1)}; f(1) {A=f(1)}; f {A=f}; (1) {A=(1)}; 1 {A=1}"},
      {"nested matches, outer first", "f(g(x));", "$F($A)", kSmart, "f(g(x)) {A=g(x) F=f}; g(x) {A=x F=g}"},
  });
}

// An ellipsis never backs up to try a longer run. In `f($$$A, $B)` on f(1, 2, 3), $B accepts an
// early argument, the rest is left over and the match fails, although A=[1|,|2] with B=3 would
// fit. In `f($$$A, x)` only x can end the run, so it passes 1 and 2, and the comma just before x
// is dropped from the capture. A pattern that is nothing but `$$$A` binds each visited node as a
// single, not as a list.
TEST(Matcher, Ellipses) {
  run_cases({
      {"trailing unnamed leaves are cut off", "console.log(); console.log(a, b);", "console.log($$$)", kSmart,
       "console.log(); console.log(a, b)"},
      {"named ellipsis keeps separators", "console.log(a, b);", "console.log($$$ARGS)", kSmart,
       "console.log(a, b) {ARGS=[a|,|b]}"},
      {"empty named ellipsis", "f();", "f($$$ARGS)", kSmart, "f() {ARGS=[]}"},
      {"ellipsis stops at the first sibling that matches", "f(1, 2, 3);", "f($$$A, $B)", kSmart, ""},
      {"ellipsis then a named element", "f(1, 2, x);", "f($$$A, x)", kSmart, "f(1, 2, x) {A=[1|,|2]}"},
      {"ellipsis absorbs up to the fixed tail", "f(1, 2, 3, z);", "f(1, $$$MID, z)", kSmart,
       "f(1, 2, 3, z) {MID=[2|,|3]}"},
      {"root ellipsis binds a single", "x;", "$$$A", kSmart, "x; {A=x;}; x; {A=x;}; x {A=x}; ; {A=;}"},
      // The first takes one candidate and loses it to the comma it passes
      // over; that comma element is never matched.
      {"two ellipses in a row", "f(1, 2);", "f($$$A, $$$B)", kSmart, "f(1, 2) {A=[] B=[,|2]}"},
      {"ellipsis in statements", "function f() { a(); b(); c(); }", "function f() { $$$BODY }", kSmart,
       "function f() { a(); b(); c(); } {BODY=[a();|b();|c();]}"},
  });
}

// Many rows repeat one source and pattern at several levels, so that the level alone explains the
// result. With `let a = 1` on `let a = 1;` the semicolon is left over in the candidate: smart and
// relaxed let it remain, ast and cst do not. In `foo($A, $$$B)` on foo(1), ast gets past the
// absent comma but leaves B unbound, so the output has no B=[].
TEST(Matcher, StrictnessLevels) {
  run_cases({
      {"smart leaves a missing comma element", "foo(1);", "foo($A, $$$B)", kSmart, ""},
      {"ast passes over it", "foo(1);", "foo($A, $$$B)", kAst, "foo(1) {A=1}"},
      {"trailing semicolon", "let a = 1;", "let a = 1", kSmart, "let a = 1;"},
      {"trailing semicolon", "let a = 1;", "let a = 1", kAst, ""},
      {"trailing semicolon", "let a = 1;", "let a = 1", kCst, ""},
      {"trailing semicolon", "let a = 1;", "let a = 1", kRelaxed, "let a = 1;"},
      {"cst wants the same tokens", "let a = 1;", "let a = 1;", kCst, "let a = 1;"},
      {"smart passes unnamed candidates", "f(a,);", "f(a)", kSmart, "f(a,)"},
      {"cst does not", "f(a,);", "f(a)", kCst, ""},
      {"relaxed passes comments before a leaf", "f(/* c */ a);", "f(a)", kRelaxed, "f(/* c */ a)"},
      {"relaxed passes comments before a meta-variable", "f(/* c */ a);", "f($A)", kRelaxed, "f(/* c */ a) {A=a}"},
      {"smart does not", "f(/* c */ a);", "f(a)", kSmart, ""},
      {"a comment meeting a branch fails", "f(/* c */ g(a));", "f(g(a))", kRelaxed, ""},
      {"relaxed may leave a trailing comment", "f(a /* c */);", "f(a)", kRelaxed, "f(a /* c */)"},
      {"ast may not", "f(a /* c */);", "f(a)", kAst, ""},
      {"signature ignores identifier text", "f(b); g(b);", "f(a)", kSignature, "f(b); g(b)"},
      {"smart compares it", "f(b); g(b);", "f(a)", kSmart, ""},
      {"template matches leaves by text", "x = 'a'; y = a;", "x = a", kTemplate, ""},
      {"template ignores branch kinds", "let v = f(1);", "let v = g(1)", kTemplate, ""},
      {"template leaf of another kind with the same text", "a;", "a", kTemplate, "a"},
      {"ast lets $$A be left over", "f(1);", "f(1, $$B)", kAst, "f(1)"},
      {"smart does not", "f(1);", "f(1, $$B)", kSmart, ""},
      {"candidates run out after a match", "f(a)", "f(a) + 1", kSmart, ""},
  });
}

TEST(Matcher, ContextualRootKindIsCheckedFirst) {
  LanguageId lang = js();
  // The parentheses make the braces an object literal; at the start of a statement JavaScript
  // would read them as a block.
  auto doc = parse("({ a: 1 }); x;");
  // The whole context is parsed and the `pair` node inside it becomes the pattern root. `$K: $V`
  // alone would not do, since JavaScript reads that form as a labelled statement.
  auto pattern = compile_pattern("({ $K: $V })", lang, "pair");
  ASSERT_TRUE(pattern.ok());
  SyntaxNode pair = find_node(*doc, "pair", "a: 1");
  SyntaxNode x = find_node(*doc, "identifier", "x");
  auto m = match_pattern(*pattern, pair);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(dump_match(*m), "a: 1 {K=a V=1}");
  EXPECT_FALSE(match_pattern(*pattern, x).has_value());

  // A meta-variable root with a root kind still rejects other kinds.
  auto ident = compile_pattern("$A", lang, "identifier");
  ASSERT_TRUE(ident.ok());
  EXPECT_TRUE(match_pattern(*ident, x).has_value());
  EXPECT_FALSE(match_pattern(*ident, pair).has_value());
}

// Matching into a caller's environment is all or nothing: new captures must agree with those
// already there, and they are kept only when the whole pattern matches.
TEST(Matcher, WithEnvCommitsOnlyOnSuccess) {
  LanguageId lang = js();
  auto doc = parse("f(x); f(y);");
  SyntaxNode fx = find_node(*doc, "call_expression", "f(x)");
  SyntaxNode fy = find_node(*doc, "call_expression", "f(y)");
  SyntaxNode y = find_node(*doc, "identifier", "y");
  auto pattern = compile_pattern("$F($A)", lang);
  ASSERT_TRUE(pattern.ok());

  CaptureEnv env;
  // A is bound to y in advance, so f(x) has to fail on its argument, after the callee has already
  // matched $F.
  bind_single_capture(env, "A", y);
  EXPECT_FALSE(match_pattern_with_env(*pattern, fx, env).has_value());
  EXPECT_EQ(env.singles().size(), 1u);  // F bound during the failed match is gone
  // The same environment still works after the failure: the argument of f(y) agrees with the
  // earlier A=y, and this time F is kept.
  EXPECT_TRUE(match_pattern_with_env(*pattern, fy, env).has_value());
  EXPECT_NE(env.find_single("F"), nullptr);

  // Through a view: the view's base is untouched until the view commits.
  CaptureEnv base;
  // The view stacks a second layer on the environment: a successful match commits into the view,
  // while base stays empty until the view itself commits.
  CaptureView view(base);
  EXPECT_TRUE(match_pattern_with_env(*pattern, fx, view).has_value());
  EXPECT_TRUE(base.empty());
  EXPECT_EQ(view.env().find_single("A")->text(), "x");
  EXPECT_FALSE(match_pattern_with_env(*pattern, fy, view).has_value());  // A=x disagrees
  EXPECT_EQ(view.env().find_single("A")->text(), "x");
}

// The elements are built by hand and fit none of the three candidate nodes, so each row shows what
// a level makes of a mismatch: fail, pass over the node, pass over the element, or pass over both.
TEST(Matcher, ElementVerdicts) {
  auto doc = parse("f(a, /* c */ 1);");
  SyntaxNode comma = find_node(*doc, ",", ",");
  SyntaxNode comment = find_node(*doc, "comment", "/* c */");
  SyntaxNode a = find_node(*doc, "identifier", "a");
  PatternElement semicolon_leaf;
  semicolon_leaf.type = PatternElement::Type::kLeaf;
  semicolon_leaf.kind = 9999;
  semicolon_leaf.text = u";";
  // Copied after the kind is set, so both leaves share it and differ only in being named and in
  // their text.
  PatternElement named_leaf = semicolon_leaf;
  named_leaf.is_named = true;
  named_leaf.text = u"zz";

  struct VerdictCase {
    const PatternElement* e;
    SyntaxNode node;
    StrictnessLevel level;
    MatchVerdict verdict;
  };
  // Ast decides by which side is unnamed: both unnamed skips both, an unnamed element against a
  // named node skips the element, the reverse skips the node, and two named ones fail. Smart
  // passes over unnamed nodes only, and cst over nothing. A comment is a named node, so ast fails
  // on it while relaxed passes over it.
  const VerdictCase cases[] = {
      {&semicolon_leaf, comma, kCst, MatchVerdict::kNoMatch}, {&semicolon_leaf, comma, kSmart, MatchVerdict::kSkipNode},
      {&semicolon_leaf, a, kSmart, MatchVerdict::kNoMatch},   {&semicolon_leaf, comma, kAst, MatchVerdict::kSkipBoth},
      {&semicolon_leaf, a, kAst, MatchVerdict::kSkipElement}, {&named_leaf, comma, kAst, MatchVerdict::kSkipNode},
      {&named_leaf, a, kAst, MatchVerdict::kNoMatch},         {&named_leaf, comment, kRelaxed, MatchVerdict::kSkipNode},
      {&named_leaf, comment, kAst, MatchVerdict::kNoMatch},
  };
  for (const VerdictCase& c : cases) {
    SCOPED_TRACE(c.node.text() + " " + std::string(strictness_name(c.level)));
    CaptureEnv env;
    CaptureView view(env);
    EXPECT_EQ(match_element(*c.e, c.node, view, c.level), c.verdict);
  }
  EXPECT_TRUE(is_comment_node(comment));
  EXPECT_FALSE(is_comment_node(a));
}

// Checks which siblings may remain once the pattern has run out of elements. Smart accepts all
// three kinds of leftover, even the named node; template accepts the comment but not the
// punctuation.
TEST(Matcher, UnskippableRest) {
  auto doc = parse("a; /* c */");
  std::vector<SyntaxNode> semicolon = {find_node(*doc, ";", ";")};
  std::vector<SyntaxNode> comment = {find_node(*doc, "comment", "/* c */")};
  std::vector<SyntaxNode> named = {find_node(*doc, "identifier", "a")};
  struct RestCase {
    StrictnessLevel level;
    bool unnamed, comment, named;  // whether each one may not remain
  };
  const RestCase cases[] = {
      {kCst, true, true, true},       {kSmart, false, false, false},    {kAst, true, true, true},
      {kRelaxed, false, false, true}, {kSignature, false, false, true}, {kTemplate, true, false, true},
  };
  for (const RestCase& c : cases) {
    SCOPED_TRACE(strictness_name(c.level));
    EXPECT_EQ(has_unskippable_rest(semicolon, c.level), c.unnamed);
    EXPECT_EQ(has_unskippable_rest(comment, c.level), c.comment);
    EXPECT_EQ(has_unskippable_rest(named, c.level), c.named);
    // With nothing left over there is nothing to object to, even for cst.
    EXPECT_FALSE(has_unskippable_rest({}, c.level));
  }
}

TEST(MatchIterator, WalksTheSubtreeOnly) {
  auto doc = parse("f(a); g(b);");
  // The walk starts at the first of two statements, so a walk that moved on to the start node's
  // sibling would also report the nodes of `g(b);`.
  SyntaxNode first = find_node(*doc, "expression_statement", "f(a);");
  std::vector<std::string> seen;
  SubtreeWalk walk(first);
  while (auto n = walk.next()) seen.push_back(std::string(n->kind()));
  // Parents come before their children, and punctuation is visited like any other node.
  EXPECT_EQ(seen, (std::vector<std::string>{"expression_statement", "call_expression", "identifier", "arguments", "(",
                                            "identifier", ")", ";"}));
  // A walk started on a leaf yields the leaf only.
  SubtreeWalk leaf(find_node(*doc, "identifier", "b"));
  EXPECT_TRUE(leaf.next().has_value());
  EXPECT_FALSE(leaf.next().has_value());
}

TEST(MatchIterator, KindPredicateAndFilter) {
  LanguageId lang = js();
  auto doc = parse("a(b, c);");
  auto ident = kind_predicate_from_name("identifier", lang);
  ASSERT_TRUE(ident.ok());
  KindSet kinds = ident->matchable_kinds();
  // The iterator works with any matcher type; this one tests only the kind, so its matches carry
  // an empty environment.
  MatchIterator<KindPredicate> it(doc->root(), *ident, &kinds);
  std::string out;
  while (auto m = next_kind_match(it)) {
    out += m->node.text();
    EXPECT_TRUE(m->env.empty());
  }
  EXPECT_EQ(out, "abc");
  // A filter that excludes the kind skips every node without testing.
  KindSet none = KindSet::of(kind_id_for_name(lang, "number"));
  MatchIterator<KindPredicate> filtered(doc->root(), *ident, &none);
  EXPECT_FALSE(filtered.next().has_value());
}

TEST(MatchIterator, DeepTreesDoNotOverflow) {
  // Recursing once per nesting level would need some 20000 stack frames here, so parsing, walking
  // and matching all have to cope with depth.
  std::string deep = "x = " + std::string(20000, '[') + std::string(20000, ']') + ";";
  auto doc = parse(deep);
  auto pattern = compile_pattern("[$A]", js());
  ASSERT_TRUE(pattern.ok());
  std::optional<KindSet> kinds = pattern->matchable_kinds();
  MatchIterator<CompiledPattern> it(doc->root(), *pattern, kinds ? &*kinds : nullptr);
  size_t count = 0;
  while (it.next()) ++count;
  EXPECT_EQ(count, 19999u);  // every array but the empty innermost one

  // The deepest pattern that compiles, matched all the way down.
  std::string nested = std::string(255, '[') + "$A" + std::string(255, ']');
  auto deep_pattern = compile_pattern(nested, js());
  ASSERT_TRUE(deep_pattern.ok()) << deep_pattern.error().message();
  auto target = parse(std::string(255, '[') + "7" + std::string(255, ']'));
  // The first step goes from the program to its statement, the second to the outermost array,
  // where the pattern's own root sits.
  SyntaxNode outer = target->root().child(0)->child(0).value();
  auto m = match_pattern(*deep_pattern, outer);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->env.find_single("A")->text(), "7");
}

}  // namespace
}  // namespace brindle
