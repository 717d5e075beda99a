// The walker's ignore handling checked against git itself: each fixture is
// a fresh git repository, and the files the walker visits must be exactly
// what `git ls-files --others --exclude-standard` reports (minus hidden
// names, which the walker skips and git does not).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "walk_fixture.h"

namespace brindle::walk {
namespace {

using testing::TempDir;

// Input for one fixture. The expected result is not stored: git supplies it when the test runs.
struct GitCase {
  const char* name;
  // Paths to write (relative, '/'); ignore files are among them.
  std::map<std::string, std::string> files;
  // Written into .git/info/exclude after `git init`.
  const char* exclude = nullptr;
  // The global excludes file (found through the fixture's own HOME).
  const char* global = nullptr;
  // Set core.excludesFile in the fixture's ~/.gitconfig to this file under HOME.
  const char* global_via_config = nullptr;
};

// Runs a shell command and returns what it wrote to standard output. The exit status is dropped,
// so a failed command shows only as missing output, and an empty string also stands for a pipe
// that could not be opened.
std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// When git is missing the shell complains on stderr only, which is discarded, so empty output
// means not installed.
bool git_available() { return !run("git --version 2>/dev/null").empty(); }

// True if any component of the path starts with a dot, not just the last one. For "sub/.gitignore"
// the first round sees 's', jumps past the slash to offset 4 and finds the '.' there; "keep.ts"
// has its dot inside the component and is not hidden.
bool hidden(const std::string& path) {
  size_t start = 0;
  while (start < path.size()) {
    if (path[start] == '.') return true;
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return false;
}

// Lists the untracked files of repo that git does not ignore, as sorted paths relative to repo.
// Nothing in a fixture is ever added to the index, so every file written counts as untracked.
std::vector<std::string> git_others(const std::string& repo, const std::string& home) {
  // The environment is cleared of whatever could leak in from the machine: HOME points at the
  // fixture, the system-wide config is off, and without XDG_CONFIG_HOME git looks for its default
  // excludes file under HOME/.config. With -z names are separated by NUL and left unquoted, which
  // "trail " and "#hash.ts" need to compare equal.
  std::string out = run("cd '" + repo + "' && env -u XDG_CONFIG_HOME -u GIT_DIR -u GIT_WORK_TREE HOME='" + home +
                        "' GIT_CONFIG_NOSYSTEM=1 git ls-files -z --others --exclude-standard");
  std::vector<std::string> files;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\0', start);
    // Output that lacks a final NUL still yields its last name, and start then moves past the end,
    // which stops the loop.
    if (end == std::string::npos) end = out.size();
    std::string f = out.substr(start, end - start);
    if (!f.empty() && !hidden(f)) files.push_back(f);
    start = end + 1;
  }
  // EXPECT_EQ compares vectors element by element, so the order must not depend on how git lists
  // the files.
  std::sort(files.begin(), files.end());
  return files;
}

const GitCase kCases[] = {
    {"names_and_dirs",
     {{".gitignore", "*.log\nbuild/\n"},
      {"a.log", ""},
      {"src/b.log", ""},
      {"build/x.ts", ""},
      {"src/build/y.ts", ""},
      {"keep.ts", ""},
      {"build.ts", ""},
      {"src/build.log.ts", ""}}},
    {"negation",
     {{".gitignore", "*.ts\n!keep.ts\n"},
      {"a.ts", ""},
      {"keep.ts", ""},
      {"sub/keep.ts", ""},
      {"sub/b.ts", ""},
      {"c.js", ""}}},
    {"anchored",
     {{".gitignore", "/root.ts\nsub/deep.ts\n"},
      {"root.ts", ""},
      {"sub/root.ts", ""},
      {"sub/deep.ts", ""},
      {"other/sub/deep.ts", ""}}},
    {"double_star",
     {{".gitignore", "**/gen/**\na/**/b.ts\n**/only\n"},
      {"gen/x.ts", ""},
      {"p/gen/y.ts", ""},
      {"a/b.ts", ""},
      {"a/x/y/b.ts", ""},
      {"b.ts", ""},
      {"a/c.ts", ""},
      {"only", ""},
      {"q/r/only", ""},
      {"q/only/z.ts", ""}}},
    {"excluded_dir_cannot_be_reincluded",
     {{".gitignore", "dist/\n!dist/keep.ts\nout/*\n!out/keep.ts\n"},
      {"dist/keep.ts", ""},
      {"dist/x.ts", ""},
      {"out/keep.ts", ""},
      {"out/x.ts", ""}}},
    {"trailing_double_star",
     {{".gitignore", "logs/**\n!logs/keep.ts\n"},
      {"logs/keep.ts", ""},
      {"logs/a.ts", ""},
      {"logs/sub/b.ts", ""},
      {"logs.ts", ""}}},
    {"escapes_comments_spaces",
     {{".gitignore", "\\#hash.ts\n\\!bang.ts\nspace.ts   \ntrail\\ \n# comment.ts\n   \n"},
      {"#hash.ts", ""},
      {"!bang.ts", ""},
      {"space.ts", ""},
      {"trail ", ""},
      {"trail", ""},
      {"comment.ts", ""},
      {"# comment.ts", ""}}},
    {"crlf_lines", {{".gitignore", "a.ts\r\nb.ts\r\n"}, {"a.ts", ""}, {"b.ts", ""}, {"c.ts", ""}}},
    {"brackets",
     {{".gitignore", "[ab].ts\n[!c]x.ts\n[[:digit:]]*.js\n[]]r.ts\n[a-]m.ts\n"},
      {"a.ts", ""},
      {"c.ts", ""},
      {"cx.ts", ""},
      {"dx.ts", ""},
      {"1a.js", ""},
      {"a1.js", ""},
      {"]r.ts", ""},
      {"-m.ts", ""},
      {"bm.ts", ""}}},
    {"stars_stay_in_their_component",
     {{".gitignore", "a/*.ts\nx*y\nq/**z\n"},
      {"a/b.ts", ""},
      {"a/c/d.ts", ""},
      {"xay", ""},
      {"x/y", ""},
      {"q/az", ""},
      {"q/a/z", ""}}},
    {"deeper_files_win",
     {{".gitignore", "*.ts\n!b.js\n"},
      {"sub/.gitignore", "!*.ts\nb.js\n"},
      {"a.ts", ""},
      {"sub/a.ts", ""},
      {"b.js", ""},
      {"sub/b.js", ""},
      {"sub/deeper/c.ts", ""}}},
    {"nested_paths_are_relative_to_their_file",
     {{"sub/.gitignore", "x/y.ts\n/top.ts\n"},
      {"sub/x/y.ts", ""},
      {"sub/z/x/y.ts", ""},
      {"x/y.ts", ""},
      {"sub/top.ts", ""},
      {"top.ts", ""},
      {"sub/w/top.ts", ""}}},
    {"dir_only_patterns_skip_files",
     {{".gitignore", "tmp/\n*.d/\n"}, {"tmp", ""}, {"x/tmp/a.ts", ""}, {"y.d/z.ts", ""}, {"f.d", ""}}},
    {"ignored_dir_hides_its_gitignore",
     {{".gitignore", "vendor/\n"}, {"vendor/.gitignore", "!*\n"}, {"vendor/a.ts", ""}, {"b.ts", ""}}},
    {"info_exclude",
     {{".gitignore", "!kept.ts\n"}, {"excluded.ts", ""}, {"kept.ts", ""}, {"sub/excluded.ts", ""}, {"other.ts", ""}},
     "excluded.ts\nkept.ts\n/other.ts\n"},
    {"global_default_file",
     {{"global.ts", ""}, {"sub/global.ts", ""}, {"local.ts", ""}, {".gitignore", "!sub/global.ts\n"}},
     nullptr,
     "global.ts\n"},
    {"global_from_config",
     {{"global.ts", ""}, {"other.ts", ""}, {"sub/nested/global.ts", ""}},
     nullptr,
     nullptr,
     "global.ts\n"},
    {"exclude_beats_global", {{"a.ts", ""}, {"b.ts", ""}}, "!a.ts\n", "*.ts\n"},
};

class GitOracleTest : public ::testing::TestWithParam<GitCase> {};

TEST_P(GitOracleTest, WalkerAgreesWithGit) {
  // Skipped rather than failed, because without git there is nothing to compare against.
  if (!git_available()) GTEST_SKIP() << "git is not installed";
  const GitCase& c = GetParam();
  // Separate directories, so that the global ignore files under home are not themselves among the
  // files being listed.
  TempDir home;
  TempDir repo;
  run("cd '" + repo.path() + "' && git init -q . 2>&1");
  for (const auto& [path, content] : c.files) repo.write(path, content);
  // This file ranks below the .gitignore files: in "info_exclude" it lists kept.ts, yet !kept.ts
  // in .gitignore wins and kept.ts is the one name left.
  if (c.exclude) repo.write(".git/info/exclude", c.exclude);
  if (c.global) home.write(".config/git/ignore", c.global);
  if (c.global_via_config) {
    // The two global files name different things on purpose. Here global.ts must vanish and
    // other.ts must stay; reading the default file as well would lose other.ts.
    home.write("my-global-ignore", c.global_via_config);
    home.write(".gitconfig", "[core]\n\texcludesFile = ~/my-global-ignore\n");
    home.write(".config/git/ignore", "other.ts\n");  // not used: the configured file wins
  }
  const std::vector<std::string> expected = git_others(repo.path(), home.path());
  // A git command that fails also gives an empty list, and a walker that finds nothing would then
  // agree with it by accident.
  ASSERT_FALSE(expected.empty());
  // Git is asked once and both walks are held to that answer, so the result may not depend on the
  // number of threads.
  for (int threads : {1, 4}) {
    SCOPED_TRACE("threads=" + std::to_string(threads));
    // Git reports paths relative to the repository, hence the root with its slash as the prefix.
    // The walker gets the same home as git, so both see the same global files.
    EXPECT_EQ(testing::walk_files({repo.path()}, testing::isolated_options(threads, home.path()), repo.path() + "/"),
              expected);
  }
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Fixtures, GitOracleTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GitCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace brindle::walk
