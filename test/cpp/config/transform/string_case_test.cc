/*
 * Tests how text is cut into words and joined again in another case, along with the name tables
 * for cases and separators. Table rows run through split_case_words or convert_case, where a
 * missing separator list means the default splitting and an empty list means no splitting. One
 * test drives CaseSplitter by hand, one character per step, to pin the states behind those
 * results. The remaining tests cover the character classes and the lowering of a word list.
 */
#include "config/transform/string_case.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brindle::config::transform {
namespace {

using Seps = std::optional<std::vector<CaseSeparator>>;

// Joins words with "|", a mark that occurs in none of the texts split here, so word boundaries
// show in the expected string. No words and a single empty word both give "", while two empty
// words would give "|".
std::string join_words(const std::vector<std::string_view>& words) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out.append("|");
    out.append(words[i]);
  }
  return out;
}

TEST(CaseNames, ReadExactlyAndRoundTrip) {
  for (std::string_view name : string_case_names()) {
    std::optional<StringCase> c = string_case_from_name(name);
    // A failed ASSERT ends the test here, so the dereference below is not reached with an empty
    // optional.
    ASSERT_TRUE(c.has_value()) << name;
    EXPECT_EQ(string_case_name(*c), name);
  }
  for (std::string_view name : case_separator_names()) {
    std::optional<CaseSeparator> s = case_separator_from_name(name);
    ASSERT_TRUE(s.has_value()) << name;
    EXPECT_EQ(case_separator_name(*s), name);
  }
  // Fixed pairs are needed beside the loops, which would also pass on empty name lists or on two
  // names swapped the same way in both directions.
  EXPECT_EQ(string_case_from_name("pascalCase"), StringCase::kPascalCase);
  EXPECT_EQ(case_separator_from_name("underscore"), CaseSeparator::kUnderscore);
  // Matching neither folds case nor trims blanks, and the empty text names no case.
  for (std::string_view bad : {"camelcase", "CamelCase", " camelCase", "camelCase ", ""}) {
    EXPECT_FALSE(string_case_from_name(bad).has_value()) << bad;
  }
  EXPECT_FALSE(case_separator_from_name("Dash").has_value());
}

TEST(CaseSplitter, DefaultSeparators) {
  // A run of capitals gives up its last letter to the word that a lower-case letter continues: in
  // "XMLParserNode" the "a" after "XMLP" closes "XML" and leaves "P" to begin "Parser". With no
  // such letter, as in "myXML", the run stays whole. Repeated, leading and trailing separators add
  // no empty words, so "_lead-and.trail/" gives three words.
  struct Case {
    std::string text;
    std::string words;
  } cases[] = {
      {"fooBar", "foo|Bar"},
      {"XMLParserNode", "XML|Parser|Node"},
      {"parseJSONValue", "parse|JSON|Value"},
      {"myXML", "my|XML"},
      {"HELLO_WORLD", "HELLO|WORLD"},
      {"aB1c", "a|B|1c"},
      {"a12b", "a1|2b"},
      {"foo__bar", "foo|bar"},
      {"_lead-and.trail/", "lead|and|trail"},
      {"a b", "a|b"},
      {"", ""},
      {"___", ""},
      // Non-ASCII letters classify by the Unicode properties.
      {"straßeÜber", "straße|Über"},
      {"ÉTÉété", "ÉT|Éété"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(join_words(split_case_words(c.text, std::nullopt)), c.words);
  }
}

TEST(CaseSplitter, ExplicitSeparators) {
  using S = CaseSeparator;
  // Case changes split a word here just when kCaseChange is listed: with kUnderscore alone
  // "fooBar_baz" keeps "fooBar" whole, and with kCaseChange alone the underscore remains inside
  // "Bar_baz". Listing kDash twice acts like listing it once.
  struct Case {
    std::string text;
    Seps seps;
    std::string words;
  } cases[] = {
      {"fooBar_baz", std::vector<S>{S::kUnderscore}, "fooBar|baz"},
      {"fooBar_baz", std::vector<S>{}, "fooBar_baz"},
      {"fooBar_baz", std::vector<S>{S::kCaseChange}, "foo|Bar_baz"},
      {"a-b.c/d e_f", std::vector<S>{S::kDash, S::kSlash}, "a|b.c|d e_f"},
      {"a-b.c/d e_f", std::vector<S>{S::kDot, S::kSpace}, "a-b|c/d|e_f"},
      {"a--b", std::vector<S>{S::kDash, S::kDash}, "a|b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(join_words(split_case_words(c.text, c.seps)), c.words);
  }
}

TEST(CaseSplitter, StatesAfterSteps) {
  // The state machine: Lower -upper-> Single -upper-> Run -lower-> Lower,
  // and a separator returns to Lower (or stays Disabled).
  CaseSplitter s = CaseSplitter::from_separators(std::nullopt);
  std::string_view text = "aBC-d";
  EXPECT_EQ(s.state(), CaseSplitter::State::kLower);
  EXPECT_EQ(s.step(text, U'a', 0, 1), std::optional<std::string_view>());
  // The arguments after the character are its start and end offsets. "B" at 1..2 closes the word
  // that began at 0, so the step returns "a".
  EXPECT_EQ(s.step(text, U'B', 1, 2), std::optional<std::string_view>("a"));
  EXPECT_EQ(s.state(), CaseSplitter::State::kSingle);
  // A second capital may still belong to the same run, so no word is ready yet.
  EXPECT_FALSE(s.step(text, U'C', 2, 3).has_value());
  EXPECT_EQ(s.state(), CaseSplitter::State::kRun);
  // The dash closes the run and is left out of the returned word: offsets 1 to 3 give "BC".
  EXPECT_EQ(s.step(text, U'-', 3, 4), std::optional<std::string_view>("BC"));
  EXPECT_EQ(s.state(), CaseSplitter::State::kLower);

  // Without kCaseChange in the list the machine starts in Disabled, and the capital at offset 1
  // that cut off "a" above now returns nothing.
  CaseSplitter d = CaseSplitter::from_separators(std::vector<CaseSeparator>{CaseSeparator::kDash});
  EXPECT_EQ(d.state(), CaseSplitter::State::kDisabled);
  EXPECT_FALSE(d.step(text, U'a', 0, 1).has_value());
  EXPECT_FALSE(d.step(text, U'B', 1, 2).has_value());
  EXPECT_EQ(d.state(), CaseSplitter::State::kDisabled);
}

TEST(ConvertCase, EveryCase) {
  using C = StringCase;
  // Camel case lowers the first word whole and raises just the first character of later words,
  // keeping the rest: "HELLO_WORLD" becomes "hello" plus "WORLD". With kUnderscore alone the first
  // word is "fooBar", hence "foobarBaz". Lower, upper and capitalize leave separators in place, so
  // "Foo-Bar" becomes "FOO-BAR". The first character is raised by the upper-case mapping, not the
  // titlecase one, so "ßa" gives "SSa".
  struct Case {
    std::string text;
    C to_case;
    Seps seps;
    std::string expected;
  } cases[] = {
      {"XMLParserNode", C::kSnakeCase, std::nullopt, "xml_parser_node"},
      {"XMLParserNode", C::kKebabCase, std::nullopt, "xml-parser-node"},
      {"XMLParserNode", C::kCamelCase, std::nullopt, "xmlParserNode"},
      {"XMLParserNode", C::kPascalCase, std::nullopt, "XMLParserNode"},
      {"HELLO_WORLD", C::kCamelCase, std::nullopt, "helloWORLD"},
      {"HELLO_WORLD", C::kPascalCase, std::nullopt, "HELLOWORLD"},
      {"HELLO_WORLD", C::kSnakeCase, std::nullopt, "hello_world"},
      {"fooBar_baz", C::kCamelCase, std::nullopt, "fooBarBaz"},
      {"fooBar_baz", C::kCamelCase, std::vector<CaseSeparator>{CaseSeparator::kUnderscore}, "foobarBaz"},
      {"fooBar_baz", C::kCamelCase, std::vector<CaseSeparator>{}, "foobar_baz"},
      {"foo bar", C::kLowerCase, std::nullopt, "foo bar"},
      {"Foo-Bar", C::kUpperCase, std::nullopt, "FOO-BAR"},
      {"foo bar", C::kCapitalize, std::nullopt, "Foo bar"},
      {"", C::kCapitalize, std::nullopt, ""},
      {"__", C::kSnakeCase, std::nullopt, ""},
      {"-", C::kPascalCase, std::nullopt, ""},
      // Full mappings: one character may become several.
      {"straße", C::kUpperCase, std::nullopt, "STRASSE"},
      {"ßa", C::kCapitalize, std::nullopt, "SSa"},
      {"ǆemal", C::kCapitalize, std::nullopt, "Ǆemal"},
      // Final sigma: a capital sigma at the end of a word.
      {"ΣΑΣ", C::kLowerCase, std::nullopt, "σας"},
      {"ΣΑΣ ΣΑΣ", C::kLowerCase, std::nullopt, "σας σας"},
      {"ΟΔΟΣ_ΟΔΟΣ", C::kSnakeCase, std::nullopt, "οδος_οδος"},
      // No locale tailoring: a dotted capital I lowers to i + U+0307.
      {"İ", C::kLowerCase, std::nullopt, "i\xCC\x87"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " " + std::string(string_case_name(c.to_case)));
    EXPECT_EQ(convert_case(c.text, c.to_case, c.seps), c.expected);
  }
}

TEST(ConvertCase, SnakeCaseFinalSigmaPerWord) {
  // Each word is lowered on its own, so the sigma ending a word is final.
  EXPECT_EQ(join_lowercase_words({"ΟΔΟΣ", "ΣΑ"}, "-"), "οδος-σα");
}

TEST(CharClasses, Properties) {
  EXPECT_TRUE(is_upper_char(U'A'));
  EXPECT_FALSE(is_upper_char(U'a'));
  EXPECT_TRUE(is_upper_char(U'Ω'));
  EXPECT_TRUE(is_lower_char(U'ω'));
  EXPECT_TRUE(is_lower_char(U'ß'));
  EXPECT_FALSE(is_upper_char(U'1'));
  EXPECT_FALSE(is_lower_char(U'1'));
  EXPECT_FALSE(is_upper_char(U'ǅ'));  // titlecase: neither
  // No-break space and ideographic space have the White_Space property, although they lie outside
  // ASCII.
  EXPECT_TRUE(is_white_space(U'\u00A0'));
  EXPECT_TRUE(is_white_space(U'\u3000'));
  EXPECT_FALSE(is_white_space(U'\u200B'));  // zero width space is no White_Space
}

}  // namespace
}  // namespace brindle::config::transform
