/*
 * Pins down what Regex adds to plain RE2: Unicode-aware \d, \w and \s, two spellings of named
 * groups, and a nesting limit of its own. The tests compile a pattern, leave on failure, then
 * compare the search result, the group views or the exact error. The rewrite of the pattern text
 * is also tested directly.
 */
#include "core/regex.h"

#include <gtest/gtest.h>

namespace brindle {
namespace {

TEST(Regex, SearchIsUnanchoredWithEndAnchors) {
  struct Case {
    const char* pattern;
    const char* text;
    bool found;
  };
  const Case cases[] = {
      {"foo", "foobar", true},
      {"^foo$", "foobar", false},
      {"^foo$", "foo", true},
      {"^b", "a\nb", false},     // '^' only at the start of the text
      {"a$", "a\nb", false},     // '$' only at the end
      {"a.b", "a\nb", false},    // '.' does not match a line feed
      {"ABC", "abc", false},     // case-sensitive
      {"(?i)ABC", "abc", true},  // unless asked
      {"^\\d+$", "١٢٣", true},   // Arabic-Indic digits
      {"^\\D$", "٣", false},
      {"^\\w+$", "héllo_wörld", true},
      {"^\\W$", "é", false},
      {"^\\s$", "\xC2\xA0", true},       // no-break space
      {"^\\S$", "\xE3\x80\x80", false},  // ideographic space
      {"^[\\d]+$", "٣3", true},
      {"^[^\\d]$", "٣", false},
      {"^[\\W]$", "ж", false},
      {"^[^\\W]$", "ж", true},
      {"^[a\\S]$", "\xC2\xA0", false},
      {"^[\\s-]+$", "- \xC2\xA0", true},
      {"^[]a]+$", "]a", true},         // leading ']' is literal
      {"^[[:alpha:]]+$", "ab", true},  // POSIX class kept
      {"\\Q\\d\\E", "\\d", true},      // quoted text untouched
      {"^\\p{Greek}+$", "αβ", true},
      {"\\bfoo\\b", "a foo b", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.text);
    auto re = Regex::compile(c.pattern);
    // ASSERT leaves the whole test at the first pattern that does not compile, so re-> below is
    // not reached without a value.
    ASSERT_TRUE(re.ok()) << re.error().message();
    EXPECT_EQ(re->search(c.text), c.found);
  }
}

TEST(Regex, NamedGroupsInBothSpellings) {
  // Each pattern mixes both spellings, in opposite order. Numbers follow the opening parentheses:
  // year is 1, month is 2, and 0 is the whole match.
  for (const char* pattern : {"(?<year>\\d+)-(?P<month>\\d+)", "(?P<year>\\d+)-(?<month>\\d+)"}) {
    SCOPED_TRACE(pattern);
    auto re = Regex::compile(pattern);
    ASSERT_TRUE(re.ok()) << re.error().message();
    EXPECT_EQ(re->num_groups(), 2);
    EXPECT_EQ(re->named_groups().at("year"), 1);
    EXPECT_EQ(re->group_names().at(2), "month");
    std::string_view groups[3];
    // Offset 10 lies just past 2024-05, which fills bytes 3 to 9, so the search finds the second
    // date.
    ASSERT_TRUE(re->search_from("on 2024-05 and 2025-06", 10, groups, 3));
    EXPECT_EQ(groups[0], "2025-06");
    EXPECT_EQ(groups[1], "2025");
    EXPECT_EQ(groups[2], "06");
  }
}

TEST(Regex, SearchFromReportsUnsetGroups) {
  auto re = Regex::compile("a(x)?b");
  ASSERT_TRUE(re.ok());
  std::string_view groups[2];
  ASSERT_TRUE(re->search_from("ab", 0, groups, 2));
  EXPECT_EQ(groups[0], "ab");
  // A null data pointer marks a group that took no part, as opposed to one that matched empty
  // text.
  EXPECT_EQ(groups[1].data(), nullptr);
  // From offset 1 just "b" is left, so the pattern cannot match. Offset 3 is past the end of the
  // two-byte text and also gives no match.
  EXPECT_FALSE(re->search_from("ab", 1, groups, 2));
  EXPECT_FALSE(re->search_from("ab", 3, groups, 2));
}

TEST(Regex, CompileErrors) {
  struct Case {
    const char* pattern;
    const char* message;
  };
  const Case cases[] = {
      {"(", "missing ): ("},
      {"a)", "unexpected ): a)"},
      {"(?=a)", "invalid perl operator: (?="},     // no look-around
      {"(a)\\1", "invalid escape sequence: \\1"},  // no back-references
      {"[\\d", "missing ]: [\\d"},                 // quoted as written, not as rewritten
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    auto re = Regex::compile(c.pattern);
    ASSERT_FALSE(re.ok());
    EXPECT_EQ(re.error().message(), c.message);
  }
}

TEST(Regex, Limits) {
  // The limit is inclusive: 250 nested groups compile, 251 do not.
  const std::string deep_ok = std::string(250, '(') + "a" + std::string(250, ')');
  EXPECT_TRUE(Regex::compile(deep_ok).ok());
  const std::string too_deep = std::string(251, '(') + "a" + std::string(251, ')');
  auto r = Regex::compile(too_deep);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "regex nests deeper than 250 levels");
  EXPECT_EQ(r.error().code(), kRegexNestingTooDeep);
  // Parentheses in classes and escapes do not nest.
  EXPECT_TRUE(Regex::compile("[" + std::string(300, '(') + "]").ok());
  std::string escaped;
  for (int i = 0; i < 300; ++i) escaped += "\\(";
  EXPECT_TRUE(Regex::compile(escaped).ok());
  // A program far over the budget.
  auto big = Regex::compile("\\pL{1000}");
  ASSERT_FALSE(big.ok());
  // This code is RE2's own, while the nesting check reports kRegexNestingTooDeep, so a caller can
  // tell the two limits apart.
  EXPECT_EQ(big.error().code(), static_cast<int>(re2::RE2::ErrorPatternTooLarge));
}

TEST(Regex, RewriteLeavesOtherSyntaxAlone) {
  EXPECT_EQ(rewrite_regex_syntax("a\\.b(?:c)(?P<n>x)\\x{41}\\p{L}[a-z]"), "a\\.b(?:c)(?P<n>x)\\x{41}\\p{L}[a-z]");
  // The look-behind below also begins with "(?<", so the rewrite must look at the next character
  // before it adds a P.
  EXPECT_EQ(rewrite_regex_syntax("(?<n>x)"), "(?P<n>x)");
  EXPECT_EQ(rewrite_regex_syntax("(?<=x)"), "(?<=x)");  // left for RE2 to refuse
}

}  // namespace
}  // namespace brindle
