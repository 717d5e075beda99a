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

TEST(ReplaceAllWithin, StopsAtTheLimit) {
  Result<Regex> re = Regex::compile("(b)");
  ASSERT_TRUE(re.ok());
  // "abc" with b replaced by "$1$1$1" makes 5 bytes: the limit is inclusive,
  // whether it falls in an expansion, the text between, or the tail.
  struct Case {
    std::string text, by;
    size_t max_bytes;
    std::optional<std::string> expected;
  } cases[] = {
      {"abc", "$1$1$1", 5, "abbbc"},
      {"abc", "$1$1$1", 4, std::nullopt},  // the tail does not fit
      {"abc", "$1$1$1", 3, std::nullopt},  // the expansion does not
      {"abc", "x", 3, "axc"},
      {"abc", "x", 2, std::nullopt},
      {"ac", "x", 2, "ac"},  // no match: the text itself
      {"ac", "x", 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " -> " + c.by + " within " + std::to_string(c.max_bytes));
    EXPECT_EQ(replace_all_within(c.text, *re, c.by, c.max_bytes), c.expected);
  }
  // One expansion that repeats a group 2^16 times over a 2^16-byte text
  // would make 4 GiB; it gives up once past the limit.
  std::string by;
  for (int i = 0; i < 1 << 16; ++i) by += "$1";
  Result<Regex> all = Regex::compile("(.*)");
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(replace_all_within(std::string(1 << 16, 'a'), *all, by, 1 << 20), std::nullopt);
}

}  // namespace
}  // namespace brindle::config::transform
