/*
 * Builds small trees in temporary directories, walks them and checks which entries are reported.
 * The walk tests write files and ignore files through TempDir, take options that keep the user's
 * own git excludes out, and mostly run a Walker whose visitors all feed one Collector under a
 * lock. The collected entries are sorted, so one expectation holds for any thread count and
 * delivery order. One test reads a file directly, and the last uses its own visitor to stop a
 * walk.
 */
#include "walk/walker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>

#include "walk/read_file.h"
#include "walk_fixture.h"

namespace brindle::walk {
namespace {

using testing::Collector;
using testing::isolated_options;
using testing::TempDir;
using testing::walk_files;
using Files = std::vector<std::string>;

// Puts all globs under the single type T and selects it, so a file passes when any of them
// matches. EXPECT is used because the ASSERT macros only work in functions that return void.
std::shared_ptr<const FileTypes> types_of(std::initializer_list<const char*> globs) {
  FileTypesBuilder b;
  for (const char* g : globs) EXPECT_TRUE(b.add("T", g).ok());
  b.select("T");
  auto t = b.build();
  EXPECT_TRUE(t.ok());
  return *t;
}

WalkOptions with_types(int threads, std::shared_ptr<const FileTypes> types) {
  WalkOptions o = isolated_options(threads);
  o.types = std::move(types);
  return o;
}

// Runs a check with one walker thread and with several.
#define FOR_THREADS(var) for (int var : {1, 2, 5})

TEST(WalkerTest, HiddenIgnoredAndTypeFilteredEntriesAreSkipped) {
  TempDir t;
  t.write("a.ts");
  t.write(".hidden.ts");
  t.write(".hiddendir/x.ts");
  t.write("node_modules/b.ts");
  t.write("c.js");
  t.write(".gitignore", "node_modules\n");
  const std::string root = t.path();
  FOR_THREADS(n) {
    SCOPED_TRACE(n);
    // Outside a repository .gitignore does not count.
    EXPECT_EQ(walk_files({root}, with_types(n, types_of({"*.ts"})), root + "/"), (Files{"a.ts", "node_modules/b.ts"}));
  }
  // Must come after the first loop: the same tree is walked before and after it becomes a
  // repository. An empty .git directory is enough for .gitignore to count.
  t.mkdir(".git");
  FOR_THREADS(n) {
    SCOPED_TRACE(n);
    // The parentheses around Files{...} keep the macro from splitting the list at its commas.
    EXPECT_EQ(walk_files({root}, with_types(n, types_of({"*.ts"})), root + "/"), (Files{"a.ts"}));
  }
}

TEST(WalkerTest, DotIgnoreCountsEverywhere) {
  TempDir t;
  t.write("a.ts");
  t.write("node_modules/b.ts");
  t.write(".ignore", "node_modules\n");
  FOR_THREADS(n) { EXPECT_EQ(walk_files({t.path()}, isolated_options(n), t.path() + "/"), (Files{"a.ts"})); }
}

TEST(WalkerTest, GivenPathsAreAlwaysVisited) {
  TempDir t;
  t.write(".hidden.ts");
  t.write("notes.txt");
  t.write("ignored.ts");
  t.write(".ignore", "ignored.ts\nskipdir\n");
  t.write(".hid/in.ts");
  t.write("skipdir/in.ts");
  const std::string r = t.path() + "/";
  auto opts = with_types(2, types_of({"*.ts"}));
  // notes.txt is reported although the type only takes *.ts: a path given by name skips the type
  // filter as well as the hidden and ignore rules.
  EXPECT_EQ(walk_files({r + ".hidden.ts", r + "notes.txt", r + "ignored.ts"}, opts),
            (Files{r + ".hidden.ts", r + "ignored.ts", r + "notes.txt"}));
  // A given directory is walked even when hidden or ignored.
  EXPECT_EQ(walk_files({r + ".hid", r + "skipdir"}, opts), (Files{r + ".hid/in.ts", r + "skipdir/in.ts"}));
}

TEST(WalkerTest, SymlinksBelowGivenPathsAreNotFollowed) {
  TempDir t;
  t.write("real/a.ts");
  t.write("dir/b.ts");
  t.symlink(t.path() + "/real/a.ts", "dir/link.ts");
  t.symlink(t.path() + "/real", "dir/linkdir");
  const std::string d = t.path() + "/dir";
  Collector c(d + "/");
  Walker w({d}, isolated_options(2));
  w.run(c.factory());
  // The root shows its full path because the prefix to strip ends in a slash and the root's own
  // path does not. Links are reported as links, and nothing below linkdir appears.
  EXPECT_EQ(c.all(), (Files{"dir " + d, "file b.ts", "link link.ts", "link linkdir"}));
  // Given as paths, links are followed.
  EXPECT_EQ(walk_files({d + "/link.ts", d + "/linkdir"}, isolated_options(2)),
            (Files{d + "/link.ts", d + "/linkdir/a.ts"}));
}

TEST(WalkerTest, StdinMissingPathsAndRepeats) {
  TempDir t;
  t.write("a.ts");
  t.write("s/b.ts");
  Collector c(t.path());
  Walker w({"-", t.path() + "/missing", t.path(), t.path()}, isolated_options(2));
  w.run(c.factory());
  // Repeated paths are walked once per mention, not merged. The prefix has no trailing slash here,
  // so the root itself is stripped to nothing and leaves "dir ". The missing path yields one error
  // entry and does not stop the others.
  EXPECT_EQ(c.all(), (Files{"dir ", "dir ", "dir /s", "dir /s", "error /missing", "file /a.ts", "file /a.ts",
                            "file /s/b.ts", "file /s/b.ts", "stdin -"}));
}

TEST(WalkerTest, APathWithANulByteIsAnErrorAndNothingElse) {
  TempDir t;
  t.write("b.ts");
  t.write("s/c.ts");
  t.write("s/deeper/d.ts");
  // Appended one by one: GCC 12 warns falsely on chains of operator+.
  auto with_nul = [](std::string before, std::string_view after) {
    // The string keeps its full length with the NUL inside; only code that treats it as a C string
    // would stop there.
    before.push_back('\0');
    before.append(after);
    return before;
  };
  // Cut at the NUL, the first names the directory again for every entry
  // below it, the second names b.ts under a name it does not have.
  for (const std::string& given : {with_nul(t.path(), ""), with_nul(t.path() + "/b.ts", "junk"), with_nul("-", "")}) {
    SCOPED_TRACE(given);
    FOR_THREADS(threads) {
      Collector c;
      Walker w({given}, isolated_options(threads));
      w.run(c.factory());
      // The reported path must be the given one in full, including the NUL and what follows. "-"
      // plus a NUL is therefore an error too, not standard input.
      EXPECT_EQ(c.all(), (Files{"error " + given}));
    }
  }
  // Other given paths walk on.
  Collector c(t.path());
  Walker w({with_nul(t.path(), ""), t.path() + "/s"}, isolated_options(2));
  w.run(c.factory());
  EXPECT_EQ(c.files(), (Files{"/s/c.ts", "/s/deeper/d.ts"}));
}

TEST(ReadWholeFile, RefusesAPathWithANulByte) {
  TempDir t;
  t.write("a.ts", "x");
  // Proves that the plain path can be read, so the refusal below is due to the NUL alone. Cut at
  // the NUL, the longer path would name this same file.
  ASSERT_TRUE(read_whole_file(t.path() + "/a.ts").ok());
  std::string path = t.path() + "/a.ts";
  path.push_back('\0');
  path.append("junk");
  Result<std::string> r = read_whole_file(path);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code(), EINVAL);
}

TEST(WalkerTest, PathsKeepTheGivenSpelling) {
  TempDir t;
  t.write("d/a.ts");
  // The given text is kept as the prefix of each reported path: "/./" is not tidied away. A slash
  // is added only when the given path lacks one, so "d/" gives "d/a.ts" and "d//" keeps both of
  // its slashes.
  EXPECT_EQ(walk_files({t.path() + "/./d"}, isolated_options(1)), (Files{t.path() + "/./d/a.ts"}));
  EXPECT_EQ(walk_files({t.path() + "/d/"}, isolated_options(1)), (Files{t.path() + "/d/a.ts"}));
  EXPECT_EQ(walk_files({t.path() + "/d//"}, isolated_options(1)), (Files{t.path() + "/d//a.ts"}));
}

TEST(WalkerTest, IgnoreFilesOfParentDirectoriesCount) {
  TempDir t;
  t.write(".ignore", "skip.ts\n");
  t.write("sub/skip.ts");
  t.write("sub/keep.ts");
  t.write("repo/.gitignore", "x.ts\n");
  t.mkdir("repo/.git");
  t.write("repo/sub/x.ts");
  t.write("repo/sub/y.ts");
  // An outer repository's .gitignore stops at an inner repository's root.
  t.write("repo/inner/.git/HEAD");
  t.write("repo/inner/x.ts");
  FOR_THREADS(n) {
    SCOPED_TRACE(n);
    // The rule that drops skip.ts lies in the directory above the one given, so the walker has to
    // look upwards before it starts.
    EXPECT_EQ(walk_files({t.path() + "/sub"}, isolated_options(n), t.path() + "/"), (Files{"sub/keep.ts"}));
    EXPECT_EQ(walk_files({t.path() + "/repo/sub"}, isolated_options(n), t.path() + "/"), (Files{"repo/sub/y.ts"}));
    EXPECT_EQ(walk_files({t.path() + "/repo/inner"}, isolated_options(n), t.path() + "/"), (Files{"repo/inner/x.ts"}));
  }
  WalkOptions no_parents = isolated_options(2);
  // Without parents the .ignore above sub is not consulted, and skip.ts comes back.
  no_parents.parents = false;
  EXPECT_EQ(walk_files({t.path() + "/sub"}, no_parents, t.path() + "/"), (Files{"sub/keep.ts", "sub/skip.ts"}));
}

TEST(WalkerTest, PrecedenceBetweenIgnoreSources) {
  TempDir t;
  t.mkdir(".git");
  // In one directory .ignore speaks before .gitignore.
  t.write(".gitignore", "!a.ts\nc.ts\n");
  t.write(".ignore", "a.ts\n!c.ts\n");
  t.write("a.ts");
  t.write("c.ts");
  // A deeper directory speaks before its parents, whatever the source.
  t.write("sub/.gitignore", "b.ts\n");
  t.write("sub/.ignore", "!d.ts\n");
  // write() replaces the file, so these three lines are what the walk reads as the top .ignore.
  t.write(".ignore", "a.ts\n!c.ts\n!b.ts\n");
  t.write("sub/b.ts");
  t.write("sub/d.ts");
  // The repository's exclude file ranks below the ignore files in directories: it drops e.ts,
  // which no other file mentions, but loses d.ts to sub/.ignore.
  t.write(".git/info/exclude", "d.ts\ne.ts\n");
  t.write("sub/e.ts");
  FOR_THREADS(n) {
    SCOPED_TRACE(n);
    // a.ts goes and c.ts stays because .ignore overrules .gitignore beside it. sub/b.ts goes
    // because sub/.gitignore overrules the "!b.ts" one level up.
    EXPECT_EQ(walk_files({t.path()}, isolated_options(n), t.path() + "/"), (Files{"c.ts", "sub/d.ts"}));
  }
}

TEST(WalkerTest, GlobalExcludesApplyOnlyInsideARepository) {
  TempDir home;
  home.write(".config/git/ignore", "global.ts\n");
  TempDir t;
  t.write("global.ts");
  t.write("other.ts");
  // The same home is used in all three walks. Only the second, with .git present and git_global
  // left on, drops global.ts.
  EXPECT_EQ(walk_files({t.path()}, isolated_options(2, home.path()), t.path() + "/"), (Files{"global.ts", "other.ts"}));
  t.mkdir(".git");
  EXPECT_EQ(walk_files({t.path()}, isolated_options(2, home.path()), t.path() + "/"), (Files{"other.ts"}));
  WalkOptions no_global = isolated_options(2, home.path());
  no_global.rules.git_global = false;
  EXPECT_EQ(walk_files({t.path()}, no_global, t.path() + "/"), (Files{"global.ts", "other.ts"}));
}

TEST(WalkerTest, WorktreeStyleGitFileFindsInfoExclude) {
  TempDir t;
  t.write("main.git/info/exclude", "excluded.ts\n");
  // The relative path counts from the directory that holds commondir: from main.git/worktrees/wt,
  // "../.." leads to main.git, where info/exclude is found.
  t.write("main.git/worktrees/wt/commondir", "../..\n");
  t.write("wt/.git", "gitdir: " + t.path() + "/main.git/worktrees/wt\n");
  t.write("wt/excluded.ts");
  t.write("wt/kept.ts");
  EXPECT_EQ(walk_files({t.path() + "/wt"}, isolated_options(2), t.path() + "/"), (Files{"wt/kept.ts"}));
}

TEST(WalkerTest, ManyThreadsSeeTheSameTreeAsOne) {
  TempDir t;
  std::string gitignore;
  for (int i = 0; i < 40; ++i) {
    for (int j = 0; j < 12; ++j) {
      t.write("d" + std::to_string(i) + "/e" + std::to_string(j % 3) + "/f" + std::to_string(j) + ".ts");
    }
    // f1*.ts matches f1, f10 and f11, and the later "!f11.ts" takes the last one back. This
    // happens in 8 directories: d0, d5 and so on up to d35.
    if (i % 5 == 0) t.write("d" + std::to_string(i) + "/.ignore", "f1*.ts\n!f11.ts\n");
  }
  // Matches d3 alone, not d30 to d39. As d3 has no .ignore of its own, the two kinds of loss below
  // do not overlap.
  t.write(".ignore", "d3/\n");
  const Files one = walk_files({t.path()}, isolated_options(1), t.path() + "/");
  // 39 directories of 12 files make 468, less 2 in each of 8 directories, which leaves 452.
  EXPECT_EQ(one.size(), 39u * 12 - 8u * 2);  // f1 and f10 go where .ignore is, f11 comes back
  for (int n : {2, 3, 8}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(walk_files({t.path()}, isolated_options(n), t.path() + "/"), one);
  }
}

TEST(WalkerTest, QuitEndsTheWalkEarly) {
  TempDir t;
  for (int i = 0; i < 200; ++i) t.write("d" + std::to_string(i) + "/a.ts");
  struct Quitter : WalkVisitor {
    explicit Quitter(std::atomic<int>* counter) : seen(counter) {}
    WalkAction visit(const WalkEntry& e) override {
      if (e.kind != EntryKind::kFile) return WalkAction::kContinue;
      // The counter is shared by all visitors, and the atomic increment gives each file its own
      // number. With >= a file that arrives after the third asks to quit as well.
      return ++*seen >= 3 ? WalkAction::kQuit : WalkAction::kContinue;
    }
    std::atomic<int>* seen;
  };
  std::atomic<int> seen{0};
  Walker w({t.path()}, isolated_options(2));
  w.run([&] { return std::make_unique<Quitter>(&seen); });
  // Only an upper bound is checked, since with two threads the exact number of files seen before
  // the stop is not fixed.
  EXPECT_LT(seen.load(), 200);
}

}  // namespace
}  // namespace brindle::walk
