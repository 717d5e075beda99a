/*
 * Checks how a rule configuration is read from JSON and built into a ConfiguredRule. Reading turns
 * the `rule`, `constraints`, `transform` and `utils` values into a typed config; building then
 * compiles it in an environment that holds the utils. Most tests go through the two small helpers
 * below, which run both steps in a new environment and give back either the result or its joined
 * error chain. The tests pin the error texts and codes, the order in which the sections are
 * checked, and what a successful build exposes.
 */
#include "config/rule_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/test_docs.h"
#include "language/language.h"
#include "support/json_text.h"

namespace brindle {
namespace {

using test::json;
using testing::js;

// The expected chains below spell this separator out literally, so a change here has to be made in
// them too.
constexpr char kSep[] = "\n |->";

// The configuration in `text` (keys rule, constraints, transform, utils)
// read and built for JavaScript in a new environment.
Result<ConfiguredRule> build(std::string_view text, LanguageId lang = js()) {
  // The result for `rule` is dereferenced, so every text passed in must have that key; the other
  // three are handed on as pointers and may be left out.
  JsonValue v = json(text);
  auto read = read_rule_config(*v.find("rule"), v.find("constraints"), v.find("transform"), v.find("utils"));
  // A read error is passed on without an added link, so a chain that starts with a section name
  // such as `utils` comes from the build step.
  if (!read.ok()) return std::move(read).error();
  // A new set of tables for each call keeps utils registered by one case from resolving a
  // reference in the next.
  return build_configured_rule(std::move(read).value(), DeserializeEnv::with_new_tables(lang));
}

// The "(built)" text equals none of the expected chains, so a configuration that builds by
// surprise fails its case with a readable message.
std::string error_of(std::string_view text) {
  Result<ConfiguredRule> r = build(text);
  return r.ok() ? "(built)" : r.error().join(kSep);
}

// The outermost message names the section at fault, with the causes linked below it. Undefined
// meta-variables are the exception: they are a single message that names the section itself. A
// missing util is reported under `rule` even when a constraint refers to it.
TEST(BuildConfiguredRule, ErrorChains) {
  struct Case {
    const char* name;
    const char* config;
    std::string chain;
  } cases[] = {
      {"main rule without a positive matcher", R"j({"rule": {}})j",
       "`rule` is not configured correctly.\n |->Rule must have one positive matcher."},
      {"main rule with a bad pattern", R"j({"rule": {"pattern": ""}})j",
       "`rule` is not configured correctly.\n |->Rule contains invalid pattern matcher.\n |->"},
      {"util that refers to itself", R"j({"rule": {"matches": "a"}, "utils": {"a": {"matches": "a"}}})j",
       "`utils` is not configured correctly.\n |->Rule contains invalid matches reference.\n |->"
       "Rule `a` has a cyclic dependency in its `matches` sub-rule."},
      {"util that refers to itself inside all",
       R"j({"rule": {"matches": "a"}, "utils": {"a": {"all": [{"kind": "number"}, {"not": {"matches": "a"}}]}}})j",
       "`utils` is not configured correctly.\n |->Rule contains invalid matches reference.\n |->"
       "Rule `a` has a cyclic dependency in its `matches` sub-rule."},
      {"util that does not compile", R"j({"rule": {"kind": "number"}, "utils": {"u": {"regex": "("}}})j",
       "`utils` is not configured correctly.\n |->Rule contains invalid regex matcher.\n |->"},
      {"main rule naming no util", R"j({"rule": {"matches": "nope"}})j",
       "`rule` is not configured correctly.\n |->Rule contains invalid matches reference.\n |->"
       "Rule `nope` is not defined."},
      {"constraint naming no util is reported under rule",
       R"j({"rule": {"pattern": "$A"}, "constraints": {"A": {"matches": "nope"}}})j",
       "`rule` is not configured correctly.\n |->Rule contains invalid matches reference.\n |->"
       "Rule `nope` is not defined."},
      {"constraint that does not compile", R"j({"rule": {"pattern": "$A"}, "constraints": {"A": {}}})j",
       "`constraints` is not configured correctly.\n |->Rule must have one positive matcher."},
      {"constraint on a name nothing binds",
       R"j({"rule": {"pattern": "$A"}, "constraints": {"B": {"kind": "identifier"}}})j",
       "Undefined meta var `B` used in `constraints`."},
      {"transform string that does not parse", R"j({"rule": {"pattern": "$A"}, "transform": {"T": "substring($A)"}})j",
       "`transform` is not configured correctly.\n |->Cannot parse transform string.\n |->"
       "`substring($A)` has syntax error."},
      {"transform source that is no meta-variable",
       R"j({"rule": {"pattern": "$A"}, "transform": {"T": {"substring": {"source": "A"}}}})j",
       "`transform` is not configured correctly.\n |->source `A` should be $-prefixed."},
      {"transform reading itself",
       R"j({"rule": {"pattern": "$A"}, "transform": {"T": "convert($T, toCase=upperCase)"}})j",
       "`transform` is not configured correctly.\n |->`T` has a cyclic dependency."},
      {"transform named after a captured meta-variable",
       R"j({"rule": {"pattern": "$A + $B"}, "transform": {"A": "substring($B,)"}})j",
       "`transform` is not configured correctly.\n |->Transform var `A` has already defined."},
      {"transform named after a constraint's own meta-variable",
       R"j({"rule": {"pattern": "$A"}, "constraints": {"A": {"pattern": "$C"}}, "transform": {"C": "substring($A,)"}})j",
       "`transform` is not configured correctly.\n |->Transform var `C` has already defined."},
      {"transform source bound nowhere", R"j({"rule": {"pattern": "$A"}, "transform": {"T": "substring($Z,)"}})j",
       "Undefined meta var `Z` used in `transform`."},
      {"transform multi source bound nowhere",
       R"j({"rule": {"pattern": "$A"}, "transform": {"T": {"rewrite": {"source": "$$$ARGS", "rewriters": []}}}})j",
       "Undefined meta var `ARGS` used in `transform`."},
  };
  // A util's reference to itself counts as a cycle even under `not` inside `all`. The trailing
  // comma in `substring($B,)` is needed for the string to parse; `substring($A)` is the syntax
  // error case. A transform may not reuse a captured name, including one captured only by a
  // constraint's pattern, such as `$C`.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string got = error_of(c.config);
    // A case asks for prefix comparison by ending its chain with the separator, as the bad regex
    // in a util does after two full links. Any other chain has to match to the last character.
    if (c.chain.ends_with(kSep)) {
      // The innermost message belongs to another stage; only the links
      // down to it are checked here.
      EXPECT_TRUE(got.starts_with(c.chain)) << got;
    } else {
      EXPECT_EQ(got, c.chain);
    }
  }
}

// The code comes from the outermost error, so it identifies the failing section without reading
// text. An undefined name has its own code, even though the constraint that uses it compiles.
TEST(BuildConfiguredRule, ErrorCodes) {
  using K = ConfigLoadErrorKind;
  struct Case {
    const char* config;
    K kind;
  } cases[] = {
      {R"j({"rule": {"matches": "a"}, "utils": {"a": {"matches": "a"}}})j", K::kUtils},
      {R"j({"rule": {}})j", K::kRule},
      {R"j({"rule": {"pattern": "$A"}, "constraints": {"A": {}}})j", K::kConstraints},
      {R"j({"rule": {"pattern": "$A"}, "transform": {"T": "x"}})j", K::kTransform},
      {R"j({"rule": {"pattern": "$A"}, "constraints": {"B": {"kind": "number"}}})j", K::kUndefinedMetaVar},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    Result<ConfiguredRule> r = build(c.config);
    // Stops before `error()` is called on a configuration that built.
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code(), static_cast<int>(c.kind));
  }
}

// Each util depends on the other, so the cycle can be entered from either side and the name
// reported depends on which one is visited first. Both names are accepted, but the rest of the
// chain must be exact.
TEST(BuildConfiguredRule, MutualUtilsNameOneOfTheTwo) {
  std::string got =
      error_of(R"j({"rule": {"matches": "a"}, "utils": {"a": {"matches": "b"}, "b": {"matches": "a"}}})j");
  const std::string head = "`utils` is not configured correctly.\n |->Rule contains invalid matches reference.\n |->";
  const std::string tail = "` has a cyclic dependency in its `matches` sub-rule.";
  EXPECT_TRUE(got == head + "Rule `a" + tail || got == head + "Rule `b" + tail) << got;
}

// Every configuration has two faults, and the first line shows which check ran first. Together the
// cases fix this order: utils, main rule, constraints, transforms including their cycles, util
// references, undefined constraint names, and last the clash of transform names with captures.
// Moving a check in the build changes which error users see.
TEST(BuildConfiguredRule, PhaseOrderDecidesWhichFaultIsReported) {
  struct Case {
    const char* name;
    const char* config;
    const char* first_line;
  } cases[] = {
      {"main rule before constraints", R"j({"rule": {}, "constraints": {"A": {}}})j",
       "`rule` is not configured correctly."},
      {"utils before the main rule", R"j({"rule": {}, "utils": {"u": {}}})j", "`utils` is not configured correctly."},
      {"constraints before transformations",
       R"j({"rule": {"pattern": "$A"}, "constraints": {"A": {}}, "transform": {"T": "x"}})j",
       "`constraints` is not configured correctly."},
      {"transformations before util references", R"j({"rule": {"matches": "nope"}, "transform": {"T": "x"}})j",
       "`transform` is not configured correctly."},
      {"transform cycle before util references",
       R"j({"rule": {"matches": "nope"}, "transform": {"T": "substring($T,)"}})j",
       "`transform` is not configured correctly."},
      {"util references before undefined meta-variables",
       R"j({"rule": {"matches": "nope"}, "constraints": {"Z": {"kind": "number"}}})j",
       "`rule` is not configured correctly."},
      {"undefined constraint before transformation names",
       R"j({"rule": {"pattern": "$A + $B"}, "constraints": {"Z": {"kind": "number"}}, "transform": {"A": "substring($B,)"}})j",
       "Undefined meta var `Z` used in `constraints`."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string got = error_of(c.config);
    // When the chain has no line break, `find` returns `npos` and `substr` keeps the whole text,
    // which the single-message undefined case relies on.
    EXPECT_EQ(got.substr(0, got.find('\n')), c.first_line) << got;
  }
}

// The accepting side of the undefined-name check: names are gathered from the main rule, the utils
// and the constraints' own patterns before any use is judged.
TEST(BuildConfiguredRule, DefinedMetaVariables) {
  const char* ok[] = {
      // A constraint's own meta-variables count as defined.
      R"j({"rule": {"pattern": "$A"}, "constraints": {"B": {"pattern": "$B"}}})j",
      // So do those that only a util binds.
      R"j({"rule": {"matches": "u"}, "utils": {"u": {"pattern": "f($A)"}},
          "constraints": {"A": {"kind": "identifier"}}, "transform": {"T": "substring($A,)"}})j",
      // A transformation may read another, in either map order.
      R"j({"rule": {"pattern": "$A"}, "transform": {"T1": "substring($T2,)", "T2": "convert($A, toCase=upperCase)"}})j",
      R"j({"rule": {"pattern": "$A"}, "transform": {"T2": "substring($T1,)", "T1": "convert($A, toCase=upperCase)"}})j",
      // A multi capture may be a constraint name and a source.
      R"j({"rule": {"pattern": "f($$$ARGS)"}, "constraints": {"ARGS": {"kind": "number"}},
          "transform": {"T": {"rewrite": {"source": "$$$ARGS", "rewriters": []}}}})j",
  };
  for (const char* config : ok) {
    SCOPED_TRACE(config);
    Result<ConfiguredRule> r = build(config);
    // The streamed part is evaluated only when the expectation fails, so `error()` is not called
    // on a successful result.
    EXPECT_TRUE(r.ok()) << r.error().join(kSep);
  }
}

// `D` reads `C`, `C` reads `B`, `B` reads `A2`, and `A2` reads the capture `$A`. With such a chain
// only one order computes each source before its reader, which is why the whole list can be
// compared although the map is written differently.
TEST(BuildConfiguredRule, TransformationsInDependencyOrder) {
  Result<ConfiguredRule> r = build(R"j({"rule": {"pattern": "$A"}, "transform": {
      "C": "substring($B,)", "B": "substring($A2,)", "A2": "convert($A, toCase=upperCase)", "D": "substring($C,)"}})j");
  ASSERT_TRUE(r.ok()) << r.error().join(kSep);
  ASSERT_TRUE(r->transforms().has_value());
  std::vector<std::string> names;
  for (const auto& [name, t] : *r->transforms()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"A2", "B", "C", "D"}));
}

// An absent `transform` and an empty one stay distinguishable: the first gives no list, the second
// a list without entries. Constraints and fixers have no such distinction and are simply empty.
TEST(BuildConfiguredRule, TransformListPresentOnlyWithAMap) {
  Result<ConfiguredRule> none = build(R"j({"rule": {"pattern": "$A"}})j");
  Result<ConfiguredRule> empty = build(R"j({"rule": {"pattern": "$A"}, "transform": {}})j");
  ASSERT_TRUE(none.ok() && empty.ok());
  EXPECT_FALSE(none->transforms().has_value());
  ASSERT_TRUE(empty->transforms().has_value());
  EXPECT_TRUE(empty->transforms()->empty());
  EXPECT_TRUE(none->fixers().empty());
  EXPECT_TRUE(none->constraints().empty());
}

// The set lets a caller skip nodes whose kind cannot match. Here `d` contributes `number`, which
// has to pass through `c` and `b` to `a` and from there to the main rule.
TEST(BuildConfiguredRule, MatchableKindsOfTheMainRule) {
  const uint16_t number = kind_id_for_name(js(), "number");
  // The kinds reach through a chain of utils only when each util is
  // compiled after those it refers to, whatever the map order.
  Result<ConfiguredRule> chained = build(R"j({"rule": {"matches": "a"}, "utils": {
      "a": {"all": [{"matches": "b"}]}, "b": {"all": [{"matches": "c"}]},
      "c": {"all": [{"matches": "d"}]}, "d": {"kind": "number"}}})j");
  ASSERT_TRUE(chained.ok()) << chained.error().join(kSep);
  ASSERT_TRUE(chained->matchable_kinds().has_value());
  EXPECT_EQ(chained->matchable_kinds()->members(), std::vector<uint16_t>{number});

  // A bare `$A` can match a node of any kind, so there is no set at all. That differs from an
  // empty set, which would mean that no kind matches.
  Result<ConfiguredRule> any_kind = build(R"j({"rule": {"pattern": "$A"}})j");
  ASSERT_TRUE(any_kind.ok());
  EXPECT_FALSE(any_kind->matchable_kinds().has_value());
}

// The environment is kept in a variable here, unlike in the helper, so that its util table can be
// inspected after the build.
TEST(BuildConfiguredRule, UtilsStayInTheirOwnEnvironment) {
  DeserializeEnv first = DeserializeEnv::with_new_tables(js());
  JsonValue with_util = json(R"j({"rule": {"matches": "u"}, "utils": {"u": {"kind": "number"}}})j");
  // The null pointers stand for sections that were not given.
  auto read = read_rule_config(*with_util.find("rule"), nullptr, nullptr, with_util.find("utils"));
  ASSERT_TRUE(read.ok());
  ASSERT_TRUE(build_configured_rule(std::move(read).value(), first).ok());
  // Building registered `u` in the table this environment points to, so the caller sees it
  // afterwards. That lasting effect is the reason configurations must not share an environment
  // unless they are meant to share utils.
  EXPECT_EQ(first.local_utils->size(), 1u);
  // Another configuration, in a new environment, does not see `u`.
  EXPECT_EQ(error_of(R"j({"rule": {"matches": "u"}})j"),
            "`rule` is not configured correctly.\n |->Rule contains invalid matches reference.\n |->"
            "Rule `u` is not defined.");
}

// Errors from reading alone name no section; they describe only the value that did not fit. A
// section that is present but null is an error, unlike one that is left out.
TEST(ReadRuleConfig, ReaderMessagesAlone) {
  struct Case {
    const char* name;
    const char* config;
    const char* message;
  } cases[] = {
      {"constraints null", R"j({"rule": {"pattern": "x"}, "constraints": null})j",
       "invalid type: null, expected a map"},
      {"utils an array", R"j({"rule": {"pattern": "x"}, "utils": ["x"]})j", "invalid type: sequence, expected a map"},
      {"transform a string", R"j({"rule": {"pattern": "x"}, "transform": "x"})j",
       "invalid type: string \"x\", expected a map"},
      {"transform entry a number", R"j({"rule": {"pattern": "x"}, "transform": {"T": 5}})j",
       "data did not match any variant of untagged enum Transformation"},
      {"transform entry with two kinds",
       R"j({"rule": {"pattern": "x"}, "transform": {"T": {"substring": {"source": "$A"}, "replace": {}}}})j",
       "data did not match any variant of untagged enum Transformation"},
      {"transform entry an empty object", R"j({"rule": {"pattern": "x"}, "transform": {"T": {}}})j",
       "data did not match any variant of untagged enum Transformation"},
      {"rule with an unknown key", R"j({"rule": {"patern": "x"}})j",
       "unknown field `patern`, expected one of `pattern`, `kind`, `regex`, `nthChild`, `range`, `inside`, `has`, "
       "`precedes`, `follows`, `all`, `any`, `not`, `matches`"},
      {"first failing key of a map",
       R"j({"rule": {"pattern": "x"}, "constraints": {"B": {"kind": 1}, "A": {"regex": 2}}})j",
       "invalid type: integer `2`, expected a string"},
      {"rule before constraints", R"j({"rule": {"kind": 1}, "constraints": null})j",
       "invalid type: integer `1`, expected a string"},
      {"constraints before transform", R"j({"rule": {"pattern": "x"}, "transform": null, "constraints": null})j",
       "invalid type: null, expected a map"},
  };
  // The integers in the messages show which fault was met first. With `B` holding 1 and `A`
  // holding 2, the expected `2` means `A` is read before `B`, despite the order in the text.
  // Likewise `1` from the rule wins over the null constraints.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JsonValue v = json(c.config);
    auto r = read_rule_config(*v.find("rule"), v.find("constraints"), v.find("transform"), v.find("utils"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), c.message);
  }
}

// Reading accepts a transform string without parsing it. A syntax error in it surfaces during the
// build, where it gets the `transform` link in its chain.
TEST(ReadRuleConfig, AnyStringTransformIsKeptForTheBuild) {
  JsonValue v = json(R"j({"rule": {"pattern": "x"}, "transform": {"T": "not even close("}})j");
  auto r = read_rule_config(*v.find("rule"), nullptr, v.find("transform"), nullptr);
  ASSERT_TRUE(r.ok()) << r.error().message();
  ASSERT_TRUE(r->transform.has_value());
  // `std::get` throws if the entry was stored as another alternative, so this also proves that the
  // text was kept as a string.
  EXPECT_EQ(std::get<std::string>(r->transform->at("T")), "not even close(");
}

}  // namespace
}  // namespace brindle
