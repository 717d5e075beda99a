// Fixture trees for the walk tests: built in a fresh temporary directory by
// each test and removed afterwards, never checked in (a checked-in
// .gitignore would apply to this repository too).
#ifndef BRINDLE_TEST_WALK_WALK_FIXTURE_H_
#define BRINDLE_TEST_WALK_WALK_FIXTURE_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "walk/walker.h"

namespace brindle::walk::testing {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "brindle-walk-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    EXPECT_NE(made, nullptr);
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

  // Writes a file (creating its directories); `rel` uses '/'.
  void write(const std::string& rel, const std::string& content = "") const {
    std::filesystem::path p = std::filesystem::path(path_) / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  void mkdir(const std::string& rel) const { std::filesystem::create_directories(std::filesystem::path(path_) / rel); }
  void symlink(const std::string& target, const std::string& rel) const {
    std::filesystem::path p = std::filesystem::path(path_) / rel;
    std::filesystem::create_directories(p.parent_path());
    std::filesystem::create_symlink(target, p);
  }

 private:
  std::string path_;
};

// Records every entry of a walk as "kind path" (paths relative to `strip`).
class Collector {
 public:
  explicit Collector(std::string strip = "") : strip_(std::move(strip)) {}

  VisitorFactory factory() {
    return [this] { return std::make_unique<Visitor>(this); };
  }
  // Sorted "path" of every regular file visited.
  std::vector<std::string> files() const { return sorted(files_); }
  std::vector<std::string> all() const { return sorted(all_); }

 private:
  struct Visitor : WalkVisitor {
    explicit Visitor(Collector* owner) : c(owner) {}
    WalkAction visit(const WalkEntry& e) override {
      std::string path(e.path);
      if (!c->strip_.empty() && path.compare(0, c->strip_.size(), c->strip_) == 0) {
        path = path.substr(c->strip_.size());
      }
      const char* kind = "";
      switch (e.kind) {
        case EntryKind::kFile:
          kind = "file";
          break;
        case EntryKind::kDir:
          kind = "dir";
          break;
        case EntryKind::kSymlink:
          kind = "link";
          break;
        case EntryKind::kOther:
          kind = "other";
          break;
        case EntryKind::kStdin:
          kind = "stdin";
          break;
        case EntryKind::kError:
          kind = "error";
          break;
      }
      std::lock_guard<std::mutex> lock(c->mu_);
      c->all_.push_back(std::string(kind) + " " + path);
      if (e.kind == EntryKind::kFile) c->files_.push_back(path);
      return WalkAction::kContinue;
    }
    Collector* c;
  };
  static std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
  std::string strip_;
  std::mutex mu_;
  std::vector<std::string> files_;
  std::vector<std::string> all_;
};

// Walk options that do not depend on the user running the tests: the
// global excludes file is looked up under `home` (empty: none).
inline WalkOptions isolated_options(int threads, const std::string& home = "/nonexistent-home") {
  WalkOptions o;
  o.threads = threads;
  o.git_env = GitEnvironment{home, ""};
  return o;
}

// The sorted files of a walk over `paths`, relative to `strip`.
inline std::vector<std::string> walk_files(std::vector<std::string> paths, WalkOptions options,
                                           const std::string& strip = "") {
  Collector c(strip);
  Walker w(std::move(paths), std::move(options));
  w.run(c.factory());
  return c.files();
}

}  // namespace brindle::walk::testing

#endif  // BRINDLE_TEST_WALK_WALK_FIXTURE_H_
