/*
 * Tests reading transformations from JSON values in two layers. deserialize_transform_object takes
 * a kind name and its record, given as an object or as a positional array, and reports a precise
 * error. transformation_from_json_value accepts a string or an object with a single kind key, and
 * answers a mismatch with one summary error. Reading checks shapes and names; a source and a
 * string transformation are taken over without being parsed.
 */
#include "config/transform/transformation.h"

#include <gtest/gtest.h>

#include <string>

#include "config/value/value_reader.h"

namespace brindle::config::transform {
namespace {

using S = CaseSeparator;

// Short builders keep the JSON rows below readable; arr and obj take their contents by value and
// move them into the result.
JsonValue str(std::string s) { return JsonValue::string(std::move(s)); }
// Negative numbers are built as signed and others as unsigned, so an i32 field has to be read from
// both forms: -2 arrives signed, 2147483647 unsigned.
JsonValue num(int64_t i) {
  return i < 0 ? JsonValue::signed_int(i) : JsonValue::unsigned_int(static_cast<uint64_t>(i));
}
JsonValue null() { return JsonValue::null(); }
JsonValue arr(JsonValue::Array a) { return JsonValue::array(std::move(a)); }
JsonValue obj(JsonValue::Object o) { return JsonValue::object(std::move(o)); }

TEST(TransformObject, ReadsRecords) {
  // In an array the fields stand in a fixed order and an unset one is written as null, so the
  // elements "$A", 1 and null give start 1 and no end. An object may leave an optional field out,
  // set it to null, or carry unknown keys. A case name can be a plain string or a one-key object
  // holding null. separatedBy keeps repeats, and an empty list stays an empty list, which differs
  // from an absent one.
  struct Case {
    std::string name;
    std::string key;
    JsonValue value;
    TransformObject expected;
  } cases[] = {
      {"substring bare", "substring", obj({{"source", str("$A")}}), Substring{"$A", std::nullopt, std::nullopt}},
      {"substring null start", "substring", obj({{"source", str("$A")}, {"startChar", null()}}),
       Substring{"$A", std::nullopt, std::nullopt}},
      {"substring extra key skipped", "substring",
       obj({{"source", str("$A")}, {"startChar", num(-2)}, {"extra", JsonValue::boolean(true)}}),
       Substring{"$A", -2, std::nullopt}},
      {"substring i32 bounds", "substring",
       obj({{"source", str("$A")}, {"startChar", num(-2147483648LL)}, {"endChar", num(2147483647)}}),
       Substring{"$A", INT32_MIN, INT32_MAX}},
      {"substring array", "substring", arr({str("$A"), num(1), null()}), Substring{"$A", 1, std::nullopt}},
      {"replace empty by", "replace", obj({{"source", str("$A")}, {"replace", str("a")}, {"by", str("")}}),
       Replace{"$A", "a", ""}},
      {"replace array", "replace", arr({str("$A"), str("\\d"), str("x")}), Replace{"$A", "\\d", "x"}},
      {"convert tagged case", "convert", obj({{"source", str("$A")}, {"toCase", obj({{"camelCase", null()}})}}),
       Convert{"$A", StringCase::kCamelCase, std::nullopt}},
      {"convert repeats kept", "convert",
       obj({{"source", str("$A")},
            {"toCase", str("snakeCase")},
            {"separatedBy", arr({str("dash"), str("dash"), obj({{"caseChange", null()}})})}}),
       Convert{"$A", StringCase::kSnakeCase, std::vector<S>{S::kDash, S::kDash, S::kCaseChange}}},
      {"convert empty list", "convert",
       obj({{"source", str("$A")}, {"toCase", str("upperCase")}, {"separatedBy", arr({})}}),
       Convert{"$A", StringCase::kUpperCase, std::vector<S>{}}},
      {"rewrite empty", "rewrite", obj({{"source", str("$A")}, {"rewriters", arr({})}}),
       Rewrite{"$A", {}, std::nullopt}},
      {"rewrite array", "rewrite", arr({str("$$$A"), arr({str("r1"), str("r2")}), str(",")}),
       Rewrite{"$$$A", {"r1", "r2"}, ","}},
      {"source not validated", "substring", obj({{"source", str("A")}}), Substring{"A", std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<TransformObject> r = deserialize_transform_object(c.key, c.value);
    // gtest evaluates the streamed part just when the check fails, so error() is not called on a
    // good result. The ASSERT also guards the dereference of r below.
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(*r, c.expected);
  }
}

TEST(TransformObject, RefusesBadRecords) {
  // Values are not coerced: 1.5 and the string "1" are both refused as an index, and 2147483648 is
  // one above the largest i32. A Substring array needs exactly three elements, so two and four
  // both fail. Null is refused for the required source, although it means absent for startChar. In
  // the last row both bounds are faulty and source is missing, yet "endChar" sorts first and its
  // error is the one reported.
  struct Case {
    std::string name;
    std::string key;
    JsonValue value;
    std::string message;
  } cases[] = {
      {"kind is case-sensitive", "Substring", obj({{"source", str("$A")}}),
       "unknown variant `Substring`, expected one of `substring`, `replace`, `convert`, `rewrite`"},
      {"array too short", "substring", arr({str("$A"), num(1)}),
       "invalid length 2, expected struct Substring with 3 elements"},
      {"array too long", "substring", arr({str("$A"), num(1), num(2), num(3)}),
       "invalid length 4, expected fewer elements in array"},
      {"float index", "substring", obj({{"source", str("$A")}, {"startChar", JsonValue::floating(1.5)}}),
       "invalid type: floating point `1.5`, expected i32"},
      {"string index", "substring", obj({{"source", str("$A")}, {"startChar", str("1")}}),
       "invalid type: string \"1\", expected i32"},
      {"index too large", "substring", obj({{"source", str("$A")}, {"startChar", num(2147483648LL)}}),
       "invalid value: integer `2147483648`, expected i32"},
      {"no source", "substring", obj({{"startChar", num(1)}}), "missing field `source`"},
      {"no by", "replace", obj({{"source", str("$A")}, {"replace", str("a")}}), "missing field `by`"},
      {"null source", "replace", arr({null(), str("a"), str("b")}), "invalid type: null, expected a string"},
      {"case name is case-sensitive", "convert", obj({{"source", str("$A")}, {"toCase", str("camelcase")}}),
       "unknown variant `camelcase`, expected one of `lowerCase`, `upperCase`, `capitalize`, `camelCase`, "
       "`snakeCase`, `kebabCase`, `pascalCase`"},
      {"no toCase", "convert", obj({{"source", str("$A")}}), "missing field `toCase`"},
      {"separators not a list", "convert",
       obj({{"source", str("$A")}, {"toCase", str("camelCase")}, {"separatedBy", str("dash")}}),
       "invalid type: string \"dash\", expected a sequence"},
      {"rewriters not a list", "rewrite", obj({{"source", str("$A")}, {"rewriters", str("r1")}}),
       "invalid type: string \"r1\", expected a sequence"},
      {"record is a string", "rewrite", str("$A"), "invalid type: string \"$A\", expected struct Rewrite"},
      {"record is null", "convert", null(), "invalid type: null, expected struct Convert"},
      // Keys are read in ascending order: the smallest faulty key is reported.
      {"first fault by key order", "substring", obj({{"endChar", str("x")}, {"startChar", JsonValue::boolean(true)}}),
       "invalid type: string \"x\", expected i32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<TransformObject> r = deserialize_transform_object(c.key, c.value);
    // The ASSERT comes first because a result that was read by mistake has no error to compare.
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), c.message);
  }
}

TEST(Transformation, FromJsonValue) {
  // A string is stored as it stands; a syntax error in it shows up when the transformation is
  // compiled, not here.
  Result<Transformation> s = transformation_from_json_value(str("not even (parsed"));
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(std::get<0>(*s), "not even (parsed");

  Result<Transformation> o = transformation_from_json_value(obj({{"substring", obj({{"source", str("$A")}})}}));
  ASSERT_TRUE(o.ok());
  // Alternative 1 holds the object form, whose single key has been read as the kind.
  EXPECT_EQ(std::get<1>(*o), TransformObject(Substring{"$A", std::nullopt, std::nullopt}));

  // A record that fails on its own loses its detailed error here: "camelcase" gives this same
  // summary instead of the list of known case names.
  const std::string summary = "data did not match any variant of untagged enum Transformation";
  // Objects with no key or with two are refused, since exactly one key must name the kind, and so
  // is a kind written with the wrong capitals. An empty array does not count as a record at this
  // level either.
  JsonValue refused[] = {
      num(5),
      arr({}),
      obj({}),
      obj({{"substring", obj({{"source", str("$A")}})}, {"replace", obj({})}}),
      obj({{"convert", obj({{"source", str("$A")}, {"toCase", str("camelcase")}})}}),
      obj({{"Substring", obj({{"source", str("$A")}})}}),
  };
  for (const JsonValue& v : refused) {
    Result<Transformation> r = transformation_from_json_value(v);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), summary);
    EXPECT_EQ(r.error().code(), static_cast<int>(ValueErrorCode::kNoVariantMatched));
  }
}

}  // namespace
}  // namespace brindle::config::transform
