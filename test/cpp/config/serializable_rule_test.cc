/*
 * Fixes how a JSON value becomes a rule: which forms are accepted, how the result prints, and
 * which error is returned when several apply. Most tests are tables passed to `run`, which sends
 * each input through `read` and compares a success or a failure as one string. The exact messages
 * and the order in which keys are read are therefore part of what is tested. The other tests call
 * the readers directly, because they look at enum values, error codes, owned pointers or very deep
 * input.
 */
#include "config/rule/serializable_rule.h"

#include <gtest/gtest.h>

#include <string>

#include "config/rule/relation.h"
#include "support/json_text.h"

namespace brindle {
namespace {

using test::json;

// The order is also the element order of the array form, from `pattern` at position 1 to `matches`
// at position 13. The unknown-field message lists all the names wherever the bad key sits, so a
// new key changes the rows that append this text.
constexpr const char* kUnknownList =
    "expected one of `pattern`, `kind`, `regex`, `nthChild`, `range`, `inside`, `has`, `precedes`, `follows`, "
    "`all`, `any`, `not`, `matches`";

// The rule's debug text, or the error's message.
std::string read(const std::string& text) {
  Result<SerializableRule> r = SerializableRule::from_json_value(json(text));
  return r.ok() ? to_debug_string(r.value()) : r.error().message();
}

// `expected` is either debug text or an error message. The two cannot be confused, since the debug
// text of a rule starts with `{`.
struct Case {
  std::string json;
  std::string expected;
};

void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // The rows of a table share one comparison line, so this trace is what identifies a failing
    // row.
    SCOPED_TRACE(c.json);
    EXPECT_EQ(read(c.json), c.expected);
  }
}

// An array gives the keys by position and may stop early: one element sets only `pattern`. A
// position cannot be skipped with null, so `["p", null, "r"]` fails at the second element, `kind`.
TEST(SerializableRule, ObjectAndArrayForms) {
  // Raw strings whose text contains `)"` need the `j` delimiter, because that pair would end a
  // plain one. The debug text follows the array order and omits unset keys, but keeps an empty
  // string or list that was set, as in `regex:""` and `all:[]`.
  run({
      {"{}", "{}"},
      {"[]", "{}"},
      {R"({"kind": "identifier"})", R"({kind:"identifier"})"},
      {R"({"regex": ""})", R"({regex:""})"},
      {R"({"matches": "util-a"})", R"({matches:"util-a"})"},
      {R"j(["console.log($A)"])j", R"j({pattern:"console.log($A)"})j"},
      {R"(["p", "k", "r", 3, [[0,0],[0,5]], {"kind": "i"}, {"kind": "h"}, {"kind": "p"}, {"kind": "f"},
          [], [{"kind": "a"}], {"kind": "n"}, "m"])",
       R"({pattern:"p",kind:"k",regex:"r",nthChild:3,range:0:0-0:5,)"
       R"(inside:{rule:{kind:"i"},stopBy:neighbor},has:{rule:{kind:"h"},stopBy:neighbor},)"
       R"(precedes:{rule:{kind:"p"},stopBy:neighbor},follows:{rule:{kind:"f"},stopBy:neighbor},)"
       R"(all:[],any:[{kind:"a"}],not:{kind:"n"},matches:"m"})"},
      {R"([null])", "Maybe field cannot be null."},
      {R"(["p", null, "r"])", "Maybe field cannot be null."},
  });
}

// A bare string is refused, although the same string as the first element of an array is read as a
// pattern.
TEST(SerializableRule, OtherValues) {
  run({
      {"5", "invalid type: integer `5`, expected struct SerializableRule"},
      {"true", "invalid type: boolean `true`, expected struct SerializableRule"},
      {"null", "invalid type: null, expected struct SerializableRule"},
      {"2.5", "invalid type: floating point `2.5`, expected struct SerializableRule"},
      {R"("kind")", R"(invalid type: string "kind", expected struct SerializableRule)"},
  });
}

// Names are matched exactly, so a typo or another letter case is an unknown field. A key that is
// present must carry a value: null is not the same as leaving it out.
TEST(SerializableRule, Keys) {
  // Errors from a nested rule come up unchanged, with no path added. `pattern` and `nthChild` take
  // several shapes and give one general message when none fits. A relation is read from an object
  // only, so `{"has": []}` fails, while `{"not": ["x"]}` uses the array form of a rule. Null
  // inside a list is a wrong type for a rule, hence its different message.
  run({
      {R"({"patern": "x"})", std::string("unknown field `patern`, ") + kUnknownList},
      {R"({"Pattern": "x"})", std::string("unknown field `Pattern`, ") + kUnknownList},
      {R"({"nth_child": 1})", std::string("unknown field `nth_child`, ") + kUnknownList},
      // Every key refuses null.
      {R"({"pattern": null})", "Maybe field cannot be null."},
      {R"({"kind": null})", "Maybe field cannot be null."},
      {R"({"regex": null})", "Maybe field cannot be null."},
      {R"({"nthChild": null})", "Maybe field cannot be null."},
      {R"({"range": null})", "Maybe field cannot be null."},
      {R"({"inside": null})", "Maybe field cannot be null."},
      {R"({"has": null})", "Maybe field cannot be null."},
      {R"({"precedes": null})", "Maybe field cannot be null."},
      {R"({"follows": null})", "Maybe field cannot be null."},
      {R"({"all": null})", "Maybe field cannot be null."},
      {R"({"any": null})", "Maybe field cannot be null."},
      {R"({"not": null})", "Maybe field cannot be null."},
      {R"({"matches": null})", "Maybe field cannot be null."},
      // Values of the wrong kind, key by key.
      {R"({"kind": 5})", "invalid type: integer `5`, expected a string"},
      {R"({"regex": ["a"]})", "invalid type: sequence, expected a string"},
      {R"({"matches": {}})", "invalid type: map, expected a string"},
      {R"({"all": {}})", "invalid type: map, expected a sequence"},
      {R"({"any": "x"})", R"(invalid type: string "x", expected a sequence)"},
      {R"({"all": [null]})", "invalid type: null, expected struct SerializableRule"},
      {R"({"any": [{"kind": "a"}, {"kind": 1}]})", "invalid type: integer `1`, expected a string"},
      {R"({"not": 5})", "invalid type: integer `5`, expected struct SerializableRule"},
      {R"({"not": ["x"]})", R"({not:{pattern:"x"}})"},
      {R"({"not": {"kind": true}})", "invalid type: boolean `true`, expected a string"},
      {R"({"pattern": 5})", "data did not match any variant of untagged enum PatternStyle"},
      {R"({"nthChild": true})", "data did not match any variant of untagged enum SerializableNthChild"},
      {R"({"range": "0:0"})", R"(invalid type: string "0:0", expected struct SerializableRange)"},
      {R"({"inside": "x"})", R"(invalid type: string "x", expected struct Relation)"},
      {R"({"has": []})", "invalid type: sequence, expected struct Relation"},
      {R"({"precedes": 1.5})", "invalid type: floating point `1.5`, expected struct Relation"},
      {R"({"follows": false})", "invalid type: boolean `false`, expected struct Relation"},
  });
}

// One error is returned even when several keys are bad. An unknown key is reported only when its
// turn comes: in `{"zz": 1, "all": 5}` the bad `all` is met first and `zz` is not reached.
TEST(SerializableRule, FirstErrorInByteOrder) {
  // Where two keys are bad they fail with different messages, which is how the text shows the one
  // read first. `not` precedes `nthChild` because `o` is below `t`.
  run({
      // `kind` < `pattern`, `all` < `zz`, `not` < `nthChild`.
      {R"({"pattern": 5, "kind": 5})", "invalid type: integer `5`, expected a string"},
      {R"({"zz": 1, "all": 5})", "invalid type: integer `5`, expected a sequence"},
      {R"({"zz": 1, "kind": "k"})", std::string("unknown field `zz`, ") + kUnknownList},
      {R"({"nthChild": null, "not": 1})", "invalid type: integer `1`, expected struct SerializableRule"},
      // Upper case sorts before lower case.
      {R"({"kind": 1, "Kind": 1})", std::string("unknown field `Kind`, ") + kUnknownList},
      // In the array form the position decides.
      {R"([5, 5])", "data did not match any variant of untagged enum PatternStyle"},
  });
}

// Surplus elements have two wordings. Below the rule keys of a relation it is `expected 13
// elements in sequence`, elsewhere `expected fewer elements in array`. A stop rule does not switch
// to the relation wording by itself, but keeps it when an outer relation has already switched, as
// in the row with `has` below `inside`.
TEST(SerializableRule, SurplusElements) {
  // A valid value for each of the 13 positions, then `extra`.
  auto full = [](const char* prefix, const char* extra, const char* suffix) {
    // The literal fills twelve positions and ends with a comma, so `extra` starts at the
    // thirteenth, `matches`. `"m",1` thus makes 14 elements and `"m",1,2` makes 15.
    std::string text = prefix;
    text += R"(["p","k","r",1,[[0,0],[0,1]],{},{},{},{},[],[],{},)";
    text += extra;
    text += "]";
    // `suffix` must close what `prefix` opened: `{"inside": {"not": ` needs `}}`.
    text += suffix;
    return text;
  };
  run({
      {full("", R"("m",1)", ""), "invalid length 14, expected fewer elements in array"},
      {full(R"({"not": )", R"("m",1)", "}"), "invalid length 14, expected fewer elements in array"},
      {full(R"({"inside": {"not": )", R"("m",1)", "}}"), "invalid length 14, expected 13 elements in sequence"},
      {full(R"({"has": {"all": [{"not": )", R"("m",1,2)", "}]}}"),
       "invalid length 15, expected 13 elements in sequence"},
      // A stop rule is not one of its relation's rule keys.
      {full(R"({"inside": {"stopBy": {"not": )", R"("m",1)", "}}}"),
       "invalid length 14, expected fewer elements in array"},
      {full(R"({"inside": {"not": {"has": {"stopBy": {"not": )", R"("m",1)", "}}}}}"),
       "invalid length 14, expected 13 elements in sequence"},
      // Elements are read before the length is judged.
      {full("", "5,1", ""), "invalid type: integer `5`, expected a string"},
  });
}

// Failures inside the object form are folded into one message, whether `context` is missing,
// `selector` is a number or `strictness` has an unknown name.
TEST(SerializableRule, PatternStyle) {
  const std::string none = "data did not match any variant of untagged enum PatternStyle";
  // Null for `selector` or `strictness` counts as absent, and unknown keys are ignored, unlike in
  // a rule object. `strictness` is a name or a map of exactly one name to null, so `{"relaxed":
  // null}` works while `{"relaxed": 1}` and a map of two names do not.
  run({
      {R"({"pattern": ""})", R"({pattern:""})"},
      {R"({"pattern": {"context": "class A { $F }", "selector": "method_definition", "strictness": "relaxed"}})",
       R"({pattern:{context:"class A { $F }",selector:"method_definition",strictness:relaxed}})"},
      {R"({"pattern": {"context": "a", "selector": null, "strictness": null}})", R"({pattern:{context:"a"}})"},
      {R"({"pattern": {"context": "a", "extra": [1]}})", R"({pattern:{context:"a"}})"},
      {R"({"pattern": {"context": "a", "strictness": {"relaxed": null}}})",
       R"({pattern:{context:"a",strictness:relaxed}})"},
      {R"({"pattern": {"context": "a", "strictness": "cst"}})", R"({pattern:{context:"a",strictness:cst}})"},
      {R"({"pattern": {"context": "a", "strictness": "smart"}})", R"({pattern:{context:"a",strictness:smart}})"},
      {R"({"pattern": {"context": "a", "strictness": "ast"}})", R"({pattern:{context:"a",strictness:ast}})"},
      {R"({"pattern": {"context": "a", "strictness": "signature"}})",
       R"({pattern:{context:"a",strictness:signature}})"},
      {R"({"pattern": {"context": "a", "strictness": "template"}})", R"({pattern:{context:"a",strictness:template}})"},
      {R"({"pattern": {"context": "a", "strictness": "Relaxed"}})", none},
      {R"({"pattern": {"context": "a", "strictness": 3}})", none},
      {R"({"pattern": {"context": "a", "strictness": {"relaxed": 1}}})", none},
      {R"({"pattern": {"context": "a", "strictness": {"relaxed": null, "ast": null}}})", none},
      {R"({"pattern": {"selector": "s"}})", none},
      {R"({"pattern": {"context": 1}})", none},
      {R"({"pattern": {"context": "a", "selector": 1}})", none},
      {R"({"pattern": ["a"]})", none},
      {R"({"pattern": true})", none},
  });
}

// Each name goes through the direct lookup and through the reading of a whole pattern object. Only
// the lookup reports an unknown name with the list of valid ones; the pattern reader gives its
// general message instead.
TEST(SerializableRule, StrictnessNames) {
  const std::pair<const char*, StrictnessLevel> cases[] = {
      {"cst", StrictnessLevel::kCst},
      {"smart", StrictnessLevel::kSmart},
      {"ast", StrictnessLevel::kAst},
      {"relaxed", StrictnessLevel::kRelaxed},
      {"signature", StrictnessLevel::kSignature},
      {"template", StrictnessLevel::kTemplate},
  };
  for (const auto& [name, level] : cases) {
    Result<StrictnessLevel> read = strictness_variant_id(name);
    ASSERT_TRUE(read.ok()) << name;
    EXPECT_EQ(read.value(), level) << name;
    // `context` is added because a pattern object without it is refused, whatever its
    // `strictness`.
    JsonValue::Object contextual{{"context", JsonValue::string("c")}, {"strictness", JsonValue::string(name)}};
    Result<PatternStyle> style = PatternStyle::from_json_value(JsonValue::object(std::move(contextual)));
    ASSERT_TRUE(style.ok()) << name;
    EXPECT_EQ(style->contextual().strictness, level) << name;
  }
  EXPECT_EQ(strictness_variant_id("Smart").error().message(),
            "unknown variant `Smart`, expected one of `cst`, `smart`, `ast`, `relaxed`, `signature`, `template`");
}

// The lookup does not trim: the blank at the end of `pattern ` makes it unknown and is quoted back
// in the message.
TEST(SerializableRule, FieldFromStr) {
  EXPECT_EQ(SerializableRule::field_from_str("nthChild").value(), RuleKey::kNthChild);
  EXPECT_EQ(SerializableRule::field_from_str("matches").value(), RuleKey::kMatches);
  Result<RuleKey> bad = SerializableRule::field_from_str("pattern ");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), std::string("unknown field `pattern `, ") + kUnknownList);
  EXPECT_EQ(bad.error().code(), static_cast<int>(ValueErrorCode::kUnknownField));
}

// A relation mixes `stopBy` and `field` with the keys of a rule. The reader takes `field`, then
// `stopBy`, then the rule keys in byte order, so `{"all": 1, "field": 5}` fails on `field`
// although `all` sorts first. Without `stopBy` the result is `neighbor`, and a relation with no
// rule keys is accepted with an empty rule.
TEST(SerializableRule, Relations) {
  const std::string stop = "expected `neighbor`, `end` or a rule object";
  // Unknown keys are dropped only at the relation's own level: a stop rule or a rule under `not`
  // still refuses them. A null `field` counts as absent, but a null `stopBy` is refused. A stop
  // rule must be an object, so `["x"]` fails here. In the three-level row `end` belongs to the
  // innermost relation and the outer two keep the default.
  run({
      {R"({"inside": {"kind": "identifier", "stopBy": "end"}})", R"({inside:{rule:{kind:"identifier"},stopBy:end}})"},
      {R"({"has": {"stopBy": "neighbor", "field": "body", "pattern": "x"}})",
       R"({has:{rule:{pattern:"x"},stopBy:neighbor,field:"body"}})"},
      {R"({"follows": {"stopBy": {"kind": "function_declaration"}}})",
       R"({follows:{rule:{},stopBy:{kind:"function_declaration"}}})"},
      {R"({"precedes": {}})", R"({precedes:{rule:{},stopBy:neighbor}})"},
      {R"({"inside": {"foo": 1, "kind": "k"}})", R"({inside:{rule:{kind:"k"},stopBy:neighbor}})"},
      {R"({"inside": {"foo": 1, "bar": null}})", R"({inside:{rule:{},stopBy:neighbor}})"},
      // Misspelt stopBy and field are dropped like any unknown key.
      {R"({"inside": {"stopby": 5, "stop_by": 5, "Field": 5, "kind": "k"}})",
       R"({inside:{rule:{kind:"k"},stopBy:neighbor}})"},
      {R"({"inside": {"field": null, "kind": "k"}})", R"({inside:{rule:{kind:"k"},stopBy:neighbor}})"},
      {R"({"inside": {"stopBy": "End"}})", "unknown variant `End`, " + stop},
      {R"({"inside": {"stopBy": ""}})", "unknown variant ``, " + stop},
      {R"({"inside": {"stopBy": 5}})", "invalid type: integer `5`, " + stop},
      {R"({"inside": {"stopBy": true}})", "invalid type: boolean `true`, " + stop},
      {R"({"inside": {"stopBy": null}})", "invalid type: null, " + stop},
      {R"({"inside": {"stopBy": ["x"]}})", "invalid type: sequence, " + stop},
      {R"({"inside": {"stopBy": {"kind": "k", "foo": 1}}})", std::string("unknown field `foo`, ") + kUnknownList},
      {R"({"inside": {"stopBy": {"kind": null}}})", "Maybe field cannot be null."},
      {R"({"inside": {"field": 5}})", "invalid type: integer `5`, expected a string"},
      // stopBy and field come before the rule keys, whatever their place.
      {R"({"inside": {"pattern": null, "stopBy": 5}})", "invalid type: integer `5`, " + stop},
      {R"({"inside": {"all": 1, "field": 5}})", "invalid type: integer `5`, expected a string"},
      {R"({"inside": {"field": 5, "stopBy": 5}})", "invalid type: integer `5`, expected a string"},
      // Rule keys inside a relation are read as in a rule object.
      {R"({"has": {"kind": null}})", "Maybe field cannot be null."},
      {R"({"has": {"all": 5, "kind": 5}})", "invalid type: integer `5`, expected a sequence"},
      {R"({"has": {"not": {"zz": 1}}})", std::string("unknown field `zz`, ") + kUnknownList},
      {R"({"inside": {"inside": {"inside": {"stopBy": "end", "kind": "k"}}}})",
       R"({inside:{rule:{inside:{rule:{inside:{rule:{kind:"k"},stopBy:end}},stopBy:neighbor}},stopBy:neighbor}})"},
  });
}

// Numbers run from 0 to 4294967295, the largest unsigned 32-bit value, so 4294967296 fits no form.
// Strings are kept as written and not checked as formulas, which is why `abc` passes. In the
// object form `position` is required and must itself be a number or a string.
TEST(SerializableRule, NthChild) {
  const std::string none = "data did not match any variant of untagged enum SerializableNthChild";
  // `reverse` defaults to false when left out, but null is refused for it, while a null `ofRule`
  // counts as absent. A bad rule under `ofRule` loses its own message: the unknown key `zz` yields
  // only the general one.
  run({
      {R"({"nthChild": 3})", "{nthChild:3}"},
      {R"({"nthChild": 0})", "{nthChild:0}"},
      {R"({"nthChild": 4294967295})", "{nthChild:4294967295}"},
      {R"({"nthChild": "2n+1"})", R"({nthChild:"2n+1"})"},
      {R"({"nthChild": "abc"})", R"({nthChild:"abc"})"},
      {R"({"nthChild": ""})", R"({nthChild:""})"},
      {R"({"nthChild": {"position": 2, "reverse": true, "ofRule": {"kind": "identifier"}}})",
       R"({nthChild:{position:2,ofRule:{kind:"identifier"},reverse:true}})"},
      {R"({"nthChild": {"position": "odd", "ofRule": null, "extra": 1}})",
       R"({nthChild:{position:"odd",reverse:false}})"},
      {R"({"nthChild": {"position": 1, "ofRule": ["x"]}})",
       R"({nthChild:{position:1,ofRule:{pattern:"x"},reverse:false}})"},
      {R"({"nthChild": -1})", none},
      {R"({"nthChild": 1.5})", none},
      {R"({"nthChild": 4294967296})", none},
      {R"({"nthChild": [1]})", none},
      {R"({"nthChild": {}})", none},
      {R"({"nthChild": {"position": -1}})", none},
      {R"({"nthChild": {"position": {"position": 1}}})", none},
      {R"({"nthChild": {"position": 1, "reverse": null}})", none},
      {R"({"nthChild": {"position": 1, "reverse": "true"}})", none},
      {R"({"nthChild": {"position": 1, "ofRule": {"zz": 1}}})", none},
      {R"({"nthChild": {"position": 1, "ofRule": 5}})", none},
  });
}

// A range and its positions can each be an object or an array of exactly two elements, and the
// forms mix. The two ends are not compared: start 2:5 with end 1:0 is accepted, so users of a
// range cannot rely on their order.
TEST(SerializableRule, Range) {
  const std::string usize = "expected usize";
  // Present values are checked before absent ones are reported, so `{"start": 1}` fails on the
  // number and not on the missing `end`. A negative integer is an invalid value, while 5000000000
  // is reported as a floating point and so as a wrong type. The surplus wording changes inside a
  // relation as it does for rules; the wording for too few elements does not.
  run({
      {R"({"range": {"start": {"line": 0, "column": 0}, "end": {"line": 0, "column": 5}}})", "{range:0:0-0:5}"},
      {R"({"range": [[0, 0], [0, 5]]})", "{range:0:0-0:5}"},
      {R"({"range": {"start": [1, 2], "end": {"column": 4, "line": 3}}})", "{range:1:2-3:4}"},
      {R"({"range": [{"line": 1, "column": 2}, [3, 4]]})", "{range:1:2-3:4}"},
      {R"({"range": {"start": [2, 5], "end": [1, 0], "x": null}})", "{range:2:5-1:0}"},
      {R"({"range": {"end": [0, 0]}})", "missing field `start`"},
      {R"({"range": {"start": [0, 0]}})", "missing field `end`"},
      {R"({"range": {}})", "missing field `start`"},
      {R"({"range": {"start": {"column": 1}, "end": [0, 0]}})", "missing field `line`"},
      {R"({"range": {"start": {"line": 1}, "end": [0, 0]}})", "missing field `column`"},
      {R"({"range": {"start": {"line": -1, "column": 0}, "end": [0, 0]}})", "invalid value: integer `-1`, " + usize},
      {R"({"range": {"start": {"line": 1.5, "column": 0}, "end": [0, 0]}})",
       "invalid type: floating point `1.5`, " + usize},
      {R"({"range": {"start": {"line": 5000000000, "column": 0}, "end": [0, 0]}})",
       "invalid type: floating point `5000000000.0`, " + usize},
      {R"({"range": {"start": {"line": null, "column": 0}, "end": [0, 0]}})", "invalid type: null, " + usize},
      {R"({"range": {"start": {"line": "1", "column": 0}, "end": [0, 0]}})", R"(invalid type: string "1", )" + usize},
      {R"({"range": {"start": {"line": true, "column": 0}, "end": [0, 0]}})", "invalid type: boolean `true`, " + usize},
      {R"({"range": {"start": {"line": [], "column": 0}, "end": [0, 0]}})", "invalid type: sequence, " + usize},
      {R"({"range": {"start": {"line": {}, "column": 0}, "end": [0, 0]}})", "invalid type: map, " + usize},
      {R"({"range": {"start": null, "end": [0, 0]}})", "invalid type: null, expected struct SerializablePosition"},
      {R"({"range": {"start": "0:0", "end": [0, 0]}})",
       R"(invalid type: string "0:0", expected struct SerializablePosition)"},
      // `end` before `start`, `column` before `line`.
      {R"({"range": {"start": 1, "end": 2}})", "invalid type: integer `2`, expected struct SerializablePosition"},
      {R"({"range": {"start": {"line": -1, "column": -2}, "end": [0, 0]}})", "invalid value: integer `-2`, " + usize},
      {R"({"range": {"start": 1}})", "invalid type: integer `1`, expected struct SerializablePosition"},
      {R"({"range": []})", "invalid length 0, expected struct SerializableRange with 2 elements"},
      {R"({"range": [[0, 0]]})", "invalid length 1, expected struct SerializableRange with 2 elements"},
      {R"({"range": [[0, 0], [0, 1], [0, 2]]})", "invalid length 3, expected fewer elements in array"},
      {R"({"range": [[], [0, 1]]})", "invalid length 0, expected struct SerializablePosition with 2 elements"},
      {R"({"range": [[0], [0, 1]]})", "invalid length 1, expected struct SerializablePosition with 2 elements"},
      {R"({"range": [[0, 0, 0], [0, 1]]})", "invalid length 3, expected fewer elements in array"},
      {R"({"inside": {"range": [[0, 0], [0, 1], [0, 2]]}})", "invalid length 3, expected 2 elements in sequence"},
      {R"({"inside": {"range": [[0, 0, 0], [0, 1]]}})", "invalid length 3, expected 2 elements in sequence"},
      {R"({"inside": {"range": [[0, 0]]}})", "invalid length 1, expected struct SerializableRange with 2 elements"},
      {R"({"range": 5})", "invalid type: integer `5`, expected struct SerializableRange"},
  });
}

// The boundary is tested from both sides with `not`: kMaxJsonNesting objects are accepted and one
// more is refused. The other chains have fixed lengths, so they must be lengthened if the constant
// is raised beyond them.
TEST(SerializableRule, NestingLimit) {
  // nested_not(n) holds n + 1 objects.
  Result<SerializableRule> deepest = SerializableRule::from_json_value(test::nested_not(kMaxJsonNesting - 1));
  ASSERT_TRUE(deepest.ok()) << deepest.error().message();

  // One level past the limit, by every way a rule nests.
  struct Deep {
    // A short label for the trace, since the JSON itself is hundreds of levels deep.
    const char* name;
    JsonValue value;
  };
  std::string relations, lists, nth, stops;
  for (int i = 0; i < 300; ++i) relations += R"({"inside":)";
  relations += "{}";
  for (int i = 0; i < 300; ++i) relations += "}";
  // Each round opens an object and an array, so 150 rounds give 300 levels. The innermost list may
  // stay empty, so no `{}` is needed.
  for (int i = 0; i < 150; ++i) lists += R"({"all":[)";
  for (int i = 0; i < 150; ++i) lists += "]}";
  // Each round opens two objects, which with the inner `{}` makes 301. `position` is present
  // because it is required. The depth error has to come through as it is, not folded into the
  // general `nthChild` message like other errors under `ofRule`.
  for (int i = 0; i < 150; ++i) nth += R"({"nthChild":{"position":1,"ofRule":)";
  nth += "{}";
  for (int i = 0; i < 150; ++i) nth += "}}";
  // This chain runs through the stop rules instead of the rule keys, again with two objects a
  // round.
  for (int i = 0; i < 150; ++i) stops += R"({"has":{"stopBy":)";
  stops += "{}";
  for (int i = 0; i < 150; ++i) stops += "}}";
  const Deep cases[] = {
      {"not", test::nested_not(kMaxJsonNesting)},
      {"not, far", test::nested_not(1000)},
      {"relations", json(relations)},
      {"lists", json(lists)},
      {"nthChild", json(nth)},
      {"stopBy", json(stops)},
  };
  for (const Deep& c : cases) {
    SCOPED_TRACE(c.name);
    Result<SerializableRule> r = SerializableRule::from_json_value(c.value);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "rule object nested too deeply");
    EXPECT_EQ(r.error().code(), static_cast<int>(ValueErrorCode::kTooDeep));
  }
}

// Moving a rule out of its result must carry the nested parts along: the relation, its stop rule,
// the rule under `not` and the list are all reached through `moved`.
TEST(SerializableRule, MovesOwnedParts) {
  Result<SerializableRule> r = SerializableRule::from_json_value(
      json(R"({"has": {"stopBy": {"kind": "s"}, "not": {"kind": "n"}}, "any": [{"kind": "a"}]})"));
  ASSERT_TRUE(r.ok());
  SerializableRule moved = std::move(r).value();
  ASSERT_NE(moved.has, nullptr);
  EXPECT_EQ(moved.has->stop_by.kind, SerializableStopBy::Kind::kRule);
  EXPECT_FALSE(moved.empty());
  EXPECT_TRUE(SerializableRule().empty());
  // The inner rule is printed ahead of `stopBy`, although the input has them the other way round.
  EXPECT_EQ(to_debug_string(moved), R"({has:{rule:{not:{kind:"n"}},stopBy:{kind:"s"}},any:[{kind:"a"}]})");
}

}  // namespace
}  // namespace brindle
