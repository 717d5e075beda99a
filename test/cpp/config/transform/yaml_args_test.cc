/*
 * Reads single argument values, written as YAML, into integers, texts, enum names and lists, and
 * pins the exact message when a value does not fit. The typed yaml_arg_ readers are checked
 * against tables of input and outcome. The last test calls parse_yaml_value directly, for input
 * that fails before any type is asked for and for the nesting limit.
 */
#include "config/transform/yaml_args.h"

#include <gtest/gtest.h>

#include <string>

namespace brindle::config::transform {
namespace {

TEST(YamlArgs, IntegersResolvePlainScalarsOnly) {
  // Prefixes choose the base: 0x1F is 16 + 15 = 31 and 0o17 is 8 + 7 = 15, while a bare leading
  // zero stays decimal. Integers outside the i32 range are reported as integers, but twenty nines
  // are too large for that and are reported as a float. Quotes or a `!!str` tag make a digit a
  // string, which is not converted back.
  struct Case {
    std::string value;
    std::string result;  // the number, or the error message
  } cases[] = {
      {"1", "1"},
      {"-2", "-2"},
      {"+3", "3"},
      {"0x1F", "31"},
      {"0o17", "15"},
      {"017", "17"},
      {" 4 ", "4"},
      {"5 # comment", "5"},
      {"2147483647", "2147483647"},
      {"-2147483649", "invalid value: integer `-2147483649`, expected i32"},
      {"99999999999999999999", "invalid type: floating point `1e20`, expected i32"},
      {"1.0", "invalid type: floating point `1.0`, expected i32"},
      {"1e3", "invalid type: floating point `1000.0`, expected i32"},
      {".5", "invalid type: floating point `0.5`, expected i32"},
      {"~", "invalid type: null, expected i32"},
      {"NULL", "invalid type: null, expected i32"},
      {"", "invalid type: null, expected i32"},
      {"False", "invalid type: boolean `false`, expected i32"},
      {"\"7\"", "invalid type: string \"7\", expected i32"},
      {"!!str 7", "invalid type: string \"7\", expected i32"},
      {"[1]", "invalid type: sequence, expected i32"},
      {"{a: 1}", "invalid type: map, expected i32"},
      {"1_000", "invalid type: string \"1_000\", expected i32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Result<int32_t> r = yaml_arg_i32(c.value);
    // Success and failure are folded into one string, so each table row needs a single expected
    // column.
    EXPECT_EQ(r.ok() ? std::to_string(*r) : r.error().message(), c.result);
  }
}

TEST(YamlArgs, TextTakesAnyScalarAsWritten) {
  // Plain scalars keep their spelling, so `1.50` keeps its zero and `~` does not become null,
  // though trailing blanks are dropped. Escapes are decoded in double quotes only; a plain `\d+`
  // keeps its backslash. A colon starts a map only when a blank follows it, which separates `a:b`
  // from `a: b`.
  struct Case {
    std::string value;
    std::string result;
  } cases[] = {
      {"abc", "abc"},
      {"a b  ", "a b"},
      {"1.50", "1.50"},
      {"~", "~"},
      {"", ""},
      {"'a, b'", "a, b"},
      {"''", ""},
      {"\"tab\\there\"", "tab\there"},
      {"\"\\u00e9\"", "\xC3\xA9"},
      {"\\d+", "\\d+"},
      {"a:b", "a:b"},
      {"[x]", "invalid type: sequence, expected a string"},
      {"a: b", "invalid type: map, expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Result<std::string> r = yaml_arg_text(c.value);
    EXPECT_EQ(r.ok() ? *r : r.error().message(), c.result);
  }
}

TEST(YamlArgs, NamesAndLists) {
  Result<StringCase> quoted = yaml_arg_string_case("'snakeCase'");
  ASSERT_TRUE(quoted.ok());
  EXPECT_EQ(*quoted, StringCase::kSnakeCase);
  // A map with a single key names an enum value if its payload is null. Any other payload is
  // refused, as the `1` below shows.
  Result<StringCase> tagged = yaml_arg_string_case("{camelCase: ~}");
  ASSERT_TRUE(tagged.ok());
  EXPECT_EQ(*tagged, StringCase::kCamelCase);
  Result<StringCase> payload = yaml_arg_string_case("{camelCase: 1}");
  ASSERT_FALSE(payload.ok());
  EXPECT_EQ(payload.error().message(), "invalid type: integer `1`, expected unit variant");

  Result<std::vector<CaseSeparator>> seps = yaml_arg_separators("[dot, 'slash', \"space\"]");
  ASSERT_TRUE(seps.ok());
  EXPECT_EQ(*seps, (std::vector<CaseSeparator>{CaseSeparator::kDot, CaseSeparator::kSlash, CaseSeparator::kSpace}));

  // The comma inside quotes does not split the item, and the number 3 is taken as its text.
  Result<std::vector<std::string>> list = yaml_arg_text_list("[a, 'b, c', 3]");
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(*list, (std::vector<std::string>{"a", "b, c", "3"}));
  // The block form with a dash is accepted as well as the bracketed form.
  Result<std::vector<std::string>> block = yaml_arg_text_list("- a");
  ASSERT_TRUE(block.ok());
  EXPECT_EQ(*block, (std::vector<std::string>{"a"}));
}

TEST(YamlArgs, ReaderFailures) {
  struct Case {
    std::string value;
    // Only the start of the message is compared, so text that follows it does not matter.
    std::string message_start;
  } cases[] = {
      {"[a, b",
       "did not find expected ',' or ']' at line 2 column 1, while parsing a flow sequence at line 1 column 1"},
      {"'open", "found unexpected end of stream at line 1 column 6, while scanning a quoted scalar at line 1 column 1"},
      {"@x", "found character that cannot start any token at line 1 column 1, while scanning for the next token"},
      {"*a", "aliases are not supported in argument values at line 1 column 1"},
      {"a\n---\nb", "deserializing from YAML containing more than one document is not supported"},
      {std::string(200, '[') + std::string(200, ']'), "recursion limit exceeded at line 1 column 129"},
      {std::string(100000, '[') + std::string(100000, ']'), "recursion limit exceeded at line 1 column 129"},
      {std::string(100000, '{') + std::string(100000, '}'), "recursion limit exceeded at line 1 column 129"},
  };
  for (const Case& c : cases) {
    // Some values are 200,000 characters long, so the trace keeps only the first 20.
    SCOPED_TRACE(c.value.substr(0, 20));
    Result<YamlNode> r = parse_yaml_value(c.value);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message().substr(0, c.message_start.size()), c.message_start);
  }
  // Exactly kMaxYamlDepth levels must still parse. In the table above the error falls on column
  // 129, the first bracket too many, however many more follow.
  Result<YamlNode> at_limit = parse_yaml_value(std::string(kMaxYamlDepth, '[') + std::string(kMaxYamlDepth, ']'));
  ASSERT_TRUE(at_limit.ok());
  EXPECT_EQ(at_limit->kind, YamlNode::Kind::kSequence);
}

}  // namespace
}  // namespace brindle::config::transform
