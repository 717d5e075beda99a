/*
 * Compiles pattern snippets and compares the element tree, the build error or the set of matchable
 * kinds with literal expected values. The table tests go through compile_dump, which folds success
 * and failure into one string, while the others call compile_pattern themselves to read the error
 * object or the pattern's fields. Those direct calls skip prepare_pattern_text and use JavaScript
 * only; the CSS case, whose marker is rewritten before parsing, goes through compile_dump.
 */
#include "core/pattern.h"

#include <gtest/gtest.h>

#include "language/language.h"
#include "test_docs.h"

namespace brindle {
namespace {

using testing::css;
using testing::js;

// Gives one string for each outcome, so a single EXPECT_EQ covers trees and errors alike. The " @"
// suffix appears only when the pattern carries a root kind, so a plain dump in a table also
// asserts that root_kind is unset.
std::string compile_dump(std::string_view text, LanguageId lang = js(),
                         std::optional<std::string_view> selector = std::nullopt) {
  auto prepared = prepare_pattern_text(lang, text);
  if (!prepared.ok()) return "prepare failed";
  // Compiled from the prepared text, so error messages quote the expanded form: `$A {}` in CSS is
  // reported as `_A {}`.
  auto p = compile_pattern(*prepared, lang, selector);
  if (!p.ok()) return "error " + std::to_string(p.error().code()) + ": " + p.error().message();
  std::string out = dump_pattern(p->root, lang);
  if (p->root_kind) out += " @" + std::to_string(*p->root_kind);
  return out;
}

TEST(Pattern, CompilesSnippetsIntoElementTrees) {
  struct Case {
    const char* name;
    const char* text;
    const char* dump;
  };
  // The raw strings need the delimiter d because the dumps themselves contain `)"`, as in the
  // closing `")"` of an argument list, which would end a plain raw string early.
  const Case cases[] = {
      {"call descends to the call node", "f(x)",
       R"d(call_expression(identifier"f" arguments("(" identifier"x" ")")))d"},
      {"meta-variable root", "$A", "Single(A, named_only)"},
      {"meta-variable children are not looked at", "$$$ARGS", "NamedEllipsis(ARGS)"},
      {"ellipsis in arguments", "console.log($$$)",
       R"d(call_expression(member_expression(identifier"console" "." property_identifier"log") )d"
       R"d(arguments("(" Ellipsis ")")))d"},
      {"keywords and punctuation are unnamed leaves", "let a = 1",
       R"d(lexical_declaration("let" variable_declarator(identifier"a" "=" number"1")))d"},
      {"a statement with a missing semicolon drops it", "a = 1",
       R"d(assignment_expression(identifier"a" "=" number"1"))d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compile_dump(c.text), c.dump);
  }
}

TEST(Pattern, BuildErrors) {
  struct Case {
    const char* name;
    const char* text;
    LanguageId lang;
    std::optional<std::string_view> selector;
    const char* dump;
  };
  // Blank text is quoted back with its spaces, not trimmed. The selector "(" is a real token of
  // the grammar but still counts as an invalid kind, since a selector must name a named node.
  const Case cases[] = {
      {"empty text", "", js(), std::nullopt, "error 2: No AST root is detected. Please check the pattern source ``."},
      {"blank text", "   ", js(), std::nullopt,
       "error 2: No AST root is detected. Please check the pattern source `   `."},
      {"two statements", "a; b", js(), std::nullopt,
       "error 3: Multiple AST nodes are detected. Please check the pattern source `a; b`."},
      {"expanded text in the message", "$A {} $B {}", css(), std::nullopt,
       "error 3: Multiple AST nodes are detected. Please check the pattern source `_A {} _B {}`."},
      {"unknown selector", "class A { f() {} }", js(), "no_such_kind", "error 4: Kind `no_such_kind` is invalid."},
      {"anonymous kind as selector", "a(b)", js(), "(", "error 4: Kind `(` is invalid."},
      {"selector not in context", "a + b", js(), "method_definition",
       "error 5: Fails to create Contextual pattern: selector `method_definition` matches no node in the "
       "context `a + b`."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compile_dump(c.text, c.lang, c.selector), c.dump);
  }
}

// The debug form names the error variant and quotes its data, where message() is a sentence.
// "nope" is no kind of the grammar, while "pair" is one that the context `a` lacks, so the two
// fail differently.
TEST(Pattern, BuildErrorDebugForms) {
  auto debug = [](std::string_view text, std::optional<std::string_view> selector) {
    auto p = compile_pattern(text, js(), selector);
    return p.ok() ? std::string("ok") : p.error().debug();
  };
  EXPECT_EQ(debug("", std::nullopt), R"d(NoContent(""))d");
  EXPECT_EQ(debug("a; b", std::nullopt), R"d(MultipleNode("a; b"))d");
  EXPECT_EQ(debug("a", "nope"), R"d(InvalidKind(InvalidKindName("nope")))d");
  EXPECT_EQ(debug("a", "pair"), R"d(NoSelectorInContext { context: "a", selector: "pair" })d");
}

TEST(Pattern, ContextualPatterns) {
  LanguageId lang = js();
  uint16_t pair = kind_id_for_name(lang, "pair");
  uint16_t program = kind_id_for_name(lang, "program");
  // The parentheses make the braces an object literal; at the start of a statement they would open
  // a block and there would be no pair to select.
  EXPECT_EQ(compile_dump("({ $K: $V })", lang, "pair"),
            R"d(pair(Single(K, named_only) ":" Single(V, named_only)) @)d" + std::to_string(pair));
  // The selected node may be the context's root itself.
  EXPECT_EQ(compile_dump("a", lang, "program"),
            R"d(program(expression_statement(identifier"a")) @)d" + std::to_string(program));
  // A bare `$A` can match any kind; the selector narrows the set to the kind of the node it
  // picked.
  auto p = compile_pattern("$A", lang, "identifier");
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->matchable_kinds()->members(), std::vector<uint16_t>{kind_id_for_name(lang, "identifier")});
}

TEST(Pattern, MatchableKinds) {
  LanguageId lang = js();
  // Names are joined without a separator, which stays readable because the expected sets have one
  // member. "any" stands for an absent set, meaning that kind cannot be used to rule a node out.
  auto kinds = [&](std::string_view text, StrictnessLevel level = StrictnessLevel::kSmart) -> std::string {
    auto p = compile_pattern(text, lang);
    if (!p.ok()) return p.error().message();
    // Strictness is set on the finished pattern and matchable_kinds is asked afterwards, so the
    // same compiled tree can answer differently: `f(x)` gives call_expression at kSmart and no
    // restriction at kTemplate.
    p->strictness = level;
    auto set = p->matchable_kinds();
    if (!set) return "any";
    std::string out;
    for (uint16_t k : set->members()) out += std::string(ts_language_symbol_name((*grammar_for(lang))->ts, k));
    return out;
  };
  EXPECT_EQ(kinds("f(x)"), "call_expression");
  EXPECT_EQ(kinds("x"), "identifier");
  EXPECT_EQ(kinds("$A"), "any");
  EXPECT_EQ(kinds("f(x)", StrictnessLevel::kTemplate), "any");
  // An error leaf accepts a node of any kind with its text.
  EXPECT_EQ(kinds("\x01"), "any");
}

TEST(Pattern, CollectPatternVars) {
  // `$$B` and `$$$D` count as named variables, `$_C` is left out for its underscore, the bare
  // `$$$` has no name, and the second `$A` collapses into the set.
  auto p = compile_pattern("f($A, $$B, $_C, $$$D, $$$, $A)", js());
  ASSERT_TRUE(p.ok());
  std::unordered_set<std::string> names;
  collect_pattern_vars(p->root, names);
  EXPECT_EQ(names, (std::unordered_set<std::string>{"A", "B", "D"}));
}

TEST(Pattern, DeepNestingIsRefusedNotOverflowed) {
  std::string deep = std::string(5000, '[') + std::string(5000, ']');
  auto p = compile_pattern(deep, js());
  ASSERT_FALSE(p.ok());
  EXPECT_EQ(p.error().code(), static_cast<int>(PatternBuildErrorKind::kParse));
  EXPECT_EQ(p.error().message(), "Fails to parse the pattern query: `pattern nests deeper than 256 levels`");
  // 255 arrays and the leaves inside the innermost one: 256 levels.
  EXPECT_TRUE(compile_pattern(std::string(255, '[') + std::string(255, ']'), js()).ok());
  // One more array puts the innermost leaves at level 257, the first depth that is refused.
  EXPECT_FALSE(compile_pattern(std::string(256, '[') + std::string(256, ']'), js()).ok());
  // The element tree stops one level past the limit: a snippet nested far
  // deeper is refused without a tree whose destruction would recurse as deep.
  std::string deeper = std::string(100000, '[') + std::string(100000, ']');
  auto q = compile_pattern(deeper, js());
  ASSERT_FALSE(q.ok());
  EXPECT_EQ(q.error().message(), "Fails to parse the pattern query: `pattern nests deeper than 256 levels`");
}

TEST(Pattern, StrictnessNames) {
  // Each name must survive the trip to a level and back. The lookup is case sensitive, so "Smart"
  // finds nothing.
  for (std::string_view name : {"cst", "smart", "ast", "relaxed", "signature", "template"}) {
    auto level = strictness_from_name(name);
    ASSERT_TRUE(level.has_value()) << name;
    EXPECT_EQ(strictness_name(*level), name);
  }
  EXPECT_FALSE(strictness_from_name("Smart").has_value());
}

}  // namespace
}  // namespace brindle
