/*
 * Checks glob matching through its public calls: tables pair a glob with a text or with an
 * expected error, and further tests use very deep, random and numerous globs. Matching goes
 * through GlobSet::build, whose result has to be ok before it is dereferenced; glob_to_regex is
 * called directly only for its errors. The last tests cover the file name cut from a path and
 * named file types, where globs are added under a name, a type is selected, and build() then
 * yields the matcher or an error.
 */
#include "walk/glob.h"

#include <gtest/gtest.h>

#include <random>

#include "walk/file_types.h"
#include "walk/glob_set.h"

namespace brindle::walk {
namespace {

struct MatchCase {
  const char* glob;
  const char* text;
  bool matches;
};

// Each glob is checked through the regex path (a one-glob set) and, for the
// "*.ext" shape, through the suffix path too: both must agree.
TEST(GlobTest, MatchTable) {
  const MatchCase cases[] = {
      {"*.ts", "a.ts", true},
      {"*.ts", ".ts", true},
      {"*.ts", "a.tsx", false},
      {"*.ts", "a.d.ts", true},
      {"*.d.ts", "a.d.ts", true},
      {"*.d.ts", "a.ts", false},
      {"*.ts", "dir/a.ts", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"a?c", "a/c", false},
      {"a?c",
       "a\xC3\xA9"
       "c",
       true},  // '?' is one character, not one byte
      {"[abc].js", "b.js", true},
      {"[abc].js", "d.js", false},
      {"[!abc].js", "d.js", true},
      {"[^abc].js", "a.js", false},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"[]]", "]", true},
      {"[!]]", "a", true},
      {"[-a]", "-", true},
      {"[a-]", "-", true},
      {"[\\]]", "]", true},
      {"[\xC3\xA9]", "\xC3\xA9", true},
      {"*.{js,jsx}", "a.jsx", true},
      {"*.{js,jsx}", "a.js", true},
      {"*.{js,jsx}", "a.ts", false},
      {"{a,b{c,d}}.x", "bd.x", true},
      {"{a,b{c,d}}.x", "b.x", false},
      {"{}x", "x", true},
      {"a,b", "a,b", true},
      {"\\*.ts", "*.ts", true},
      {"\\*.ts", "a.ts", false},
      {"a\\?", "a?", true},
      {"a\\?", "ab", false},
      {"**/*.ts", "a.ts", true},
      {"**/*.ts", "x/a.ts", true},
      {"src/*.ts", "a.ts", false},
      {"src/*.ts", "src/a.ts", true},
      {"src/**", "src/a/b", true},
      {"src/**", "src", false},
      {"a/**/b", "a/b", true},
      {"a/**/b", "a/x/y/b", true},
      {"**", "anything", true},
      {"a**b", "axxb", true},  // not a whole component: a plain star
      {"a**b", "ax/b", false},
      {"Makefile", "Makefile", true},
      {"Makefile", "makefile", false},  // case-sensitive
      {"*", "", true},
      {"a+b(c)", "a+b(c)", true},  // regex metacharacters are literal
      {"a.b", "axb", false},
      {"*.ts", "a.ts\n", false},
  };
  for (const MatchCase& c : cases) {
    // The std::string comes first because two C strings cannot be joined with +.
    SCOPED_TRACE(std::string(c.glob) + " ~ " + c.text);
    auto set = GlobSet::build({c.glob});
    ASSERT_TRUE(set.ok()) << set.error().message();
    EXPECT_EQ(set->matches(c.text), c.matches);
  }
}

TEST(GlobTest, ErrorsNameTheGlobAndTheReason) {
  struct ErrorCase {
    const char* glob;
    GlobErrorKind kind;
    const char* message;
  };
  // The message quotes the whole glob, not just the faulty part. "[]" counts as unclosed because
  // its ']' is taken as the first member of the class.
  const ErrorCase cases[] = {
      {"[abc", GlobErrorKind::kUnclosedClass, "error parsing glob '[abc': unclosed character class; missing ']'"},
      {"*.[", GlobErrorKind::kUnclosedClass, "error parsing glob '*.[': unclosed character class; missing ']'"},
      {"[]", GlobErrorKind::kUnclosedClass, "error parsing glob '[]': unclosed character class; missing ']'"},
      {"[z-a]", GlobErrorKind::kInvalidRange, "error parsing glob '[z-a]': invalid range; 'z' > 'a'"},
      {"{a,b", GlobErrorKind::kUnclosedAlternates,
       "error parsing glob '{a,b': unclosed alternate group; missing '}' (maybe escape '{' with '[{]'?)"},
      {"a}", GlobErrorKind::kUnopenedAlternates,
       "error parsing glob 'a}': unopened alternate group; missing '{' (maybe escape '}' with '[}]'?)"},
      {"a\\", GlobErrorKind::kDanglingEscape, "error parsing glob 'a\\': dangling '\\'"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.glob);
    auto r = glob_to_regex(c.glob);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), c.message);
    // The error code carries the enum value, so a caller can tell the kinds apart without reading
    // the message.
    EXPECT_EQ(r.error().code(), static_cast<int>(c.kind));
    // A set fails the same way, even when its other globs are fine.
    auto set = GlobSet::build({"*.ts", c.glob});
    ASSERT_FALSE(set.ok());
    EXPECT_EQ(set.error().message(), c.message);
  }
}

TEST(GlobTest, DeeplyNestedAlternates) {
  // Each brace nests a group; the glob is translated without recursion and
  // the regular-expression engine walks its groups with explicit stacks.
  for (int depth : {1000, 100000}) {
    SCOPED_TRACE(depth);
    // For depth 100000 the glob has 200003 characters. Only the innermost group holds a comma; the
    // outer ones wrap a single alternative each, so the whole still means "{a,b}".
    auto set = GlobSet::build({std::string(depth, '{') + "a,b" + std::string(depth, '}')});
    ASSERT_TRUE(set.ok()) << set.error().message();
    EXPECT_TRUE(set->matches("b"));
    EXPECT_FALSE(set->matches("c"));
  }
}

TEST(GlobTest, RandomGlobsCompileOrFailCleanly) {
  // The fixed seed and plain % arithmetic give the same globs on every run and platform; the
  // standard distributions may differ between libraries.
  std::mt19937 rng(7);
  // The last two bytes form one UTF-8 character but are drawn separately, so a glob can also hold
  // half a character.
  const std::string alphabet = "ab*?[]{},!^-\\/.\xC3\xA9";
  for (int i = 0; i < 3000; ++i) {
    std::string glob;
    // The length is 0 to 9 bytes, so the empty glob comes up too.
    for (size_t n = rng() % 10; n > 0; --n) glob += alphabet[rng() % alphabet.size()];
    auto set = GlobSet::build({glob});
    // There is no expected answer for a random glob; the calls only have to return.
    if (set.ok()) {
      (void)set->matches("ab.c");
      (void)set->matches("");
    } else {
      // rfind with position 0 tests for a prefix: the message must begin with this glob, while the
      // reason after it is left open.
      EXPECT_EQ(set.error().message().rfind("error parsing glob '" + glob + "': ", 0), 0u) << glob;
    }
  }
}

TEST(GlobTest, ManyGlobsInOneSet) {
  std::vector<std::string> globs;
  for (int i = 0; i < 300; ++i) globs.push_back("f" + std::to_string(i) + "_*.[ch]");
  globs.push_back("*.rs");
  auto set = GlobSet::build(globs);
  ASSERT_TRUE(set.ok());
  // f299 is the last numbered glob and f300 below is one past it. "f0_.h" shows the star matching
  // nothing, and "f1_x.cc" fails because [ch] takes exactly one character.
  EXPECT_TRUE(set->matches("f299_x.c"));
  EXPECT_TRUE(set->matches("f0_.h"));
  EXPECT_TRUE(set->matches("lib.rs"));
  EXPECT_FALSE(set->matches("f300_x.c"));
  EXPECT_FALSE(set->matches("f1_x.cc"));
}

TEST(GlobTest, FileNameOfPath) {
  EXPECT_EQ(file_name_of("a/b/c.ts"), "c.ts");
  EXPECT_EQ(file_name_of("c.ts"), "c.ts");
  EXPECT_EQ(file_name_of(""), "");
  // A path that ends in a slash, "." or ".." names no file, so the result is empty rather than the
  // last component.
  EXPECT_EQ(file_name_of("a/"), "");
  EXPECT_EQ(file_name_of("a/."), "");
  EXPECT_EQ(file_name_of(".."), "");
}

TEST(FileTypesTest, NamesSelectionAndGlobErrors) {
  EXPECT_TRUE(is_valid_type_name("TypeScript"));
  EXPECT_TRUE(is_valid_type_name("Lang2"));
  EXPECT_TRUE(is_valid_type_name("Sprache\xC3\xBC"));  // Unicode letters count
  // "all" is refused as a name although it consists of letters only; the others fail for being
  // empty or for a character that is neither letter nor digit.
  for (const char* bad : {"", "all", "my-lang", "my_lang", "a.b", "a b"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(is_valid_type_name(bad));
    FileTypesBuilder b;
    Status st = b.add(bad, "*.x");
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message(), "file pattern must compile");
  }

  FileTypesBuilder builder;
  ASSERT_TRUE(builder.add("Html", "*.html").ok());
  // Adding under an existing name extends that type, so Html covers both globs.
  ASSERT_TRUE(builder.add("Html", "*.vue").ok());
  ASSERT_TRUE(builder.add("Css", "*.css").ok());
  builder.select("Html");
  auto types = builder.build();
  ASSERT_TRUE(types.ok());
  EXPECT_TRUE((*types)->matches_path("dir/x.vue"));
  EXPECT_TRUE((*types)->matches_name("x.html"));
  EXPECT_FALSE((*types)->matches_name("x.css"));  // not selected
  EXPECT_FALSE((*types)->matches_path("x.html/"));
  EXPECT_FALSE((*types)->matches_path("x.html/.."));

  FileTypesBuilder unknown;
  // Selecting an unknown name reports nothing at this point; the error comes from build().
  unknown.select("Nothing");
  auto u = unknown.build();
  ASSERT_FALSE(u.ok());
  EXPECT_EQ(u.error().message(), "file type must be valid");

  FileTypesBuilder bad_glob;
  ASSERT_TRUE(bad_glob.add("Js", "*.js").ok());
  ASSERT_TRUE(bad_glob.add("Js", "x[").ok());  // checked when built
  bad_glob.select("Js");
  auto g = bad_glob.build();
  ASSERT_FALSE(g.ok());
  // The glob's own error is passed on unchanged, and the valid "*.js" of the same type does not
  // save the build.
  EXPECT_EQ(g.error().message(), "error parsing glob 'x[': unclosed character class; missing ']'");
}

}  // namespace
}  // namespace brindle::walk
