/*
 * Checks the rules for ignore lines and for finding git's global excludes file. Each row of the
 * main table parses a small ignore file and asks for the decision on one path, while a second test
 * mixes literal, suffix and regex lines to show that the last matching line decides. The config
 * test reads the excludes setting out of config text and checks where the default file lies for a
 * given environment. Expected values are written out by hand, so nothing here runs git.
 */
#include "walk/ignore_file.h"

#include <gtest/gtest.h>

#include "walk/git_config.h"

namespace brindle::walk {
namespace {

// One row: the text of an ignore file and the answer expected for a single path.
struct LineCase {
  const char* lines;
  const char* path;  // relative to the file's directory
  // Decides whether lines with a trailing slash can apply at all.
  bool is_dir;
  IgnoreDecision expected;
};

// kNone means that no line matched, whereas kAllow means that a negated line did. "foo" against
// "foobar" gives kNone, but "*.ts" followed by "!keep.ts" gives kAllow for keep.ts.
constexpr auto kNone = IgnoreDecision::kNone;
constexpr auto kIgnore = IgnoreDecision::kIgnore;
constexpr auto kAllow = IgnoreDecision::kAllow;

TEST(IgnoreFileTest, LineTable) {
  const LineCase cases[] = {
      // Names without a slash match the last component at any depth.
      {"foo", "foo", false, kIgnore},
      {"foo", "a/b/foo", false, kIgnore},
      {"foo", "foo", true, kIgnore},
      {"foo", "foobar", false, kNone},
      {"*.log", "x.log", false, kIgnore},
      {"*.log", "a/.log", false, kIgnore},
      {"*.log", "x.log.txt", false, kNone},
      {"*.tar.gz", "a/x.tar.gz", false, kIgnore},
      // A slash at the start or in the middle anchors to the directory.
      {"/foo", "foo", false, kIgnore},
      {"/foo", "a/foo", false, kNone},
      {"a/foo", "a/foo", false, kIgnore},
      {"a/foo", "b/a/foo", false, kNone},
      {"a/*.ts", "a/x.ts", false, kIgnore},
      {"a/*.ts", "a/b/x.ts", false, kNone},
      // A trailing slash: directories only.
      {"build/", "build", true, kIgnore},
      {"build/", "build", false, kNone},
      {"build/", "x/build", true, kIgnore},
      {"a/build/", "a/build", true, kIgnore},
      {"*.d/", "x.d", true, kIgnore},
      {"*.d/", "x.d", false, kNone},
      // Negation and last-line-wins.
      {"*.ts\n!keep.ts", "keep.ts", false, kAllow},
      {"*.ts\n!keep.ts", "other.ts", false, kIgnore},
      {"!keep.ts\n*.ts", "keep.ts", false, kIgnore},
      {"keep.ts\n!*.ts", "keep.ts", false, kAllow},
      {"x/\n!x", "x", true, kAllow},
      {"!x\nx/", "x", false, kAllow},  // the later line is for directories only
      {"!x\nx/", "x", true, kIgnore},
      // Comments, escapes, blank lines, trailing spaces, CRLF, BOM.
      {"# foo", "# foo", false, kNone},
      {"\\#foo", "#foo", false, kIgnore},
      {"\\!foo", "!foo", false, kIgnore},
      {"\n\n   \nfoo", "foo", false, kIgnore},
      {"foo   ", "foo", false, kIgnore},
      {"foo\\ ", "foo ", false, kIgnore},
      {"foo\\ ", "foo", false, kNone},
      {"foo\r\nbar\r\n", "foo", false, kIgnore},
      {"\xEF\xBB\xBF"
       "foo",
       "foo", false, kIgnore},
      {"fo\\o", "foo", false, kIgnore},
      {"foo\\", "foo", false, kNone},  // a trailing backslash never matches
      {"\\*", "*", false, kIgnore},
      {"\\*", "x", false, kNone},
      // Wildcards never cross '/'.
      {"a*b", "a/b", false, kNone},
      {"a?b", "a/b", false, kNone},
      {"a[/]b", "a/b", false, kNone},
      {"a?b", "axb", false, kIgnore},
      {"*", "a/b/c", false, kIgnore},
      // `**` as a component.
      {"**/foo", "foo", false, kIgnore},
      {"**/foo", "a/b/foo", false, kIgnore},
      {"**/a/foo", "x/a/foo", false, kIgnore},
      {"**/a/foo", "a/foo", false, kIgnore},
      {"a/**", "a/x", false, kIgnore},
      {"a/**", "a/x/y", false, kIgnore},
      {"a/**", "a", true, kNone},
      {"a/**/b", "a/b", false, kIgnore},
      {"a/**/b", "a/x/y/b", false, kIgnore},
      {"a/**/b", "ab", false, kNone},
      {"**", "x/y", false, kIgnore},
      {"a**b", "axyb", false, kIgnore},  // elsewhere a plain star
      {"a**b", "ax/yb", false, kNone},
      {"a/**b", "a/xb", false, kIgnore},
      {"a/**b", "a/x/b", false, kNone},
      // Brackets.
      {"[ab].c", "a.c", false, kIgnore},
      {"[ab].c", "c.c", false, kNone},
      {"[!ab].c", "c.c", false, kIgnore},
      {"[^ab].c", "a.c", false, kNone},
      {"[a-c]x", "bx", false, kIgnore},
      {"[]]x", "]x", false, kIgnore},
      {"[!]]x", "ax", false, kIgnore},
      {"[a-]x", "-x", false, kIgnore},
      {"[[:digit:]]x", "5x", false, kIgnore},
      {"[[:digit:]]x", "ax", false, kNone},
      {"[[:alpha:][:digit:]]", "q", false, kIgnore},
      {"[[:punct:]]x", "/x", false, kNone},
      {"[[:punct:]]x", "!x", false, kIgnore},
      {"[[:nope:]]x", "nx", false, kNone},  // unknown class: never matches
      {"[abc", "a", false, kNone},          // unclosed: never matches
      {"[abc", "[abc", false, kNone},
      {"[z-a]x", "zx", false, kIgnore},  // a reversed range adds nothing
      {"[z-a]x", "mx", false, kNone},
      {"[\\]]x", "]x", false, kIgnore},
      // Case-sensitive.
      {"Foo", "foo", false, kNone},
      {"*.TS", "a.ts", false, kNone},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(std::string("lines=") + c.lines + " path=" + c.path + (c.is_dir ? " (dir)" : ""));
    // parse hands back a file rather than a result to check: a line that makes no sense just never
    // matches.
    IgnoreFile file = IgnoreFile::parse(c.lines);
    EXPECT_EQ(file.match(c.path, c.is_dir), c.expected);
  }
}

TEST(IgnoreFileTest, FastAndRegexLinesShareOnePrecedence) {
  // Literal, suffix and regex lines interleaved: the last match decides
  // whichever lookup found it.
  IgnoreFile f = IgnoreFile::parse("*.js\n!lib/*.js\nlib/gen.js\n!*.min.js\nsrc/[a-z]*.js\n");
  // Only the first line matches.
  EXPECT_EQ(f.match("a.js", false), kIgnore);
  // Lines one and two match, and the later one is the negation.
  EXPECT_EQ(f.match("lib/a.js", false), kAllow);
  // The literal third line comes after the negation that also matches, so the file is ignored
  // again.
  EXPECT_EQ(f.match("lib/gen.js", false), kIgnore);
  // Lines one, two and four match, and the fourth, a negated suffix, decides.
  EXPECT_EQ(f.match("lib/x.min.js", false), kAllow);
  // Lines one, four and five match. The bracket line comes last and overrides the negated suffix
  // before it.
  EXPECT_EQ(f.match("src/a.min.js", false), kIgnore);
  // [a-z] does not take the capital A, so line five drops out and the negation in line four
  // decides.
  EXPECT_EQ(f.match("src/A.min.js", false), kAllow);
}

// Reads the setting from config text alone. Section and key ignore case, a key may follow its
// section header on the same line, and when the key occurs twice the later value wins.
TEST(GitConfigTest, ExcludesFileValue) {
  struct Case {
    const char* config;
    // nullopt means that the key is not set, which an empty path could not express clearly.
    std::optional<std::string> expected;
  };
  // A key counts only under plain [core]: [user] and [core "sub"] give nothing. The value comes
  // back without its quotes and trailing comment, and with ~ still unexpanded. In the last row the
  // config text holds two backslashes, which the reader turns into one.
  const Case cases[] = {
      {"[core]\n\texcludesFile = ~/.gitignore_global\n", "~/.gitignore_global"},
      {"[Core]\nEXCLUDESFILE=/x/y\n", "/x/y"},
      {"[core] excludesfile = /inline\n", "/inline"},
      {"[core]\n excludesfile = \"/with space/f\" # comment\n", "/with space/f"},
      {"[core]\n excludesfile = /a\n[core]\n excludesfile = /b\n", "/b"},
      {"[user]\n excludesfile = /not-core\n", std::nullopt},
      {"[core \"sub\"]\n excludesfile = /sub\n", std::nullopt},
      {"; comment\n[core]\n# excludesfile = /commented\n", std::nullopt},
      {"[core]\n excludesfile = a\\\\b\n", "a\\b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    EXPECT_EQ(config_excludes_file(c.config), c.expected);
  }
  // Without configuration files the default lies under the config home.
  EXPECT_EQ(global_excludes_path(GitEnvironment{"/nonexistent-home", ""}), "/nonexistent-home/.config/git/ignore");
  // The second field, when set, replaces the home directory together with its .config part.
  EXPECT_EQ(global_excludes_path(GitEnvironment{"/nonexistent-home", "/xdg"}), "/xdg/git/ignore");
  // With neither directory known there is no place to look, and the empty path says so.
  EXPECT_EQ(global_excludes_path(GitEnvironment{"", ""}), "");
}

}  // namespace
}  // namespace brindle::walk
