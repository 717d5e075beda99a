#include "config/rule/evaluate.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "config/rule/referent_rule.h"
#include "config/rule/rule_test_util.h"
#include "core/match_refusal.h"

namespace brindle {
namespace {

using ruletest::compile_json;
using ruletest::env_dump;
using ruletest::matches;
using testing::find_node;
using testing::js;
using testing::parse;

// The dump joins matches with "; " and writes each as the kind followed by its text in backquotes.
// Captures follow in braces, with related nodes under secondary, and a match that captured nothing
// has no braces: compare number`1` with call_expression`f(x)`{A=x}.
struct Case {
  std::string name;
  std::string rule;
  std::string source;
  std::string expected;  // find_all with bindings
};

// EXPECT rather than ASSERT lets the remaining rows run after one fails, and the trace names the
// row that did.
void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(matches(c.rule, c.source, true), c.expected);
  }
}

TEST(EvaluateRule, AtomicRules) {
  run({
      {"kind", R"j({"kind": "number"})j", "a = 1 + b;", "number`1`"},
      {"regex searches unanchored", R"j({"regex": "a", "kind": "identifier"})j", "cab; b;", "identifier`cab`"},
      {"anchored regex", R"j({"regex": "^a$", "kind": "identifier"})j", "cab; a;", "identifier`a`"},
      {"empty regex matches every node, empty text included", R"j({"regex": "", "kind": "arguments"})j", "f()",
       "arguments`()`"},
      {"pattern binds", R"j({"pattern": "f($A)"})j", "f(x); g(y); f(z)",
       "call_expression`f(x)`{A=x}; call_expression`f(z)`{A=z}"},
  });
}

TEST(EvaluateRule, RegexSeesUnpairedSurrogatesAsReplacementCharacters) {
  DeserializeEnv env = DeserializeEnv::with_new_tables(js());
  auto rule = compile_json(R"j({"regex": "^'\uFFFD'$", "kind": "string"})j", env);
  ASSERT_TRUE(rule.ok());
  std::u16string text = u"'";
  text.push_back(char16_t{0xD800});
  text += u"';";
  auto doc = SyntaxDocument::parse_utf16(text, js());
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(ruletest::find_all(*rule, **doc), "string`'\uFFFD'`");
}

// Bindings flow from one key or member to the next. In the first row f(1) binds A=1 and has then
// finds a number equal to it; f(x) binds A=x, but x is an identifier, so the kind key rejects it.
// A failed branch must take its bindings with it: in the failing all row A=x was already bound
// when the kind check failed, yet only C=f is expected.
TEST(EvaluateRule, CompositeBindings) {
  run({
      {"all: an earlier key constrains a later one",
       R"j({"all": [{"pattern": "f($A)"}, {"has": {"pattern": "$A", "stopBy": "end", "kind": "number"}}]})j",
       "f(1); f(x)", "call_expression`f(1)`{A=1,secondary=[1]}"},
      {"pattern then has on one view", R"j({"pattern": "$A + $A"})j", "a + a; a + b", "binary_expression`a + a`{A=a}"},
      {"any keeps only the matching member's bindings", R"j({"any": [{"pattern": "f($A)"}, {"pattern": "g($B)"}]})j",
       "g(x)", "call_expression`g(x)`{B=x}"},
      {"all that fails leaves nothing",
       R"j({"any": [{"all": [{"pattern": "f($A)"}, {"kind": "number"}]}, {"pattern": "$C(x)"}]})j", "f(x)",
       "call_expression`f(x)`{C=f}"},
      {"any without members matches nothing", R"j({"any": []})j", "a", ""},
      {"all without members matches everything", R"j({"all": [], "kind": "identifier"})j", "a", "identifier`a`"},
      {"not of a lone meta-variable", R"j({"not": {"pattern": "$A"}, "kind": "identifier"})j", "a", ""},
      {"not binds nothing when the inner rule fails", R"j({"not": {"kind": "number"}, "kind": "identifier"})j", "a",
       "identifier`a`"},
  });
}

// A rule whose only key is a relation yields the related node, so {"has": identifier} on f(x)
// reports f (a child of the call) and x (a child of the arguments). Adding a kind key makes the
// tested node the result. The related node is recorded under secondary either way, in the order
// the relations succeed: the arguments from inside, then 1 from follows.
TEST(EvaluateRule, RelationalRuleYieldsTheRelatedNode) {
  run({
      {"a single has gives the descendant", R"j({"has": {"kind": "identifier"}})j", "f(x)",
       "identifier`f`{secondary=[f]}; identifier`x`{secondary=[x]}"},
      {"combined with another key it gives the tested node",
       R"j({"kind": "call_expression", "has": {"kind": "identifier"}})j", "f(x)",
       "call_expression`f(x)`{secondary=[f]}"},
      {"inside records the ancestor", R"j({"kind": "number", "inside": {"kind": "call_expression", "stopBy": "end"}})j",
       "f(1)", "number`1`{secondary=[f(1)]}"},
      {"two relations leave two nodes",
       R"j({"kind": "identifier", "inside": {"kind": "arguments"}, "follows": {"kind": "number", "stopBy": "end"}})j",
       "f(1, x)", "identifier`x`{secondary=[(1, x),1]}"},
      {"stop rules bind nothing",
       R"j({"kind": "number", "inside": {"kind": "call_expression", "stopBy": {"pattern": "$S($$$)"}}})j", "f(1)",
       "number`1`{secondary=[f(1)]}"},
  });
}

// The node passes the first member, which binds A=x, and fails only at the second, so there really
// is a binding to discard. The caller's view must end up untouched: not copied, and with an empty
// dump.
TEST(EvaluateRule, FailedAllLeavesTheCallersEnvironment) {
  DeserializeEnv env = DeserializeEnv::with_new_tables(js());
  auto rule = compile_json(R"j({"all": [{"pattern": "f($A)"}, {"kind": "number"}]})j", env);
  ASSERT_TRUE(rule.ok());
  auto doc = parse("f(x)");
  CaptureEnv captures;
  CaptureView view(captures);
  EXPECT_FALSE(match_compiled_rule_with_env(*rule, find_node(*doc, "call_expression", "f(x)"), view));
  EXPECT_FALSE(view.copied());
  EXPECT_EQ(env_dump(view.env()), "");
}

// For f the two ancestors are the call and its statement, and both have the text f(x). The second
// still cannot take over A, so equal text alone is not enough for a repeated meta-variable.
TEST(EvaluateRule, NotLeavesTheInnerBindingsInTheView) {
  // In a relational search the candidates share the caller's view: what a
  // not's inner rule bound at one candidate constrains the next.
  run({
      // The first ancestor binds A and so fails the not; the second cannot
      // bind A again to another node, so the not holds there.
      {"not as the rule of inside",
       R"j({"kind": "identifier", "inside": {"not": {"pattern": "$A"}, "stopBy": "end"}})j", "f(x)",
       "identifier`f`{A=f(x),secondary=[f(x)]}; identifier`x`{A=(x),secondary=[f(x)]}"},
  });
  // The same effect without a relation: $A matches the identifier, so the not fails, yet A=a stays
  // in the environment. A failed all behaves differently and leaves nothing.
  DeserializeEnv env = DeserializeEnv::with_new_tables(js());
  auto rule = compile_json(R"j({"not": {"pattern": "$A"}})j", env);
  ASSERT_TRUE(rule.ok());
  auto doc = parse("a");
  CaptureEnv captures;
  EXPECT_FALSE(match_compiled_rule_with_env(*rule, find_node(*doc, "identifier", "a"), captures));
  EXPECT_EQ(env_dump(captures), "{A=a}");
}

// The match succeeds, but kind, not over kind, and regex capture nothing, so the view must still
// be sharing the base environment afterwards.
TEST(EvaluateRule, ViewIsCopiedOnlyOnWrite) {
  DeserializeEnv env = DeserializeEnv::with_new_tables(js());
  auto rule = compile_json(R"j({"all": [{"kind": "identifier"}, {"not": {"kind": "number"}}], "regex": "a"})j", env);
  ASSERT_TRUE(rule.ok());
  auto doc = parse("a");
  CaptureEnv base;
  CaptureView view(base);
  EXPECT_TRUE(match_compiled_rule_with_env(*rule, find_node(*doc, "identifier", "a"), view));
  EXPECT_FALSE(view.copied());
}

TEST(EvaluateRule, UnendingUtilRecursionIsCutOff) {
  // u looks for itself among the siblings, which comes back to the same
  // node without end; the evaluation gives nothing instead of exhausting
  // the stack, and the next evaluation on the thread starts afresh. A large
  // stack meets the count first, a small one the stack watch.
  DeserializeEnv env = DeserializeEnv::with_new_tables(js());
  UtilRuleMap utils;
  utils.emplace(
      "u", ruletest::read_rule(R"j({"any": [{"kind": "number"}, {"precedes": {"matches": "v", "stopBy": "end"}}]})j"));
  utils.emplace("v", ruletest::read_rule(R"j({"follows": {"matches": "u", "stopBy": "end"}})j"));
  ASSERT_TRUE(register_util_rules(std::move(utils), env).ok());
  auto rule = compile_json(R"j({"kind": "identifier", "matches": "u"})j", env);
  ASSERT_TRUE(rule.ok());
  auto number = compile_json(R"j({"matches": "u"})j", env);
  auto doc = parse("f(a, b)");
  auto doc2 = parse("f(1)");
  const std::pair<size_t, std::string> cases[] = {
      {ruletest::kLargeStack, "rule evaluation nested deeper than 12288 levels"},
      {ruletest::kSmallStack, ruletest::kStackRefusal},
  };
  for (const auto& [stack, message] : cases) {
    SCOPED_TRACE(message);
    ruletest::on_stack_of(stack, [&] {
      for (int round = 0; round < 2; ++round) {
        clear_match_refusal();
        EXPECT_FALSE(match_compiled_rule(*rule, find_node(*doc, "identifier", "a")));
        EXPECT_FALSE(rule_evaluation_exhausted());
        std::optional<Error> refusal = take_match_refusal();
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->message(), message);
        EXPECT_EQ(refusal->code(), static_cast<int>(RuleEvalRefusal::kTooDeep));
        EXPECT_TRUE(match_compiled_rule(*number, find_node(*doc2, "number", "1")));
        EXPECT_FALSE(match_refused());
      }
    });
  }
}

// utils u0..u{levels-1}, each trying the next one twice, and u{levels} a
// regex: one evaluation takes 2^(levels+2) - 2 steps.
Result<CompiledRule> doubling_utils(int levels, const DeserializeEnv& env) {
  UtilRuleMap utils;
  for (int i = 0; i < levels; ++i) {
    const std::string next = "u" + std::to_string(i + 1);
    utils.emplace("u" + std::to_string(i), ruletest::read_rule(R"j({"all": [{"matches": ")j" + next +
                                                               R"j("}, {"matches": ")j" + next + R"j("}]})j"));
  }
  utils.emplace("u" + std::to_string(levels), ruletest::read_rule(R"j({"regex": "^a$"})j"));
  BRINDLE_TRY_STATUS(register_util_rules(std::move(utils), env));
  return compile_json(R"j({"matches": "u0"})j", env);
}

TEST(EvaluateRule, StepBudgetRefusesExponentialUtils) {
  auto doc = parse("a");
  SyntaxNode a = find_node(*doc, "identifier", "a");
  EXPECT_EQ(rule_eval_step_budget(*doc), kRuleEvalBaseSteps + kRuleEvalStepsPerCodeUnit);
  DeserializeEnv env = DeserializeEnv::with_new_tables(js());
  auto rule = doubling_utils(8, env);
  ASSERT_TRUE(rule.ok());
  auto negated = compile_json(R"j({"not": {"matches": "u0"}})j", env);
  ASSERT_TRUE(negated.ok());
  struct Reset {
    ~Reset() { set_rule_eval_steps_for_testing(0); }
  } reset;

  // 1022 steps: a budget of 1022 is enough, 1021 is not; the refusal says
  // so instead of passing for a non-match, also under a not.
  set_rule_eval_steps_for_testing(1022);
  clear_match_refusal();
  EXPECT_TRUE(match_compiled_rule(*rule, a));
  EXPECT_FALSE(match_refused());
  set_rule_eval_steps_for_testing(1021);
  for (const CompiledRule* refused : {&*rule, &*negated}) {
    EXPECT_FALSE(match_compiled_rule(*refused, a));
    std::optional<Error> refusal = take_match_refusal();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message(), "rule evaluation exceeded its budget of 1021 steps");
    EXPECT_EQ(refusal->code(), static_cast<int>(RuleEvalRefusal::kBudget));
  }
  // The budget belongs to one outermost evaluation: the next starts afresh.
  set_rule_eval_steps_for_testing(1022);
  EXPECT_TRUE(match_compiled_rule(*rule, a));
  EXPECT_TRUE(match_compiled_rule(*rule, a));
  EXPECT_FALSE(match_refused());
}

// sum: a left-nested chain of binary expressions ending in an identifier,
// found by descending one field per level: four nested evaluations per
// tree level (matches, any, all, has).
Result<CompiledRule> sum_util(const DeserializeEnv& env) {
  UtilRuleMap utils;
  utils.emplace("sum", ruletest::read_rule(R"j({"any": [{"kind": "identifier"},
      {"kind": "binary_expression", "has": {"field": "left", "matches": "sum"}}]})j"));
  BRINDLE_TRY_STATUS(register_util_rules(std::move(utils), env));
  return compile_json(R"j({"matches": "sum"})j", env);
}

std::unique_ptr<SyntaxDocument> sum_of(int terms) {
  std::string source = "a";
  for (int i = 1; i < terms; ++i) source += "+a";
  return parse(source);
}

TEST(EvaluateRule, RecursiveUtilsDescendThousandsOfTreeLevels) {
  DeserializeEnv env = DeserializeEnv::with_new_tables(js());
  auto rule = sum_util(env);
  ASSERT_TRUE(rule.ok());
  // The most terms that fit 12288 evaluation levels (the top and three
  // more per term), and one more.
  auto fits = sum_of(3071);
  auto past = sum_of(3072);
  auto top = [](const SyntaxDocument& doc) { return *doc.root().child(0)->child(0); };
  ruletest::on_stack_of(ruletest::kLargeStack, [&] {
    clear_match_refusal();
    EXPECT_TRUE(match_compiled_rule(*rule, top(*fits)));
    EXPECT_FALSE(match_refused());
    EXPECT_FALSE(match_compiled_rule(*rule, top(*past)));
    std::optional<Error> refusal = take_match_refusal();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message(), "rule evaluation nested deeper than 12288 levels");
  });
  ruletest::on_stack_of(ruletest::kSmallStack, [&] {
    clear_match_refusal();
    EXPECT_FALSE(match_compiled_rule(*rule, top(*fits)));
    std::optional<Error> refusal = take_match_refusal();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message(), ruletest::kStackRefusal);
  });
}

// A global util that throws while armed, as an allocation deep inside an
// evaluation may.
class ThrowingUtil : public GlobalUtil {
 public:
  std::optional<SyntaxNode> match_with_env(SyntaxNode, CaptureView&) const override {
    if (armed) throw std::bad_alloc();
    return std::nullopt;
  }
  std::optional<KindSet> main_rule_kinds() const override { return std::nullopt; }
  mutable bool armed = false;
};

TEST(EvaluateRule, AnExceptionLeavesTheThreadsCountersAsTheyWere) {
  DeserializeEnv env = DeserializeEnv::with_new_tables(js());
  auto util = std::make_shared<ThrowingUtil>();
  env.global_utils->emplace("boom", util);
  // Three levels deep when the util runs: all, inside, matches.
  auto rule = compile_json(
      R"j({"kind": "identifier", "any": [{"inside": {"matches": "boom", "stopBy": "end"}}, {"regex": "."}]})j", env);
  ASSERT_TRUE(rule.ok());
  auto doc = parse("a; b; c;");
  struct Reset {
    ~Reset() { set_rule_eval_steps_for_testing(0); }
  } reset;
  // Room for one search of the document per outermost evaluation, not for
  // the steps of many searches together.
  set_rule_eval_steps_for_testing(64);
  clear_match_refusal();
  const std::string all_three = "identifier`a`; identifier`b`; identifier`c`";
  EXPECT_EQ(ruletest::find_all(*rule, *doc), all_three);

  util->armed = true;
  EXPECT_THROW(match_compiled_rule(*rule, find_node(*doc, "identifier", "b")), std::bad_alloc);
  util->armed = false;

  EXPECT_FALSE(rule_evaluation_exhausted());
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ruletest::find_all(*rule, *doc), all_three);
  }
  EXPECT_FALSE(match_refused());
  // The nesting count came back to zero too: a cut-off still clears.
  set_rule_eval_steps_for_testing(3);
  EXPECT_FALSE(match_compiled_rule(*rule, find_node(*doc, "identifier", "a")));
  EXPECT_FALSE(rule_evaluation_exhausted());
  ASSERT_TRUE(take_match_refusal());
  set_rule_eval_steps_for_testing(64);
  EXPECT_EQ(ruletest::find_all(*rule, *doc), all_three);
  EXPECT_FALSE(match_refused());
}

}  // namespace
}  // namespace brindle
