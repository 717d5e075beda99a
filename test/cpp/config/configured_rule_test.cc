/*
 * Checks how a configured rule combines its matcher, constraints, utils and transforms, using JSON
 * configs run against small JavaScript sources. Each test builds a rule from JSON text and parses
 * a source, then either collects the text of all matches or tests one chosen node. Single-node
 * tests use the call that returns a match with its own environment, or the one that writes to an
 * environment supplied by the test, which shows what a failed match leaves behind.
 */
#include "config/configured_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/rule_config.h"
#include "core/match_iterator.h"
#include "core/test_docs.h"
#include "support/json_text.h"

namespace brindle {
namespace {

using test::json;
using testing::find_node;
using testing::js;
using testing::parse;
using testing::u8;

// The "rule" key must be present, because its lookup is dereferenced; the other three are passed
// on as find returns them, so configs may omit them. EXPECT is used since gtest's ASSERT macros
// need a function that returns void.
ConfiguredRule build(std::string_view text) {
  JsonValue v = json(text);
  auto read = read_rule_config(*v.find("rule"), v.find("constraints"), v.find("transform"), v.find("utils"));
  EXPECT_TRUE(read.ok()) << read.error().message();
  auto built = build_configured_rule(std::move(read).value(), DeserializeEnv::with_new_tables(js()));
  EXPECT_TRUE(built.ok()) << built.error().join("\n |->");
  return std::move(built).value();
}

// "text" of every match in the document, in pre-order, as findAll walks.
std::vector<std::string> find_all(const ConfiguredRule& rule, const SyntaxDocument& doc) {
  std::vector<std::string> out;
  const auto& kinds = rule.matchable_kinds();
  // A rule may have no set of possible kinds; the iterator then gets a null pointer instead.
  MatchIterator<ConfiguredRule> it(doc.root(), rule, kinds ? &*kinds : nullptr);
  while (auto m = it.next()) out.push_back(m->node.text());
  return out;
}

// The placeholder keeps a missing capture apart from one whose text is empty.
std::string single(const CaptureEnv& env, std::string_view name) {
  const SyntaxNode* n = env.find_single(name);
  return n == nullptr ? "(unbound)" : n->text();
}

// "(none)" means that the variable was never set, which is different from a transform that
// produced the empty text; several tests below depend on that difference.
std::string transformed(const CaptureEnv& env, std::string_view name) {
  const std::u16string* t = env.find_transformed(name);
  return t == nullptr ? "(none)" : u8(*t);
}

TEST(MatchConfiguredRule, ConstraintsOnSingleCaptures) {
  // Two rows need a closer look. In the fourth, f(1) fails because 1 is no identifier, while g(1)
  // passes because A is unbound there and its constraint has nothing to test. In the last, $A
  // already holds the declared name when B is checked, so "a + 1" fits "let a" but not "let b".
  struct Case {
    const char* name;
    const char* config;
    const char* source;
    std::vector<std::string> matches;
  } cases[] = {
      {"constraint by kind",
       R"j({"rule": {"pattern": "let $A = $B"}, "constraints": {"B": {"kind": "identifier"}}})j",
       "let a = 1; let b = foo;",
       {"let b = foo;"}},
      {"constraint by regex",
       R"j({"rule": {"pattern": "$F($$$)"}, "constraints": {"F": {"regex": "^log"}}})j",
       "log(1); warn(2); logger(3)",
       {"log(1)", "logger(3)"}},
      {"multi capture constraint is never applied",
       R"j({"rule": {"pattern": "f($$$ARGS)"}, "constraints": {"ARGS": {"kind": "identifier"}}})j",
       "f(1, 2)",
       {"f(1, 2)"}},
      {"constraint on a name this match did not bind",
       R"j({"rule": {"any": [{"pattern": "f($A)"}, {"pattern": "g($B)"}]}, "constraints": {"A": {"kind": "identifier"}}})j",
       "f(1); g(1); f(x)",
       {"g(1)", "f(x)"}},
      {"constraint reusing a bound name needs an equal node",
       R"j({"rule": {"pattern": "let $A = $B"}, "constraints": {"B": {"pattern": "$A + 1"}}})j",
       "let a = a + 1; let b = a + 1;",
       {"let a = a + 1;"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfiguredRule rule = build(c.config);
    auto doc = parse(c.source);
    EXPECT_EQ(find_all(rule, *doc), c.matches);
  }
}

// $C occurs only in the constraint on B, yet it must be in the returned environment and usable by
// transforms: "xy" gives T "XY", and U drops the first character to give "Y".
TEST(MatchConfiguredRule, ConstraintBindingsReachTheMatchAndTransforms) {
  ConfiguredRule rule = build(R"j({"rule": {"pattern": "let $A = $B"}, "constraints": {"B": {"pattern": "$C + 1"}},
      "transform": {"T": "convert($C, toCase=upperCase)", "U": "substring($T, startChar=1)"}})j");
  auto doc = parse("let a = xy + 1;");
  auto m = match_configured_rule(rule, find_node(*doc, "lexical_declaration", "let a = xy + 1;"));
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(single(m->env, "A"), "a");
  EXPECT_EQ(single(m->env, "C"), "xy");
  // U reads T, computed before it.
  EXPECT_EQ(transformed(m->env, "T"), "XY");
  EXPECT_EQ(transformed(m->env, "U"), "Y");
}

// A's constraint succeeds and would bind X, but B is an identifier and not a number, so the match
// as a whole fails. X must then be absent from the caller's environment, whichever constraint ran
// first.
TEST(MatchConfiguredRule, FailedConstraintBindsNothingOfItsOwn) {
  ConfiguredRule rule = build(R"j({"rule": {"pattern": "let $A = $B"},
      "constraints": {"A": {"pattern": "$X"}, "B": {"kind": "number"}}})j");
  auto doc = parse("let a = b;");
  CaptureEnv env;
  CaptureView view = CaptureView::direct(env);
  EXPECT_FALSE(match_configured_rule_with_env(rule, find_node(*doc, "lexical_declaration", "let a = b;"), view));
  EXPECT_EQ(env.find_single("X"), nullptr);
}

TEST(MatchConfiguredRule, KindPreFilterLeavesTheEnvironmentAlone) {
  ConfiguredRule rule = build(R"j({"rule": {"all": [{"kind": "number"}, {"pattern": "$N"}]}})j");
  auto doc = parse("x + 1");
  CaptureEnv env;
  // The earlier binding makes both kinds of damage visible: a cleared environment would hold no
  // singles, and a leaked N would make two.
  env.set_single("KEEP", doc->root());
  CaptureView view = CaptureView::direct(env);
  EXPECT_FALSE(match_configured_rule_with_env(rule, find_node(*doc, "identifier", "x"), view));
  EXPECT_EQ(env.singles().size(), 1u);
  auto m = match_configured_rule(rule, find_node(*doc, "number", "1"));
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(single(m->env, "N"), "1");
}

// The g branch matches, so $A has no text. T must still be set, to the empty text; a skipped
// transform would show as "(none)".
TEST(MatchConfiguredRule, TransformsWithoutSourceTextGiveTheEmptyText) {
  ConfiguredRule rule = build(R"j({"rule": {"any": [{"pattern": "f($A)"}, {"pattern": "g($B)"}]},
      "transform": {"T": "substring($A, startChar=1)"}})j");
  auto doc = parse("g(1)");
  auto m = match_configured_rule(rule, find_node(*doc, "call_expression", "g(1)"));
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(transformed(m->env, "T"), "");
}

// The transform result belongs in the environment behind the view, where T is the first character
// of "xyz"; the one passed as the last argument must stay empty.
TEST(MatchConfiguredRule, OuterEnvironmentIsNotChanged) {
  ConfiguredRule rule = build(R"j({"rule": {"pattern": "f($A)"}, "transform": {"T": "substring($A, endChar=1)"}})j");
  auto doc = parse("f(xyz)");
  CaptureEnv outer;
  CaptureEnv env;
  CaptureView view = CaptureView::direct(env);
  ASSERT_TRUE(match_configured_rule_with_env(rule, find_node(*doc, "call_expression", "f(xyz)"), view, &outer));
  EXPECT_EQ(transformed(env, "T"), "x");
  EXPECT_TRUE(outer.empty());
}

TEST(MatchConfiguredRule, IndependentEnvironmentsPerCall) {
  // Without bounds, substring returns the whole text, so T starts as "a" in both results.
  ConfiguredRule rule = build(R"j({"rule": {"pattern": "f($A)"}, "transform": {"T": "substring($A,)"}})j");
  auto doc = parse("f(a)");
  SyntaxNode call = find_node(*doc, "call_expression", "f(a)");
  auto first = match_configured_rule(rule, call);
  auto second = match_configured_rule(rule, call);
  ASSERT_TRUE(first && second);
  // Changes one result only; if the two matches shared storage, the second would read "changed".
  first->env.set_transformed("T", u"changed");
  EXPECT_EQ(transformed(second->env, "T"), "a");
}

TEST(MatchConfiguredRule, SingleRelationYieldsTheRelatedNode) {
  // One relational key: the match is the node the relation found, so an
  // ancestor reports the same descendant once per ancestor tested.
  ConfiguredRule has = build(R"j({"rule": {"has": {"kind": "number", "stopBy": "end"}}})j");
  auto doc = parse("f(1)");
  auto m = match_configured_rule(has, find_node(*doc, "call_expression", "f(1)"));
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->node.kind(), "number");
  // The four ancestors of the number each report it: the program, the expression statement, the
  // call and its arguments. The number itself has no descendant to find.
  EXPECT_EQ(find_all(has, *doc), (std::vector<std::string>{"1", "1", "1", "1"}));
  // Combined with another key, the tested node is the match.
  ConfiguredRule both = build(R"j({"rule": {"kind": "call_expression", "has": {"kind": "number", "stopBy": "end"}}})j");
  EXPECT_EQ(find_all(both, *doc), (std::vector<std::string>{"f(1)"}));
}

// The rule is only a reference to a util, so F and X are bound inside that util. The constraint
// must see X, which rejects c(1), and the transform must see F, which turns "a" into "A".
TEST(MatchConfiguredRule, UtilBindingsAndKinds) {
  ConfiguredRule rule = build(R"j({"rule": {"matches": "call"}, "utils": {"call": {"pattern": "$F($X)"}},
      "constraints": {"X": {"kind": "identifier"}}, "transform": {"N": "convert($F, toCase=upperCase)"}})j");
  auto doc = parse("a(b); c(1)");
  EXPECT_EQ(find_all(rule, *doc), std::vector<std::string>{"a(b)"});
  auto m = match_configured_rule(rule, find_node(*doc, "call_expression", "a(b)"));
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(transformed(m->env, "N"), "A");
}

TEST(MatchConfiguredRule, TransformBudgetBoundsEachChainNotTheirSum) {
  // 8,579 code units: a budget of 16 times that per chain. Eighteen copies
  // of the whole program side by side all fit; a chain that doubles the
  // program stops at its fourth step (2 + 4 + 8 + 16 times the program
  // passes 16), and what follows it has only the empty text.
  const std::string source = std::string(8578, 'a') + ";";
  std::string transforms;
  // Together the copies come to 18 * 8,579 = 154,422 code units, more than the 137,264 of one
  // budget, so a budget shared by all transforms would leave some of them empty.
  for (int i = 1; i <= 18; ++i) {
    transforms += "\"C" + std::to_string(i) + "\": \"substring($P, startChar=0)\", ";
  }
  // D1 reads the program and each later step reads the one before it. The source has no newline,
  // so '(.*)' captures all of it and '$1$1' writes it twice. The last entry omits the comma to
  // keep the JSON valid.
  for (int i = 1; i <= 5; ++i) {
    transforms += "\"D" + std::to_string(i) + "\": \"replace($" + (i == 1 ? std::string("P") : "D" + std::to_string(i - 1)) +
                  ", replace='(.*)', by='$1$1')\"" + (i < 5 ? ", " : "");
  }
  ConfiguredRule rule = build(R"j({"rule": {"kind": "program", "pattern": "$P"}, "transform": {)j" + transforms + "}}");
  auto doc = parse(source);
  auto m = match_configured_rule(rule, doc->root());
  ASSERT_TRUE(m);
  for (int i = 1; i <= 18; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(transformed(m->env, "C" + std::to_string(i)), source);
  }
  // The sizes are 17,158, 34,316 and 68,632, then 0 twice. A zero also proves that the variable
  // was set, since a missing one would give the six characters of "(none)".
  const size_t doubled[] = {2 * source.size(), 4 * source.size(), 8 * source.size(), 0, 0};
  for (int i = 1; i <= 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(transformed(m->env, "D" + std::to_string(i)).size(), doubled[i - 1]);
  }
}

}  // namespace
}  // namespace brindle
