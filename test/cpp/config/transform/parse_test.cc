/*
 * Checks how a one-line transformation such as `substring($A, startChar=1)` is turned into a typed
 * object. The scanner first splits the text into NAME, SOURCE and raw KEY=VALUE pairs; the parser
 * then checks the name and the keys and reads the values as YAML. This order decides which error
 * is returned for text with several mistakes. The last two tests call the scanner alone, to show
 * the raw pieces before YAML changes them.
 */
#include "config/transform/parse.h"

#include <gtest/gtest.h>

#include <string>

namespace brindle::config::transform {
namespace {

using K = TransformArgErrorKind;
using S = CaseSeparator;

// The comma after SOURCE is required even without arguments, so `substring($A,)` passes where
// `substring($A)` does not. An unquoted value ends at the first comma or `)`: `by=f())` gives
// `f(`, and quotes are needed to keep `f()` whole. A repeated key keeps its last value. YAML turns
// `0x10` into 16 and a double-quoted `\t` into a tab.
TEST(ParseTransformString, Accepted) {
  struct Case {
    std::string text;
    // An argument that was left out is `std::nullopt`, which differs from an empty list:
    // `separatedBy=[]` gives an empty vector.
    TransformObject expected;
  } cases[] = {
      {"substring($A, startChar=1, endChar=-1)", Substring{"$A", 1, -1}},
      {"  substring ( $A ,  startChar = 1 ,endChar=  -1 )  ", Substring{"$A", 1, -1}},
      {"substring($A,)", Substring{"$A", std::nullopt, std::nullopt}},
      {"substring($A, startChar=1))", Substring{"$A", 1, std::nullopt}},
      {"substring($A, startChar=1, startChar=2)", Substring{"$A", 2, std::nullopt}},
      {"substring($A, endChar=0x10)", Substring{"$A", std::nullopt, 16}},
      {"substring($A, startChar=-2147483648)", Substring{"$A", INT32_MIN, std::nullopt}},
      {"substring($A, startChar=1,,endChar=2)", Substring{"$A", 1, 2}},
      // White space is the Unicode property: a no-break space is trimmed.
      {"\u00A0substring(\u00A0$A\u00A0, startChar=\u00A01)", Substring{"$A", 1, std::nullopt}},
      {"replace($A, replace=\\d+, by=x)", Replace{"$A", "\\d+", "x"}},
      {"replace($A, replace='[,]', by=', ')", Replace{"$A", "[,]", ", "}},
      {"replace($A, replace=x, by='f()')", Replace{"$A", "x", "f()"}},
      {"replace($A, replace=x, by=f())", Replace{"$A", "x", "f("}},
      {"replace($A, replace=a b, by=\"\\t\")", Replace{"$A", "a b", "\t"}},
      {"replace($A, replace=x, by='')", Replace{"$A", "x", ""}},
      {"replace($A, replace=x, by=)", Replace{"$A", "x", ""}},
      {"replace($A, replace=1, by=true)", Replace{"$A", "1", "true"}},
      {"convert($NAME, toCase=snakeCase)", Convert{"$NAME", StringCase::kSnakeCase, std::nullopt}},
      {"convert($A, toCase=kebabCase, separatedBy=[underscore, caseChange])",
       Convert{"$A", StringCase::kKebabCase, std::vector<S>{S::kUnderscore, S::kCaseChange}}},
      {"convert($A, toCase=camelCase, separatedBy=[])", Convert{"$A", StringCase::kCamelCase, std::vector<S>{}}},
      {"convert($A, toCase={pascalCase: null})", Convert{"$A", StringCase::kPascalCase, std::nullopt}},
      {"rewrite($A, rewriters=[r1, r2], joinBy=', ')", Rewrite{"$A", {"r1", "r2"}, ", "}},
      {"rewrite($$$B, rewriters=[])", Rewrite{"$$$B", {}, std::nullopt}},
      // SOURCE is not validated here.
      {"substring(A,)", Substring{"A", std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<TransformObject> r = parse_transform_string(c.text);
    // A failure here ends the whole test, so later rows are not tried; the next check reads the
    // value and needs a success.
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(*r, c.expected);
  }
}

// Syntax errors come before a bad name, and a bad key comes before a bad value even when it is
// written later, as in `startChar=x, start=1`. A bracketed value ends at its `]`, so in
// `replace=[a-z]+, by=x` the next key is read as `+, by`. The missing closing parenthesis in
// `substr($A, startChar=1` does not stop the scanner, and the name is what gets reported.
TEST(ParseTransformString, Errors) {
  struct Case {
    std::string text;
    K kind;
    std::string message;
    // Left empty where the debug form is not compared.
    std::string debug;
  } cases[] = {
      {"substring($A)", K::kSyntax, "`substring($A)` has syntax error.", "Syntax(\"substring($A)\")"},
      {" substring $A ", K::kSyntax, "` substring $A ` has syntax error.", "Syntax(\" substring $A \")"},
      {"substring($A, startChar)", K::kSyntax, "`substring($A, startChar)` has syntax error.", ""},
      {"substring($A, startChar='1)", K::kSyntax, "`substring($A, startChar='1)` has syntax error.", ""},
      {"substring($A, startChar=[1)", K::kSyntax, "`substring($A, startChar=[1)` has syntax error.", ""},
      {"substring($A, startChar=1, x)", K::kSyntax, "`substring($A, startChar=1, x)` has syntax error.", ""},
      // Quotes have no escapes: YAML's '' closes the value early.
      {"replace($A, replace=x, by='it''s')", K::kSyntax, "`replace($A, replace=x, by='it''s')` has syntax error.", ""},
      // The scanner runs to the end before NAME is checked.
      {"nope($A, a)", K::kSyntax, "`nope($A, a)` has syntax error.", ""},
      {"subString($A, startChar=1)", K::kInvalidTransform, "`subString` is not a valid transformation.",
       "InvalidTransform(\"subString\")"},
      {"substr($A, startChar=1", K::kInvalidTransform, "`substr` is not a valid transformation.", ""},
      {"($A, startChar=1)", K::kInvalidTransform, "`` is not a valid transformation.", ""},
      {"substring($A, start=1)", K::kInvalidArg, "`start` is not a valid argument.", "InvalidArg(\"start\")"},
      {"substring($A, start=1, startChar=x)", K::kInvalidArg, "`start` is not a valid argument.", ""},
      {"substring($A, startChar=x, start=1)", K::kInvalidArg, "`start` is not a valid argument.", ""},
      {"replace($A, replace=[a-z]+, by=x)", K::kInvalidArg, "`+, by` is not a valid argument.", ""},
      // A blank between two commas stops the dropping of commas.
      {"substring($A, startChar=1,, ,endChar=2)", K::kInvalidArg, "`,endChar` is not a valid argument.", ""},
      {"replace($A, by=x, toCase=x)", K::kInvalidArg, "`toCase` is not a valid argument.", ""},
      {"replace($A, replace=a)", K::kRequiredArg, "Argument `by` is required.", "RequiredArg(\"by\")"},
      {"replace($A, by=[x])", K::kRequiredArg, "Argument `replace` is required.", ""},
      {"replace($A,)", K::kRequiredArg, "Argument `replace` is required.", ""},
      {"convert($A, separatedBy=[dash])", K::kRequiredArg, "Argument `to_case` is required.", ""},
      {"rewrite($A, joinBy=x)", K::kRequiredArg, "Argument `rewriters` is required.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<TransformObject> r = parse_transform_string(c.text);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code(), static_cast<int>(c.kind));
    EXPECT_EQ(r.error().message(), c.message);
    // These kinds stand alone; a cause is attached when a value fails to read, which the next test
    // covers.
    EXPECT_EQ(r.error().cause(), nullptr);
    if (!c.debug.empty()) {
      EXPECT_EQ(r.error().debug(), c.debug);
    }
  }
}

// The outer message is the same for each bad value, and the detail is in the cause. Quotes count:
// `'1'` is a YAML string and is refused as an i32, while a plain 1 is read. Nothing after `=` is
// null for a number, though it gives an empty string for `by`. 2147483648 is one above the i32
// maximum.
TEST(ParseTransformString, ArgValueKeepsTheYamlError) {
  struct Case {
    std::string text;
    std::string cause;
  } cases[] = {
      {"substring($A, startChar=1.5)", "invalid type: floating point `1.5`, expected i32"},
      {"substring($A, startChar=abc)", "invalid type: string \"abc\", expected i32"},
      {"substring($A, startChar='1')", "invalid type: string \"1\", expected i32"},
      {"substring($A, startChar=)", "invalid type: null, expected i32"},
      {"substring($A, startChar=2147483648)", "invalid value: integer `2147483648`, expected i32"},
      {"substring($A, startChar=1, endChar=true)", "invalid type: boolean `true`, expected i32"},
      {"convert($A, toCase=kebabCase, separatedBy=dash)", "invalid type: string \"dash\", expected a sequence"},
      {"convert($A, toCase=camelcase)",
       "unknown variant `camelcase`, expected one of `lowerCase`, `upperCase`, `capitalize`, `camelCase`, "
       "`snakeCase`, `kebabCase`, `pascalCase`"},
      {"convert($A, toCase=[camelCase])", "invalid type: sequence, expected enum StringCase"},
      {"convert($A, toCase=snakeCase, separatedBy=[dash, comma])",
       "unknown variant `comma`, expected one of `caseChange`, `dash`, `dot`, `slash`, `space`, `underscore`"},
      {"rewrite($A, rewriters=r1)", "invalid type: string \"r1\", expected a sequence"},
      {"rewrite($A, rewriters=[a, {b: c}])", "invalid type: map, expected a string"},
      {"replace($A, replace=[a-z], by=x)", "invalid type: sequence, expected a string"},
      {"replace($A, replace=a: b, by=x)", "invalid type: map, expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<TransformObject> r = parse_transform_string(c.text);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code(), static_cast<int>(K::kArgValue));
    EXPECT_EQ(r.error().message(), "Invalid argument value.");
    ASSERT_NE(r.error().cause(), nullptr);
    EXPECT_EQ(r.error().cause()->message(), c.cause);
    // `join` puts the outer message first and its cause after the separator.
    EXPECT_EQ(r.error().join("\n |->"), "Invalid argument value.\n |->" + c.cause);
  }
}

TEST(ParseTransformString, LibyamlSyntaxErrorFollowsInTheChain) {
  // The scanner cuts the value at the first "]", leaving "[a, [b]"
  // unbalanced for the YAML reader.
  Result<TransformObject> r = parse_transform_string("rewrite($A, rewriters=[a, [b])");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code(), static_cast<int>(K::kArgValue));
  ASSERT_NE(r.error().cause(), nullptr);
  // Only parts of the message are compared, so the exact column is left open.
  EXPECT_NE(r.error().cause()->message().find("did not find expected ',' or ']'"), std::string::npos)
      << r.error().cause()->message();
  EXPECT_NE(r.error().cause()->message().find(" at line 1 column"), std::string::npos);
}

// Both values are bad, so the cause shows which was read first: it quotes `x`, the value of
// `startChar`.
TEST(ParseTransformString, ValuesReadInArgumentOrder) {
  // endChar is listed first but startChar is read first.
  Result<TransformObject> r = parse_transform_string("substring($A, endChar=y, startChar=x)");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().cause()->message(), "invalid type: string \"x\", expected i32");
}

// Quotes and brackets stay in VALUE, because YAML needs them later to tell a string from a number
// or a list. A comma or `)` inside quotes does not end the value.
TEST(ScanTransformString, Pieces) {
  Result<ScannedTransform> r = scan_transform_string("f( $A , k = 'a, b' x , j=[1, 2]  ,, l=\"q)\" ))");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->name, "f");
  EXPECT_EQ(r->source, "$A");
  // Commas in a row add no empty pair, and the surplus `)` at the end is dropped, which leaves
  // three.
  ASSERT_EQ(r->args.size(), 3u);
  EXPECT_EQ(r->args[0], (std::pair<std::string_view, std::string_view>("k", "'a, b'")));
  // The text after a quoted VALUE starts the next KEY.
  EXPECT_EQ(r->args[1], (std::pair<std::string_view, std::string_view>("x , j", "[1, 2]")));
  EXPECT_EQ(r->args[2], (std::pair<std::string_view, std::string_view>("l", "\"q)\"")));
}

// KEY and SOURCE are trimmed, but an unquoted VALUE runs up to the comma or `)` with its blanks.
// The YAML reader removes them later, so `startChar = 1 ,` still gives 1.
TEST(ScanTransformString, UnquotedValueKeepsTrailingBlanks) {
  Result<ScannedTransform> r = scan_transform_string("f($A, k=v  , m=)");
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->args.size(), 2u);
  EXPECT_EQ(r->args[0].second, "v  ");
  // A key with nothing after `=` still makes a pair, so the parser sees it as given and not as
  // missing.
  EXPECT_EQ(r->args[1].second, "");
}

}  // namespace
}  // namespace brindle::config::transform
