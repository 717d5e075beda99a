/*
 * Pins the wording and codes of the errors produced when JSON values are read into typed C++
 * values, together with the reads that succeed. Most tests parse a JSON literal with `json`, pass
 * it to a reader and flatten the Result into a string, so one table can hold values and messages
 * alike. The early tests fix the building blocks, namely how a found value, a float and a list of
 * names are written; the later ones see those same phrases come back from the scalar, variant,
 * container and record readers. A ReadContext travels with the nested readers and carries the
 * sequence source and the depth.
 */
#include "config/value/value_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/json_text.h"

namespace brindle {
namespace {

using test::json;

// "ok" or the error's message.
template <typename T>
std::string outcome(const Result<T>& r) {
  // The value itself is dropped, so a row expecting "ok" proves acceptance and not what was read.
  return r.ok() ? "ok" : r.error().message();
}

TEST(ValueReader, DescribesFoundValues) {
  struct Case {
    const char* json;
    const char* written;
  };
  // Parsed whole numbers count as integers within the 32-bit ranges: 4294967295 and -2147483648
  // are integers, while 5000000000 and -2147483649 are floats and gain `.0`. Floats switch to
  // exponent form at 1e16 and, on the small side, between 0.00001 and 0.000001. 12345678901234567
  // ends in 8 because doubles of that size are 2 apart and the tie rounds to the even neighbour.
  const Case cases[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"0", "integer `0`"},
      {"4294967295", "integer `4294967295`"},
      {"-1", "integer `-1`"},
      {"-2147483648", "integer `-2147483648`"},
      {"2.5", "floating point `2.5`"},
      {"-0.5", "floating point `-0.5`"},
      {"5000000000", "floating point `5000000000.0`"},
      {"-2147483649", "floating point `-2147483649.0`"},
      {"1234567890123456", "floating point `1234567890123456.0`"},
      {"12345678901234567", "floating point `1.2345678901234568e16`"},
      {"1e16", "floating point `1e16`"},
      {"1e21", "floating point `1e21`"},
      {"0.1", "floating point `0.1`"},
      {"0.00001", "floating point `0.00001`"},
      {"0.000001", "floating point `1e-6`"},
      {"1.5e-7", "floating point `1.5e-7`"},
      {"123.456", "floating point `123.456`"},
      {"1.7976931348623157e308", "floating point `1.7976931348623157e308`"},
      {R"("abc")", R"(string "abc")"},
      {R"("")", R"(string "")"},
      {R"("a\"b\\c")", R"(string "a\"b\\c")"},
      {R"("l1\nl2\r\t")", R"(string "l1\nl2\r\t")"},
      {R"("\u0000\u0001\u007f")", R"(string "\0\u{1}\u{7f}")"},
      {R"("it's")", R"(string "it's")"},
      {R"("caf\u00e9 \u4e2d \ud83d\ude00")", "string \"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80\""},
      {R"("e\u0301")", R"(string "e\u{301}")"},
      {R"("a\u00a0b\u2028")", R"(string "a\u{a0}b\u{2028}")"},
      {R"("\u200b")", R"(string "\u{200b}")"},
      {"[]", "sequence"},
      {"[1]", "sequence"},
      {"{}", "map"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(describe_value(json(c.json)), c.written);
  }
}

// Negative zero keeps its sign, and 5e-324 is the smallest positive double. Integers made through
// unsigned_int and signed_int keep all their 64-bit digits, unlike a parsed literal such as
// 5000000000, which is described as a float.
TEST(ValueReader, FloatsBuiltInCpp) {
  EXPECT_EQ(format_float(0.0), "0.0");
  EXPECT_EQ(format_float(-0.0), "-0.0");
  EXPECT_EQ(format_float(5e9), "5000000000.0");
  EXPECT_EQ(format_float(-1e21), "-1e21");
  EXPECT_EQ(format_float(5e-324), "5e-324");
  EXPECT_EQ(describe_value(JsonValue::unsigned_int(18446744073709551615u)), "integer `18446744073709551615`");
  // The minimum is written as a subtraction because 9223372036854775808 does not fit a signed
  // 64-bit literal, and the minus sign would apply only afterwards.
  EXPECT_EQ(describe_value(JsonValue::signed_int(-9223372036854775807 - 1)), "integer `-9223372036854775808`");
}

// The phrase depends on the count: one name stands alone, two are joined by `or`, three take `one
// of`. An empty set has its own ending, since there would be nothing to list after `expected`.
TEST(ValueReader, NameLists) {
  const std::string_view one[] = {"a"};
  const std::string_view two[] = {"a", "b"};
  const std::string_view three[] = {"a", "b", "c"};
  EXPECT_EQ(one_of(one), "`a`");
  EXPECT_EQ(one_of(two), "`a` or `b`");
  EXPECT_EQ(one_of(three), "one of `a`, `b`, `c`");
  EXPECT_EQ(unknown_field("x", three).message(), "unknown field `x`, expected one of `a`, `b`, `c`");
  EXPECT_EQ(unknown_field("x", {}).message(), "unknown field `x`, there are no fields");
  EXPECT_EQ(unknown_variant("x", two).message(), "unknown variant `x`, expected `a` or `b`");
  EXPECT_EQ(unknown_variant("x", {}).message(), "unknown variant `x`, there are no variants");
}

// Message and code are checked as a pair for each builder. The two surplus_elements rows share a
// code and the same arguments, 3 found and 2 wanted, yet differ in wording: the wanted count
// appears only for a buffered source.
TEST(ValueReader, ErrorCodes) {
  const std::string_view names[] = {"a", "b", "c"};
  struct Case {
    Error error;
    ValueErrorCode code;
    const char* message;
  };
  const Case cases[] = {
      {invalid_type(json("5"), "a string"), ValueErrorCode::kInvalidType,
       "invalid type: integer `5`, expected a string"},
      {invalid_value(json("-1"), "usize"), ValueErrorCode::kInvalidValue,
       "invalid value: integer `-1`, expected usize"},
      {invalid_length(14, "fewer elements in array"), ValueErrorCode::kInvalidLength,
       "invalid length 14, expected fewer elements in array"},
      {unknown_field("zz", names), ValueErrorCode::kUnknownField, "unknown field `zz`, expected one of `a`, `b`, `c`"},
      {missing_field("start"), ValueErrorCode::kMissingField, "missing field `start`"},
      {duplicate_field("kind"), ValueErrorCode::kDuplicateField, "duplicate field `kind`"},
      {unknown_variant("End", names), ValueErrorCode::kUnknownVariant,
       "unknown variant `End`, expected one of `a`, `b`, `c`"},
      {null_maybe(), ValueErrorCode::kNullMaybe, "Maybe field cannot be null."},
      {no_variant_matched("Transformation"), ValueErrorCode::kNoVariantMatched,
       "data did not match any variant of untagged enum Transformation"},
      {nested_too_deeply(), ValueErrorCode::kTooDeep, "rule object nested too deeply"},
      {surplus_elements(3, 2, SeqSource::kDirect), ValueErrorCode::kInvalidLength,
       "invalid length 3, expected fewer elements in array"},
      {surplus_elements(3, 2, SeqSource::kBuffered), ValueErrorCode::kInvalidLength,
       "invalid length 3, expected 2 elements in sequence"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(c.error.code(), static_cast<int>(c.code));
  }
}

// Whether a number fails by type or by value follows from how it was parsed. 2147483648 is still
// an integer, so i32 reports an invalid value, but -2147483649 is already a float and becomes an
// invalid type. For the same reason usize accepts 4294967295 and refuses 4294967296 as a float.
// f64 takes the integer -3 without complaint.
TEST(ValueReader, Scalars) {
  using Reader = std::function<std::string(const JsonValue&)>;
  const Reader str = [](const JsonValue& v) { return outcome(read_string(v)); };
  const Reader boolean = [](const JsonValue& v) { return outcome(read_bool(v)); };
  const Reader i32 = [](const JsonValue& v) { return outcome(read_integer<int32_t>(v)); };
  const Reader u8 = [](const JsonValue& v) { return outcome(read_integer<uint8_t>(v)); };
  const Reader usize = [](const JsonValue& v) { return outcome(read_usize(v)); };
  const Reader f64 = [](const JsonValue& v) { return outcome(read_f64(v)); };
  // Null gives an empty optional, which is a success; an error from the inner reader comes through
  // unchanged.
  const Reader opt_i32 = [](const JsonValue& v) {
    auto r = read_optional(v, [](const JsonValue& x) { return read_integer<int32_t>(x); });
    if (!r.ok()) return r.error().message();
    return r.value() ? std::to_string(*r.value()) : std::string("none");
  };
  // Null must be caught ahead of the inner reader, whose own message would be "invalid type: null,
  // expected a string".
  const Reader maybe_str = [](const JsonValue& v) {
    return outcome(read_maybe(v, [](const JsonValue& x) { return read_string(x); }));
  };
  struct Case {
    const char* name;
    const Reader* read;
    const char* json;
    const char* expected;
  };
  const Case cases[] = {
      {"string", &str, R"("")", "ok"},
      {"string", &str, "5", "invalid type: integer `5`, expected a string"},
      {"string", &str, "null", "invalid type: null, expected a string"},
      {"string", &str, "[]", "invalid type: sequence, expected a string"},
      {"bool", &boolean, "false", "ok"},
      {"bool", &boolean, R"("true")", R"(invalid type: string "true", expected a boolean)"},
      {"i32", &i32, "-2147483648", "ok"},
      {"i32", &i32, "2147483647", "ok"},
      {"i32", &i32, "2147483648", "invalid value: integer `2147483648`, expected i32"},
      {"i32", &i32, "-2147483649", "invalid type: floating point `-2147483649.0`, expected i32"},
      {"i32", &i32, "1.5", "invalid type: floating point `1.5`, expected i32"},
      {"i32", &i32, R"("1")", R"(invalid type: string "1", expected i32)"},
      {"u8", &u8, "255", "ok"},
      {"u8", &u8, "256", "invalid value: integer `256`, expected u8"},
      {"u8", &u8, "-1", "invalid value: integer `-1`, expected u8"},
      {"usize", &usize, "4294967295", "ok"},
      {"usize", &usize, "-1", "invalid value: integer `-1`, expected usize"},
      {"usize", &usize, "4294967296", "invalid type: floating point `4294967296.0`, expected usize"},
      {"usize", &usize, "true", "invalid type: boolean `true`, expected usize"},
      {"f64", &f64, "-3", "ok"},
      {"f64", &f64, "{}", "invalid type: map, expected f64"},
      {"optional", &opt_i32, "null", "none"},
      {"optional", &opt_i32, "-2", "-2"},
      {"optional", &opt_i32, "1.5", "invalid type: floating point `1.5`, expected i32"},
      {"maybe", &maybe_str, "null", "Maybe field cannot be null."},
      {"maybe", &maybe_str, "1", "invalid type: integer `1`, expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.json);
    EXPECT_EQ((*c.read)(json(c.json)), c.expected);
  }
}

// A variant is given as a string or as a one-key object with a null payload, and the result is its
// position in the name list, so `camelCase` gives 2. Matching is case-sensitive. Objects with no
// key or two keys fail on their shape, as an invalid value and not an invalid type.
TEST(ValueReader, NamesOutOfClosedSets) {
  const std::string_view cases_names[] = {"lowerCase", "upperCase", "camelCase"};
  struct Case {
    const char* json;
    const char* expected;  // the index, or the message
  };
  const Case cases[] = {
      {R"("camelCase")", "2"},
      {R"({"upperCase": null})", "1"},
      {R"("camelcase")", "unknown variant `camelcase`, expected one of `lowerCase`, `upperCase`, `camelCase`"},
      {R"({"Camel": null})", "unknown variant `Camel`, expected one of `lowerCase`, `upperCase`, `camelCase`"},
      {R"({"camelCase": 1})", "invalid type: integer `1`, expected unit variant"},
      {R"({"camelCase": {}})", "invalid type: map, expected unit variant"},
      {"{}", "invalid value: map, expected map with a single key"},
      {R"({"camelCase": null, "lowerCase": null})", "invalid value: map, expected map with a single key"},
      {"5", "invalid type: integer `5`, expected string or map"},
      {"null", "invalid type: null, expected string or map"},
      {R"(["camelCase"])", "invalid type: sequence, expected string or map"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Result<size_t> r = read_unit_variant(json(c.json), cases_names);
    EXPECT_EQ(r.ok() ? std::to_string(r.value()) : r.error().message(), c.expected);
  }

  // read_tagged hands the payload over, where read_unit_variant would refuse `[1]`. The JSON sits
  // in a named local so that it is still alive while the payload pointer is used.
  const JsonValue with_payload = json(R"({"upperCase": [1]})");
  Result<TaggedValue> tagged = read_tagged(with_payload, cases_names);
  ASSERT_TRUE(tagged.ok());
  EXPECT_EQ(tagged->index, 1u);
  ASSERT_NE(tagged->payload, nullptr);
  EXPECT_TRUE(tagged->payload->is_array());
}

TEST(ValueReader, Containers) {
  auto strings = [](const JsonValue& v) {
    // Reading stops at the first bad element: in `["a", 1, null]` the message is about 1, and null
    // is not mentioned.
    auto r = read_seq(v, ReadContext{}, [](const JsonValue& e, const ReadContext&) { return read_string(e); });
    if (!r.ok()) return r.error().message();
    std::string out;
    for (const std::string& s : r.value()) out += s + ";";
    return out;
  };
  EXPECT_EQ(strings(json(R"(["a", "b"])")), "a;b;");
  EXPECT_EQ(strings(json("[]")), "");
  EXPECT_EQ(strings(json(R"(["a", 1, null])")), "invalid type: integer `1`, expected a string");
  EXPECT_EQ(strings(json(R"("a")")), R"(invalid type: string "a", expected a sequence)");

  // Members in ascending byte order; the first failure wins.
  std::string order;
  Status st = read_map(json(R"({"b": 1, "B": 2, "a": "x", "_": 3})"), ReadContext{},
                       [&](const std::string& key, const JsonValue& v, const ReadContext&) -> Status {
                         // The key is recorded before its value is checked, so the failing one
                         // shows up in `order`. Bytes sort as B (0x42), _ (0x5F), a (0x61), b
                         // (0x62); `a` fails, and `b` is not visited.
                         order += key;
                         if (!v.is_string()) return Ok{};
                         return invalid_type(v, "a number");
                       });
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), R"(invalid type: string "x", expected a number)");
  EXPECT_EQ(order, "B_a");
  Status not_map = read_map(json("null"), ReadContext{},
                            [](const std::string&, const JsonValue&, const ReadContext&) -> Status { return Ok{}; });
  EXPECT_EQ(not_map.error().message(), "invalid type: null, expected a map");
}

// A record of two required unsigned fields, read the way positions are.
std::string read_pair(const JsonValue& v, RecordShape shape, SeqSource source = SeqSource::kDirect) {
  // Slots are filled by field index and not by arrival, so an object whose `column` is read first
  // still prints `line` first.
  uint64_t got[2] = {0, 0};
  Status st = read_record(v, shape, ReadContext{source, 0},
                          [&](size_t i, const JsonValue& member, const ReadContext&) -> Status {
                            BRINDLE_TRY(n, read_usize(member));
                            got[i] = n;
                            return Ok{};
                          });
  if (!st.ok()) return st.error().message();
  return std::to_string(got[0]) + "," + std::to_string(got[1]);
}

TEST(ValueReader, Records) {
  static constexpr std::string_view kFields[] = {"line", "column"};
  RecordShape shape{"struct Pair", kFields, 0b11, false, true, 2};
  // The variants each flip one setting of the base shape, which ignores unknown keys and accepts
  // arrays.
  RecordShape strict = shape;
  strict.deny_unknown = true;
  RecordShape no_array = shape;
  no_array.accept_array = false;
  struct Case {
    const char* name;
    const RecordShape* shape;
    SeqSource source;
    const char* json;
    const char* expected;
  };
  const SeqSource D = SeqSource::kDirect, B = SeqSource::kBuffered;
  // The rows fix which error wins when several apply. In an object, present values are read first,
  // in key order, so `column` fails before `line`; absent fields are reported afterwards, in
  // declared order. In an array, the elements are read before the length is judged, so `[1.5]` and
  // `[1, null, 3]` give type errors, not length errors.
  const Case cases[] = {
      {"object", &shape, D, R"({"line": 1, "column": 2})", "1,2"},
      {"extra key ignored", &shape, D, R"({"line": 1, "column": 2, "x": null})", "1,2"},
      {"extra key denied", &strict, D, R"({"line": 1, "column": 2, "x": 0})",
       "unknown field `x`, expected `line` or `column`"},
      {"missing first declared", &shape, D, "{}", "missing field `line`"},
      {"missing second", &shape, D, R"({"line": 1})", "missing field `column`"},
      {"bad value before missing", &shape, D, R"({"column": -1})", "invalid value: integer `-1`, expected usize"},
      {"keys in byte order", &shape, D, R"({"line": true, "column": null})", "invalid type: null, expected usize"},
      {"array", &shape, D, "[3, 4]", "3,4"},
      {"array empty", &shape, D, "[]", "invalid length 0, expected struct Pair with 2 elements"},
      {"array short", &shape, D, "[1]", "invalid length 1, expected struct Pair with 2 elements"},
      {"bad element before short", &shape, D, "[1.5]", "invalid type: floating point `1.5`, expected usize"},
      {"array long direct", &shape, D, "[1, 2, 3]", "invalid length 3, expected fewer elements in array"},
      {"array long buffered", &shape, B, "[1, 2, 3]", "invalid length 3, expected 2 elements in sequence"},
      {"bad element before long", &shape, D, "[1, null, 3]", "invalid type: null, expected usize"},
      {"array refused", &no_array, D, "[1, 2]", "invalid type: sequence, expected struct Pair"},
      {"other", &shape, D, R"("1,2")", R"(invalid type: string "1,2", expected struct Pair)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_pair(json(c.json), *c.shape, c.source), c.expected);
  }
}

TEST(ValueReader, NestingLimit) {
  ReadContext ctx;
  for (int i = 0; i < kMaxJsonNesting; ++i) {
    // nested() returns a deeper context and leaves `ctx` as it was, so the result has to be stored
    // for the depth to build up. Exactly kMaxJsonNesting steps succeed, and the next one fails.
    Result<ReadContext> next = ctx.nested();
    ASSERT_TRUE(next.ok()) << i;
    ctx = next.value();
  }
  Result<ReadContext> too_deep = ctx.nested();
  ASSERT_FALSE(too_deep.ok());
  EXPECT_EQ(too_deep.error().message(), "rule object nested too deeply");
  EXPECT_EQ(too_deep.error().code(), static_cast<int>(ValueErrorCode::kTooDeep));
  EXPECT_EQ(ctx.buffered().source, SeqSource::kBuffered);
  // Switching to a buffered source keeps the depth, so it cannot be used to restart the nesting
  // limit.
  EXPECT_EQ(ctx.buffered().depth, ctx.depth);
}

}  // namespace
}  // namespace brindle
