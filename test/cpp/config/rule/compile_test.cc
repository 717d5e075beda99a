/*
 * Compiles single rule objects and checks the outcome: the structure of the compiled rule, the
 * error chain and code, the node kinds it can match, the meta-variables it defines and the
 * strictness of its patterns. Most tests are tables of JSON rules compiled for JavaScript.
 * Structure and errors are compared as text, through a dump of the rule or its joined error
 * messages. Rules with several faults expect the one met first, which makes the order of
 * compilation part of what is tested.
 */
#include "config/rule/compile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/rule/rule_test_util.h"
#include "language/language.h"

namespace brindle {
namespace {

using ruletest::chain;
using ruletest::compile_dump;
using ruletest::compile_json;
using testing::js;

// One text field serves both outcomes, so a rule that unexpectedly compiles, or fails to, shows up
// as a plain difference between texts.
struct Case {
  std::string rule;
  std::string expected;  // the dump, or the error chain
};

void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(compile_dump(c.rule), c.expected);
  }
}

// Two or more keys are wrapped in an all, while a lone key stands by itself, as the nthChild case
// shows. A plain position is stored in step form, so 3 becomes 0n+3. Field ids are looked up at
// run time because they are numbers assigned by the grammar and have no place in a literal.
TEST(CompileRule, KeysCombineInFixedOrder) {
  run({
      {R"j({"not": {"kind": "number"}})j", "not{any[all[kind:number]]}"},
      // Whatever the order in the object, keys combine in key order, and
      // inside comes after matches and before has.
      {R"j({"has": {"kind": "identifier"}, "kind": "call_expression", "pattern": "f($A)"})j",
       "all[pattern,any[all[kind:call_expression]],has(neighbor){any[all[kind:identifier]]}]"},
      {R"j({"has": {"regex": "a"}, "inside": {"regex": "b", "stopBy": "end"}, "matches": "u", "not": {"regex": "c"}})j",
       "all[not{regex:c},matches:u,inside(end){regex:b},has(neighbor){regex:a}]"},
      {R"j({"follows": {"regex": "x"}, "precedes": {"regex": "y", "stopBy": {"regex": "z"}}})j",
       "all[precedes(regex:z){regex:y},follows(neighbor){regex:x}]"},
      {R"j({"nthChild": "2n+1", "range": {"start": [2, 5], "end": [2, 5]}})j", "all[nthChild:2n+1,range:2:5-2:5]"},
      {R"j({"nthChild": {"position": 3, "ofRule": {"regex": "a"}, "reverse": true}})j",
       "nthChild:0n+3,reverse{regex:a}"},
      {R"j({"all": [], "any": []})j", "all[all[],any[]]"},
      {R"j({"inside": {"regex": "a", "field": "left"}, "has": {"regex": "b", "field": "right", "stopBy": "end"}})j",
       "all[inside(neighbor,field:" + std::to_string(*field_id_for_name(js(), "left")) +
           "){regex:a},has(end,field:" + std::to_string(*field_id_for_name(js(), "right")) + "){regex:b}]"},
  });
}

// A stopBy alone does not count as a matcher. A range may be empty, as 2:5 to 2:5 in the table
// above, but its end may not lie before its start: 2:4 is refused. For follows, the field is
// refused before the rule is compiled, so the bad regex beside it goes unreported; in has, a bad
// stop rule is reported ahead of a bad kind.
TEST(CompileRule, ErrorMessages) {
  run({
      {"{}", "Rule must have one positive matcher."},
      {R"j({"has": {"stopBy": "end"}})j", "Rule must have one positive matcher."},
      {R"j({"not": {}})j", "Rule must have one positive matcher."},
      {R"j({"kind": "no_such_kind"})j",
       "Rule contains invalid kind matcher. | Invalid Kind | Kind `no_such_kind` is invalid."},
      {R"j({"pattern": "a b c"})j",
       "Rule contains invalid pattern matcher. | Multiple AST nodes are detected. Please check the pattern source "
       "`a b c`."},
      {R"j({"pattern": {"context": "class A { $F }", "selector": "no_such_kind"}})j",
       "Rule contains invalid pattern matcher. | Kind `no_such_kind` is invalid."},
      {R"j({"regex": "("})j", "Rule contains invalid regex matcher. | Parsing text matcher fails. | missing ): ("},
      {R"j({"nthChild": "odd"})j", "Rule contains invalid nthChild. | Illegal character o encountered"},
      {R"j({"nthChild": {"position": "2n+1", "ofRule": {}}})j",
       "Rule contains invalid nthChild. | Invalid ofRule | Rule must have one positive matcher."},
      {R"j({"range": {"start": [2, 5], "end": [2, 4]}})j",
       "Rule contains invalid range matcher. | The start position must be before the end position."},
      {R"j({"range": {"start": [3, 0], "end": [2, 9]}})j",
       "Rule contains invalid range matcher. | The start position must be before the end position."},
      {R"j({"precedes": {"field": "left"}})j", "field is only supported in has/inside."},
      {R"j({"follows": {"field": "left", "regex": "("}})j", "field is only supported in has/inside."},
      {R"j({"inside": {"field": "nosuchfield", "kind": "identifier"}})j",
       "Relational rule contains invalid field nosuchfield."},
      // The first failing key wins; nested errors pass up unwrapped.
      {R"j({"pattern": "a b", "kind": "nope"})j",
       "Rule contains invalid pattern matcher. | Multiple AST nodes are detected. Please check the pattern source "
       "`a b`."},
      {R"j({"kind": "nope", "regex": "("})j",
       "Rule contains invalid kind matcher. | Invalid Kind | Kind `nope` is invalid."},
      {R"j({"all": [{"regex": "a"}, {"regex": "("}]})j",
       "Rule contains invalid regex matcher. | Parsing text matcher fails. | missing ): ("},
      {R"j({"has": {"stopBy": {"regex": "("}, "kind": "nope"}})j",
       "Rule contains invalid regex matcher. | Parsing text matcher fails. | missing ): ("},
      // inside resolves its field before its rule, has after it.
      {R"j({"inside": {"field": "nosuchfield", "kind": "nope"}})j",
       "Relational rule contains invalid field nosuchfield."},
      {R"j({"has": {"field": "nosuchfield", "kind": "nope"}})j",
       "Rule contains invalid kind matcher. | Invalid Kind | Kind `nope` is invalid."},
  });
}

// Callers can tell errors apart by code without reading the message, so the cases tie each kind
// listed to a small rule that causes it. The range is written here as a pair of arrays instead of
// an object with start and end.
TEST(CompileRule, ErrorCodes) {
  DeserializeEnv env = DeserializeEnv::with_new_tables(js());
  struct CodeCase {
    std::string rule;
    RuleObjectErrorKind kind;
  };
  for (const CodeCase& c : std::vector<CodeCase>{
           {"{}", RuleObjectErrorKind::kMissPositiveMatcher},
           {R"j({"kind": "x y"})j", RuleObjectErrorKind::kInvalidKind},
           {R"j({"pattern": ""})j", RuleObjectErrorKind::kInvalidPattern},
           {R"j({"nthChild": ""})j", RuleObjectErrorKind::kNthChild},
           {R"j({"regex": "["})j", RuleObjectErrorKind::kWrongRegex},
           {R"j({"range": [[1, 0], [0, 0]]})j", RuleObjectErrorKind::kInvalidRange},
           {R"j({"precedes": {"field": "a", "regex": "a"}})j", RuleObjectErrorKind::kFieldNotSupported},
           {R"j({"has": {"field": "b", "regex": "a"}})j", RuleObjectErrorKind::kInvalidField},
       }) {
    SCOPED_TRACE(c.rule);
    auto r = compile_json(c.rule, env);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code(), static_cast<int>(c.kind));
  }
  // The debug form carries the offending field name as well, which the code alone does not.
  auto invalid_field = compile_json(R"j({"has": {"field": "b", "regex": "a"}})j", env);
  EXPECT_EQ(invalid_field.error().debug(), "InvalidField(\"b\")");
}

// The limit counts levels of nesting: exactly kMaxRuleDepth wrappers around the innermost rule are
// accepted and one more is refused with an error of its own.
TEST(CompileRule, DeepRuleTreesAreRefused) {
  DeserializeEnv env = DeserializeEnv::with_new_tables(js());
  // Builds the tree from the inside out. Each turn moves the rule so far into the not of a new
  // outer rule, which then takes its place, so a depth of 2 gives not{not{regex:a}}. Working on
  // the structure directly keeps JSON parsing, and any limit it may have, out of the test.
  auto build = [](int depth) {
    SerializableRule rule;
    rule.regex = "a";
    for (int i = 0; i < depth; ++i) {
      SerializableRule outer;
      outer.not_rule = std::make_unique<SerializableRule>(std::move(rule));
      rule = std::move(outer);
    }
    return rule;
  };
  EXPECT_TRUE(compile_rule(build(kMaxRuleDepth), env).ok());
  auto deep = compile_rule(build(kMaxRuleDepth + 1), env);
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error().message(), "rule object nested too deeply");
  EXPECT_EQ(deep.error().code(), static_cast<int>(RuleObjectErrorKind::kTooDeep));
}

// The kind set as kind names, "none" when absent.
std::string kinds_of(const std::string& rule_json) {
  DeserializeEnv env = DeserializeEnv::with_new_tables(js());
  auto rule = compile_json(rule_json, env);
  // A rule that fails to compile yields its error chain, so the mismatch explains itself.
  if (!rule.ok()) return chain(rule.error());
  std::optional<KindSet> kinds = rule_matchable_kinds(*rule);
  // No set and an empty set are opposites: without a set a node of any kind may match, while {}
  // means that no node can.
  if (!kinds) return "none";
  std::vector<std::string> names;
  for (uint16_t k : kinds->members()) {
    // Ids are turned back into names by trying a short list of candidates; a kind outside that
    // list shows as a question mark and fails the comparison. A new case with another kind needs
    // its name added there.
    std::string name = "?";
    for (const char* candidate : {"identifier", "number", "call_expression", "string", "binary_expression"}) {
      if (kind_id_for_name(js(), candidate) == k) name = candidate;
    }
    names.push_back(name);
  }
  // Members come in the order of their ids, which the grammar decides; sorting by name makes the
  // expected texts independent of it.
  std::sort(names.begin(), names.end());
  std::string out = "{";
  // The text has length 1 only while it holds just the opening brace, so the first name gets no
  // comma.
  for (const std::string& n : names) out.append(out.size() == 1 ? "" : ",").append(n);
  return out + "}";
}

// An all intersects the sets of its parts and passes over parts without one: identifier with
// number leaves {}, identifier with a regex leaves {identifier}. An any unites them, and a single
// part without a set leaves the whole without one. The empty forms follow suit: an empty any can
// match nothing, an empty all is unrestricted.
TEST(CompileRule, MatchableKinds) {
  struct KindCase {
    std::string rule;
    std::string expected;
  };
  // The position rule takes its kinds from ofRule, whereas has and not give none, since the kind
  // they name is not that of the tested node. An undefined util compiles here and gives none as
  // well, because a reference is not resolved at this stage.
  for (const KindCase& c : std::vector<KindCase>{
           {R"j({"kind": "identifier"})j", "{identifier}"},
           {R"j({"all": [{"kind": "identifier"}, {"kind": "number"}]})j", "{}"},
           {R"j({"all": [{"kind": "identifier"}, {"regex": "a"}]})j", "{identifier}"},
           {R"j({"any": [{"kind": "identifier"}, {"regex": "a"}]})j", "none"},
           {R"j({"any": [{"kind": "identifier"}, {"kind": "number"}]})j", "{identifier,number}"},
           {R"j({"any": []})j", "{}"},
           {R"j({"all": []})j", "none"},
           {R"j({"pattern": "f(x)"})j", "{call_expression}"},
           {R"j({"pattern": "$A"})j", "none"},
           {R"j({"pattern": {"context": "f($A)", "strictness": "template"}})j", "none"},
           {R"j({"pattern": {"context": "a = $X", "selector": "identifier"}})j", "{identifier}"},
           {R"j({"pattern": "f("})j", "none"},  // the root is an error node
           {R"j({"nthChild": {"position": 1, "ofRule": {"kind": "number"}}})j", "{number}"},
           {R"j({"nthChild": 1})j", "none"},
           {R"j({"has": {"kind": "number"}})j", "none"},
           {R"j({"not": {"kind": "number"}})j", "none"},
           {R"j({"kind": "string", "regex": "a", "has": {"kind": "number"}})j", "{string}"},
           {R"j({"matches": "nothing"})j", "none"},
       }) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(kinds_of(c.rule), c.expected);
  }
}

// Names count wherever a pattern stands, including under not, in a stop rule and in ofRule. $_A
// and the bare $$$ define nothing, while $$B and $$$ARGS are listed without their dollar signs. A
// matches rule adds no names, as the util's body is not looked into.
TEST(CompileRule, DefinedMetaVars) {
  struct VarCase {
    std::string rule;
    std::vector<std::string> expected;
  };
  for (const VarCase& c : std::vector<VarCase>{
           {R"j({"all": [{"pattern": "f($X)"}, {"has": {"pattern": "$Y", "stopBy": {"pattern": "$Z"}}}]})j",
            {"X", "Y", "Z"}},
           {R"j({"not": {"pattern": "$W"}})j", {"W"}},
           {R"j({"matches": "u"})j", {}},
           {R"j({"pattern": "f($_A, $$$ARGS, $$B, $$$)"})j", {"ARGS", "B"}},
           {R"j({"nthChild": {"position": 1, "ofRule": {"pattern": "$N"}}, "kind": "identifier"})j", {"N"}},
           {R"j({"any": [{"inside": {"pattern": "$I"}}, {"precedes": {"pattern": "$P"}}]})j", {"I", "P"}},
       }) {
    SCOPED_TRACE(c.rule);
    DeserializeEnv env = DeserializeEnv::with_new_tables(js());
    auto rule = compile_json(c.rule, env);
    ASSERT_TRUE(rule.ok()) << chain(rule.error());
    MetaVarNames names = defined_meta_vars(*rule);
    std::vector<std::string> got(names.begin(), names.end());
    // The order of the name set is not part of the result, so both sides are compared sorted.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.expected);
  }
}

// Smart is the default both for a pattern given as a string and for the object form without a
// strictness; a level that is named replaces it.
TEST(CompileRule, ContextualStrictnessIsApplied) {
  DeserializeEnv env = DeserializeEnv::with_new_tables(js());
  auto plain = compile_json(R"j({"pattern": "f(x)"})j", env);
  auto relaxed = compile_json(R"j({"pattern": {"context": "f(x)", "strictness": "relaxed"}})j", env);
  auto unset = compile_json(R"j({"pattern": {"context": "f(x)"}})j", env);
  ASSERT_TRUE(plain.ok() && relaxed.ok() && unset.ok());
  EXPECT_EQ(plain->as_pattern().strictness, StrictnessLevel::kSmart);
  EXPECT_EQ(relaxed->as_pattern().strictness, StrictnessLevel::kRelaxed);
  EXPECT_EQ(unset->as_pattern().strictness, StrictnessLevel::kSmart);
}

}  // namespace
}  // namespace brindle
