/*
 * Tests cutting a text by character positions and replacing regex matches in it. The substring
 * rows pass optional bounds straight to substring_text, while the replacement rows go through a
 * helper that compiles the pattern before calling replace_all.
 */
#include "config/transform/text_transform.h"

#include <gtest/gtest.h>

#include <string>

namespace brindle::config::transform {
namespace {

constexpr std::optional<int32_t> kAbsent = std::nullopt;

TEST(SubstringText, OfAbcdef) {
  // A negative bound counts from the end: for "abcdef", -2 becomes 6 - 2 = 4 and gives "ef".
  // Bounds outside the text are clamped, the end is exclusive, and a start at or past the end
  // gives "".
  struct Case {
    std::optional<int32_t> start, end;
    std::string expected;
  } cases[] = {
      {1, 3, "bc"},
      {-2, kAbsent, "ef"},
      {kAbsent, -1, "abcde"},
      {-10, kAbsent, "abcdef"},
      {10, kAbsent, ""},
      {4, 2, ""},
      {6, 6, ""},
      {kAbsent, kAbsent, "abcdef"},
      {0, 100, "abcdef"},
      {-3, -1, "de"},
      {2, -10, ""},
      {INT32_MIN, INT32_MAX, "abcdef"},
  };
  for (const Case& c : cases) {
    // 999 stands for an absent bound in the trace text and is not passed on.
    SCOPED_TRACE(std::to_string(c.start.value_or(999)) + ".." + std::to_string(c.end.value_or(999)));
    EXPECT_EQ(substring_text("abcdef", c.start, c.end), c.expected);
  }
}

TEST(SubstringText, CountsScalarValues) {
  // The emoji takes four bytes in UTF-8 yet counts as one position.
  EXPECT_EQ(substring_text("a😀b", 1, 2), "😀");
  EXPECT_EQ(substring_text("a😀b", -1, kAbsent), "b");
  EXPECT_EQ(substring_text("ñé", 1, kAbsent), "é");
  EXPECT_EQ(substring_text("", kAbsent, kAbsent), "");
}

std::string replaced(std::string_view text, std::string_view pattern, std::string_view by) {
  Result<Regex> re = Regex::compile(pattern);
  // EXPECT is used because ASSERT needs a function returning void; a bad pattern still fails the
  // test although "" is returned.
  EXPECT_TRUE(re.ok()) << pattern;
  return re.ok() ? replace_all(text, *re, by) : "";
}

TEST(ReplaceAll, Expansions) {
  // An unbraced name runs as far as word characters go, so "$1x" asks for a group "1x", which does
  // not exist and gives "", whereas "${1}x" gives "keyx". In "baaac" the match "aaa" ends before
  // "c", where no empty match follows it, hence "-b-c-".
  struct Case {
    std::string text, pattern, by, expected;
  } cases[] = {
      {"key=val", "(\\w+)=(\\w+)", "$2=$1", "val=key"},
      {"key=val", "(\\w+)=(\\w+)", "$$1", "$1"},
      {"key=val", "(\\w+)=(\\w+)", "${1}x", "keyx"},
      {"key=val", "(\\w+)=(\\w+)", "$1x", ""},
      {"key=val", "(?P<k>\\w+)=(?P<v>\\w+)", "$v:${k}", "val:key"},
      {"key=val", "(?<k>\\w+)=(?<v>\\w+)", "[$k_]", "[]"},
      {"key=val", "(\\w+)=(\\w+)", "$0!", "key=val!"},
      {"key=val", "(\\w+)=(\\w+)", "$3|${9}", "|"},
      {"key=val", "(\\w+)=(\\w+)", "${01}", "key"},
      {"key=val", "(\\w+)=(\\w+)", "$99999999999", ""},
      // A "$" that starts no reference is copied.
      {"ab", "a", "$", "$b"},
      {"ab", "a", "$-", "$-b"},
      {"ab", "a", "${1", "${1b"},
      {"ab", "a", "${}", "b"},
      // A group that did not take part gives the empty text.
      {"b", "(a)?b", "[$1]", "[]"},
      // Every match, left to right, without overlap; literal replacement.
      {"a,b,,c", ",", ";", "a;b;;c"},
      {"aaaa", "aa", "b", "bb"},
      {"no match", "x", "y", "no match"},
      // Empty matches: once per position, never right after a match.
      {"abc", "x*", "-", "-a-b-c-"},
      {"baaac", "a*", "-", "-b-c-"},
      {"ñb", "", "|", "|ñ|b|"},
      {"", "", "e", "e"},
      // Unicode-aware classes, as for the regex rule key.
      {"x ٣ y", "\\d", "D", "x D y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " ~ " + c.pattern + " -> " + c.by);
    EXPECT_EQ(replaced(c.text, c.pattern, c.by), c.expected);
  }
}

}  // namespace
}  // namespace brindle::config::transform
