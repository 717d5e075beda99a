/*
 * Exercises the kind selector language, in which a short CSS-like text becomes a compiled rule.
 * Text goes through parse_kind_selector, and the result is checked as a dump, as a set of
 * matchable kinds, and by running it over parsed sources; refused text is checked by error chain
 * and code. Some cases enter through the "kind" key of a JSON rule instead, which also covers how
 * that key wraps a selector's error.
 */
#include "config/rule/selector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/rule/rule_test_util.h"
#include "language/language.h"

namespace brindle {
namespace {

using ruletest::chain;
using ruletest::matches;
using testing::js;

// The compiled selector's dump, or its error chain.
std::string selector(const std::string& text) {
  // A failed parse comes back as text too, so in a table case it shows up as a mismatch naming the
  // error and the remaining cases still run.
  auto r = parse_kind_selector(text, js());
  return r.ok() ? dump_rule(*r, js()) : chain(r.error());
}

TEST(KindSelector, Compiles) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // The rightmost name is the node being tested, and what stands to its left becomes a relation on
  // it. A space gives inside(end), ">" inside(neighbor), "+" follows(neighbor) and "~"
  // follows(end). Longer chains nest leftwards: in "program number ~ identifier" the identifier
  // follows a number, and that number is inside a program. Commas add entries to the outer any, so
  // blank text leaves it with none.
  for (const Case& c : std::vector<Case>{
           {"identifier", "any[all[kind:identifier]]"},
           {"  identifier\n", "any[all[kind:identifier]]"},
           {"call_expression identifier", "any[all[all[kind:identifier],inside(end){all[kind:call_expression]}]]"},
           {"call_expression > identifier",
            "any[all[all[kind:identifier],inside(neighbor){all[kind:call_expression]}]]"},
           {"call_expression>identifier", "any[all[all[kind:identifier],inside(neighbor){all[kind:call_expression]}]]"},
           {"number + identifier", "any[all[all[kind:identifier],follows(neighbor){all[kind:number]}]]"},
           {"number ~ identifier", "any[all[all[kind:identifier],follows(end){all[kind:number]}]]"},
           {"number \t identifier", "any[all[all[kind:identifier],inside(end){all[kind:number]}]]"},
           {"program number ~ identifier",
            "any[all[all[kind:identifier],follows(end){all[all[kind:number],inside(end){all[kind:program]}]}]]"},
           {"number, identifier", "any[all[kind:number],all[kind:identifier]]"},
           {"", "any[]"},
           {"   ", "any[]"},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(selector(c.text), c.expected);
  }
}

TEST(KindSelector, Errors) {
  struct Case {
    std::string text;
    std::string expected;
    SelectorSyntaxErrorKind kind;
  };
  // Whitespace matters here. "number , identifier" is refused although "number, identifier"
  // compiles, and a tab right after a name is illegal although one that comes after a space is
  // accepted.
  for (const Case& c : std::vector<Case>{
           {"number , identifier", "Missing Selector", SelectorSyntaxErrorKind::kMissingSelector},
           {"identifier >", "Missing Selector", SelectorSyntaxErrorKind::kMissingSelector},
           {"identifier,", "Missing Selector", SelectorSyntaxErrorKind::kMissingSelector},
           {"(identifier)", "Missing Selector", SelectorSyntaxErrorKind::kMissingSelector},
           {"identifier.b", "class-selector is not supported yet", SelectorSyntaxErrorKind::kUnsupported},
           {".b", "class-selector is not supported yet", SelectorSyntaxErrorKind::kUnsupported},
           {"identifier:b", "pseudo-class-selector is not supported yet", SelectorSyntaxErrorKind::kUnsupported},
           {":b", "pseudo-class-selector is not supported yet", SelectorSyntaxErrorKind::kUnsupported},
           {"identifier(number)", "Unexpected token", SelectorSyntaxErrorKind::kUnexpectedToken},
           {"identifier)", "Unexpected token", SelectorSyntaxErrorKind::kUnexpectedToken},
           {"identifier1", "Illegal character 1 encountered", SelectorSyntaxErrorKind::kIllegalCharacter},
           {"identifier\tnumber", "Illegal character \t encountered", SelectorSyntaxErrorKind::kIllegalCharacter},
           {"identifieré", "Illegal character é encountered", SelectorSyntaxErrorKind::kIllegalCharacter},
           {"no_such_kind", "Invalid Kind | Kind `no_such_kind` is invalid.", SelectorSyntaxErrorKind::kInvalidKind},
           {"if", "Invalid Kind | Kind `if` is invalid.", SelectorSyntaxErrorKind::kInvalidKind},
           // The name is looked up before the character after it is read.
           {"nope1", "Invalid Kind | Kind `nope` is invalid.", SelectorSyntaxErrorKind::kInvalidKind},
       }) {
    SCOPED_TRACE(c.text);
    auto r = parse_kind_selector(c.text, js());
    // Stops the test before error() is read from a result that holds a rule.
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(chain(r.error()), c.expected);
    // The code is the enum value as an integer; both unsupported forms share one code and differ
    // only in their message.
    EXPECT_EQ(r.error().code(), static_cast<int>(c.kind));
  }
  // Through a rule, the selector's own chain hangs below the rule's message. Reading stops at the
  // first unknown name, so only `a` is reported.
  EXPECT_EQ(ruletest::compile_dump(R"j({"kind": "a b c"})j"),
            "Rule contains invalid kind matcher. | Invalid Kind | Kind `a` is invalid.");
}

TEST(KindSelector, KindSetsAreExact) {
  auto one = parse_kind_selector("call_expression > identifier", js());
  auto two = parse_kind_selector("number, string", js());
  auto none = parse_kind_selector("", js());
  ASSERT_TRUE(one.ok() && two.ok() && none.ok());
  // Only the tested node's kind counts: call_expression appears in the relation, yet it is not in
  // the set.
  EXPECT_EQ(rule_matchable_kinds(*one)->members(), std::vector<uint16_t>{kind_id_for_name(js(), "identifier")});
  std::vector<uint16_t> both{kind_id_for_name(js(), "number"), kind_id_for_name(js(), "string")};
  // The ids come from the grammar in no order the test can assume, and the vectors are compared
  // element by element.
  std::sort(both.begin(), both.end());
  EXPECT_EQ(rule_matchable_kinds(*two)->members(), both);
  // With no alternatives the set is present but empty, which agrees with the empty selector
  // matching nothing in the Matching test.
  EXPECT_TRUE(rule_matchable_kinds(*none)->empty());
}

TEST(KindSelector, Matching) {
  struct Case {
    std::string selector;
    std::string source;
    std::string expected;
  };
  // In the first source, `a` lies outside the call. Both b and c are below it at some depth, but
  // only f is its direct child, since b's parent is the arguments node.
  for (const Case& c : std::vector<Case>{
           {"call_expression identifier", "a; f(b, [c]);", "identifier`f`; identifier`b`; identifier`c`"},
           {"call_expression > identifier", "a; f(b, [c]);", "identifier`f`"},
           {"arguments > identifier", "a; f(b, [c]);", "identifier`b`"},
           // The anonymous comma is the sibling just before b, not a.
           {"identifier + identifier", "f(a, b)", ""},
           {"identifier ~ identifier", "f(a, b)", "identifier`b`"},
           {"expression_statement + expression_statement", "a; b; c;",
            "expression_statement`b;`; expression_statement`c;`"},
           {"number, string", "f(1, 'a', x)", "number`1`; string`'a'`"},
           {"", "f(1)", ""},
       }) {
    SCOPED_TRACE(c.selector);
    // The selector is pasted into the JSON unescaped, so a case must not contain double quotes or
    // backslashes.
    EXPECT_EQ(matches("{\"kind\": \"" + c.selector + "\"}", c.source), c.expected);
  }
}

// `count` copies of `name` joined by `combinator`.
std::string repeated(const std::string& name, const std::string& combinator, int count) {
  // The first copy has no combinator before it, so `count` names carry count - 1 combinators: 3
  // names joined by " > " hold 2.
  std::string out = name;
  for (int i = 1; i < count; ++i) out.append(combinator).append(name);
  return out;
}

TEST(KindSelector, CombinatorsPerComplexSelectorAreLimited) {
  // Each combinator nests the compiled rule a level deeper; beyond the limit
  // the selector is refused before anything deep is built.
  for (const std::string combinator : {" ", " > ", " + ", " ~ "}) {
    SCOPED_TRACE("combinator '" + combinator + "'");
    // One name more than the limit gives exactly the limit: 257 names, 256 combinators.
    EXPECT_TRUE(parse_kind_selector(repeated("identifier", combinator, kMaxSelectorCombinators + 1), js()).ok());
    // The first length is one combinator too many; the second is far beyond the limit and must get
    // the same plain error.
    for (int pieces : {kMaxSelectorCombinators + 2, 30001}) {
      auto r = parse_kind_selector(repeated("identifier", combinator, pieces), js());
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().message(), "Selector has more than 256 combinators");
      EXPECT_EQ(r.error().code(), static_cast<int>(SelectorSyntaxErrorKind::kTooManyCombinators));
    }
  }
  // Alternatives do not nest: the count starts again after each comma.
  const std::string at_limit = repeated("identifier", " > ", kMaxSelectorCombinators + 1);
  // 512 combinators in total, but 256 in each alternative.
  EXPECT_TRUE(parse_kind_selector(at_limit + ", " + at_limit, js()).ok());
  // Commas are not combinators, so even 30001 alternatives compile.
  EXPECT_TRUE(parse_kind_selector(repeated("identifier", ", ", 30001), js()).ok());
  EXPECT_EQ(ruletest::compile_dump("{\"kind\": \"" + repeated("identifier", " ~ ", 30001) + "\"}"),
            "Rule contains invalid kind matcher. | Selector has more than 256 combinators");
}

TEST(KindSelector, SelectorsAtTheCombinatorLimitMatch) {
  // 257 nested arrays: the innermost has 256 array ancestors in a row, the
  // next one out only 255; likewise for the last two of 257 statements.
  // (Tested at those nodes only: a search over every node is quadratic.)
  const int pieces = kMaxSelectorCombinators + 1;
  struct Case {
    std::string selector;
    std::string source;
    std::string kind;
  };
  std::string statements;
  // The statements are adjacent siblings with nothing between them, as "+" requires.
  for (int i = 0; i < pieces; ++i) statements.append("a;");
  for (const Case& c : std::vector<Case>{
           {repeated("array", " > ", pieces), std::string(pieces, '[') + std::string(pieces, ']'), "array"},
           {repeated("expression_statement", " + ", pieces), statements, "expression_statement"},
       }) {
    SCOPED_TRACE(c.kind);
    auto rule = parse_kind_selector(c.selector, js());
    ASSERT_TRUE(rule.ok());
    auto doc = testing::parse(c.source);
    std::vector<SyntaxNode> nodes;
    SubtreeWalk walk(doc->root());
    while (std::optional<SyntaxNode> n = walk.next()) {
      // Collecting by kind leaves out the wrapping and nested nodes of other kinds, so an index
      // counts arrays or statements only.
      if (n->kind() == c.kind) nodes.push_back(*n);
    }
    // Guards the fixed indexes below and confirms that the source parsed into the expected chain.
    ASSERT_EQ(nodes.size(), static_cast<size_t>(pieces));
    // Pre-order: the innermost array and the last statement come last.
    EXPECT_TRUE(match_compiled_rule(*rule, nodes[pieces - 1]));
    // This node has one ancestor or preceding sibling too few, which shows that all 256 relations
    // are really checked.
    EXPECT_FALSE(match_compiled_rule(*rule, nodes[pieces - 2]));
  }
}

}  // namespace
}  // namespace brindle
