/*
 * Checks rules that refer to utils by id: how they match, which references are refused, in what
 * order utils depend on each other, and how very deep chains end. The usual sequence is to make a
 * DeserializeEnv with new tables, register the utils, compile a rule against the same env, check
 * its references and then match. Registration finds cycles, while an undefined id in the rule
 * comes out only in the later reference check. The env has to outlive the matching, because a
 * compiled rule does not keep the util tables alive.
 */
#include "config/rule/referent_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/rule/rule_test_util.h"
#include "core/match_refusal.h"
#include "language/language.h"

namespace brindle {
namespace {

using ruletest::chain;
using ruletest::compile_json;
using ruletest::find_all;
using ruletest::read_rule;
using testing::js;
using testing::parse;

UtilRuleMap utils_of(const std::vector<std::pair<std::string, std::string>>& entries) {
  UtilRuleMap utils;
  for (const auto& [id, json] : entries) utils.emplace(id, read_rule(json));
  return utils;
}

// Registers the utils, compiles the rule and checks its references: the
// matches over `source`, or the first error chain.
std::string run_config(const std::vector<std::pair<std::string, std::string>>& utils, const std::string& rule_json,
                       const std::string& source) {
  // Lives until the function returns, since find_all below still looks the utils up in its tables.
  DeserializeEnv env = DeserializeEnv::with_new_tables(js());
  Status registered = register_util_rules(utils_of(utils), env);
  // The prefix tells which stage failed: "utils: " for registration, "rule: " for compiling or for
  // the reference check.
  if (!registered.ok()) return "utils: " + chain(registered.error());
  auto rule = compile_json(rule_json, env);
  if (!rule.ok()) return "rule: " + chain(rule.error());
  // Compiling accepts an id that is not registered, so this separate step is what reports it.
  Status refs = check_util_references(*rule);
  if (!refs.ok()) return "rule: " + chain(refs.error());
  auto doc = parse(source);
  return find_all(*rule, *doc);
}

TEST(ReferentRule, MatchesUtils) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> utils;
    std::string rule;
    std::string source;
    std::string expected;
  };
  // The reference check covers the rule it is given, including its stop rules and ofRule, but not
  // the bodies of the utils, so an unknown id inside a util just matches nothing. The util that
  // looks for itself ends because each `has` goes one level down: from the statement `f([[1]]);`
  // through the call, the arguments and two arrays to the number. `g(x);` runs out of children
  // without meeting a number.
  for (const Case& c : std::vector<Case>{
           {"a util by id", {{"u", R"j({"kind": "identifier"})j"}}, R"j({"matches": "u"})j", "f(1)", "identifier`f`"},
           {"an undefined id",
            {},
            R"j({"matches": "v"})j",
            "f",
            "rule: Rule contains invalid matches reference. | Rule `v` is not defined."},
           {"an undefined id inside a util is never reported and never matches",
            {{"u", R"j({"matches": "z"})j"}},
            R"j({"matches": "u"})j",
            "f",
            ""},
           {"utils in either order",
            {{"a", R"j({"matches": "b"})j"}, {"b", R"j({"kind": "number"})j"}},
            R"j({"any": [{"matches": "a"}, {"matches": "b"}]})j",
            "f(1)",
            "number`1`"},
           {"a reference through has is no ordering constraint",
            {{"a", R"j({"kind": "arguments", "has": {"matches": "b"}})j"}, {"b", R"j({"kind": "identifier"})j"}},
            R"j({"matches": "a"})j",
            "f(x, 1)",
            "arguments`(x, 1)`"},
           {"a util that looks for itself below terminates",
            {{"u", R"j({"any": [{"kind": "number"}, {"has": {"matches": "u"}}]})j"}},
            R"j({"kind": "expression_statement", "matches": "u"})j",
            "f([[1]]); g(x);",
            "expression_statement`f([[1]]);`"},
           {"a single-relation util yields the related node",
            {{"u", R"j({"has": {"kind": "number"}})j"}},
            R"j({"matches": "u"})j",
            "[1]",
            "number`1`"},
           {"a reference inside a stop rule is checked",
            {},
            R"j({"kind": "number", "inside": {"kind": "program", "stopBy": {"matches": "w"}}})j",
            "1",
            "rule: Rule contains invalid matches reference. | Rule `w` is not defined."},
           {"inside ofRule too",
            {},
            R"j({"nthChild": {"position": 1, "ofRule": {"not": {"matches": "o"}}}})j",
            "1",
            "rule: Rule contains invalid matches reference. | Rule `o` is not defined."},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_config(c.utils, c.rule, c.source), c.expected);
  }
}

// A util may not need its own answer for the node it is being evaluated on. `not`, `any` and `all`
// pass the same node on to their parts, so a reference through them counts as a dependency,
// however deeply it is nested.
TEST(ReferentRule, CyclesAreRejected) {
  const std::string cyclic = "utils: Rule contains invalid matches reference. | Rule `";
  const std::string tail = "` has a cyclic dependency in its `matches` sub-rule.";
  EXPECT_EQ(run_config({{"u", R"j({"matches": "u"})j"}}, R"j({"matches": "u"})j", ""), cyclic + "u" + tail);
  EXPECT_EQ(
      run_config({{"u", R"j({"not": {"any": [{"kind": "number"}, {"matches": "u"}]}})j"}}, R"j({"matches": "u"})j", ""),
      cyclic + "u" + tail);
  std::string two = run_config({{"a", R"j({"matches": "b"})j"}, {"b", R"j({"all": [{"matches": "a"}]})j"}},
                               R"j({"matches": "a"})j", "");
  // Either member of a two-util cycle may be the one named, depending on which is visited first,
  // so both messages are accepted.
  EXPECT_TRUE(two == cyclic + "a" + tail || two == cyclic + "b" + tail) << two;
  // Through ofRule the evaluation would come back to the same node without
  // end, so the build refuses it.
  EXPECT_EQ(run_config({{"u", R"j({"nthChild": {"position": 1, "ofRule": {"matches": "u"}}})j"}},
                       R"j({"matches": "u"})j", ""),
            cyclic + "u" + tail);
  // Through relations each step moves to another node: accepted.
  EXPECT_EQ(run_config({{"u", R"j({"has": {"matches": "u"}})j"}}, R"j({"matches": "u"})j", "a"), "");
}

TEST(ReferentRule, CycleCodes) {
  DeserializeEnv env = DeserializeEnv::with_new_tables(js());
  Status s = register_util_rules(utils_of({{"u", R"j({"matches": "u"})j"}}), env);
  ASSERT_FALSE(s.ok());
  // The outer error says which part of the rule failed and its cause says why. The debug text
  // nests the two and names the util.
  EXPECT_EQ(s.error().code(), static_cast<int>(RuleObjectErrorKind::kMatchesReference));
  ASSERT_NE(s.error().cause(), nullptr);
  EXPECT_EQ(s.error().cause()->code(), static_cast<int>(RuleRefErrorKind::kCyclicRule));
  EXPECT_EQ(s.error().debug(), "MatchesReference(CyclicRule(\"u\"))");
}

TEST(ReferentRule, DependencyOrder) {
  UtilRuleMap utils = utils_of({{"a", R"j({"all": [{"matches": "b"}, {"matches": "c"}]})j"},
                                {"b", R"j({"any": [{"matches": "c"}]})j"},
                                {"c", R"j({"kind": "number"})j"}});
  // Marking `a` by hand stands for a walk that has just entered it; the call below then visits
  // only the body of `a`. That leads to `b`, which needs `c`, so `c` is finished first and `b`
  // after it. The second reference to `c` adds nothing, and `a` is missing from the order because
  // its own visit is not completed here.
  UtilDependencyWalk walk{utils, {}, {}};
  walk.marks.emplace("a", UtilDependencyWalk::Mark::kVisiting);
  EXPECT_FALSE(visit_util_dependencies(utils.at("a"), walk));
  EXPECT_EQ(walk.order, (std::vector<std::string>{"c", "b"}));
}

TEST(ReferentRule, DuplicateIds) {
  DeserializeEnv env = DeserializeEnv::with_new_tables(js());
  auto rule = compile_json(R"j({"kind": "number"})j", env);
  auto again = compile_json(R"j({"kind": "string"})j", env);
  ASSERT_TRUE(insert_local_util(*env.local_utils, "u", std::move(rule).value()).ok());
  // The id alone decides: the second insert fails although its rule differs from the first.
  auto dup = insert_local_util(*env.local_utils, "u", std::move(again).value());
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(chain(dup.error()), "Rule contains invalid matches reference. | Duplicate rule id `u` is found.");
}

TEST(ReferentRule, RefersToUtil) {
  DeserializeEnv env = DeserializeEnv::with_new_tables(js());
  struct Case {
    std::string rule;
    bool refers;
  };
  // True only where the util would be evaluated on the same node: directly or below `not`, `any`
  // and `all`. Ids are compared whole, so `uu` is not `u`, and the util need not be registered. A
  // reference in ofRule gives false here although registration counts it as a dependency, so this
  // answer cannot replace the cycle check.
  for (const Case& c : std::vector<Case>{
           {R"j({"matches": "u"})j", true},
           {R"j({"matches": "uu"})j", false},
           {R"j({"not": {"not": {"matches": "u"}}})j", true},
           {R"j({"any": [{"kind": "number"}, {"all": [{"matches": "u"}]}]})j", true},
           {R"j({"has": {"matches": "u"}})j", false},
           {R"j({"nthChild": {"position": 1, "ofRule": {"matches": "u"}}})j", false},
       }) {
    SCOPED_TRACE(c.rule);
    auto rule = compile_json(c.rule, env);
    ASSERT_TRUE(rule.ok());
    EXPECT_EQ(refers_to_util(*rule, "u"), c.refers);
  }
}

TEST(ReferentRule, KindsComeFromTheUtil) {
  DeserializeEnv env = DeserializeEnv::with_new_tables(js());
  ASSERT_TRUE(register_util_rules(utils_of({{"u", R"j({"kind": "identifier"})j"}}), env).ok());
  auto rule = compile_json(R"j({"matches": "u"})j", env);
  ASSERT_TRUE(rule.ok());
  // The rule names no kind itself, so the set has to be looked up through the reference, which
  // works only once `u` is registered.
  std::optional<KindSet> kinds = rule_matchable_kinds(*rule);
  ASSERT_TRUE(kinds);
  EXPECT_EQ(kinds->members(), std::vector<uint16_t>{kind_id_for_name(js(), "identifier")});
}

TEST(ReferentRule, ReleasedTablesGiveNothing) {
  // Declared outside the block so that the rule outlives the env, whose tables go away at the
  // closing brace.
  std::optional<CompiledRule> rule;
  {
    DeserializeEnv env = DeserializeEnv::with_new_tables(js());
    ASSERT_TRUE(register_util_rules(utils_of({{"u", R"j({"regex": ""})j"}}), env).ok());
    auto compiled = compile_json(R"j({"matches": "u"})j", env);
    ASSERT_TRUE(compiled.ok());
    rule.emplace(std::move(compiled).value());
  }
  auto doc = parse("a");
  // With the tables gone, matching quietly finds nothing; only the reference check turns the same
  // state into an error.
  EXPECT_FALSE(match_compiled_rule(*rule, doc->root()));
  Status s = check_util_references(*rule);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "Rule Registration must be kept alive");
}

TEST(ReferentRule, LongChainsOfUtils) {
  // 20000 utils, each naming the next: ordering uses no native recursion,
  // and evaluation past its depth limit is refused instead of crashing.
  UtilRuleMap utils;
  const int n = 20000;
  auto id = [](int i) {
    std::string out = "u";
    out.append(std::to_string(i));
    return out;
  };
  for (int i = 0; i < n; ++i) {
    SerializableRule r;
    if (i + 1 < n) {
      // Each util refers to the next higher number, and the last one refers to none, which ends
      // the chain.
      r.matches = id(i + 1);
    } else {
      r.regex = "";
    }
    utils.emplace(id(i), std::move(r));
  }
  DeserializeEnv env = DeserializeEnv::with_new_tables(js());
  ASSERT_TRUE(register_util_rules(std::move(utils), env).ok());
  // The rule and 12287 utils make 12288 nested evaluations, the most
  // allowed (on a stack large enough for them in every build).
  auto at_limit = compile_json("{\"matches\": \"" + id(n - (kMaxRuleEvalDepth - 1)) + "\"}", env);
  // One util more than at_limit: the chain starts at u7712 instead of u7713, so 12288 utils and
  // the rule make 12289 levels. From u0 it would be 20001.
  auto past_limit = compile_json("{\"matches\": \"" + id(n - kMaxRuleEvalDepth) + "\"}", env);
  auto far = compile_json(R"j({"matches": "u0"})j", env);
  ASSERT_TRUE(at_limit.ok() && past_limit.ok() && far.ok());
  auto doc = parse("a");
  // The large stack makes sure that the depth limit, not the native stack, decides the outcome.
  ruletest::on_stack_of(ruletest::kLargeStack, [&] {
    // A refusal is recorded apart from the match result. Since a refused evaluation and a plain
    // mismatch both return nothing, the record is the only way to tell them apart, and an old one
    // must not be left over.
    clear_match_refusal();
    EXPECT_TRUE(match_compiled_rule(*at_limit, doc->root()));
    EXPECT_FALSE(match_refused());
    for (const CompiledRule* refused : {&*past_limit, &*far}) {
      EXPECT_FALSE(match_compiled_rule(*refused, doc->root()));
      std::optional<Error> refusal = take_match_refusal();
      ASSERT_TRUE(refusal);
      EXPECT_EQ(refusal->message(), "rule evaluation nested deeper than 12288 levels");
    }
  });
  // A small stack runs out first: refused, not overflowed.
  ruletest::on_stack_of(ruletest::kSmallStack, [&] {
    clear_match_refusal();
    // The same rule that matched on the large stack is refused here, with a different message, so
    // callers can see which of the two limits was hit.
    EXPECT_FALSE(match_compiled_rule(*at_limit, doc->root()));
    std::optional<Error> refusal = take_match_refusal();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message(), ruletest::kStackRefusal);
  });
  // Runs outside on_stack_of, so the kind query has to get back from the long chain on the test's
  // own stack, and it reports no set.
  EXPECT_FALSE(rule_matchable_kinds(*far));
}

}  // namespace
}  // namespace brindle
