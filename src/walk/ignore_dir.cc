/*
 * Builds a shared linked chain of ignore rules from a directory's ancestors down, then answers
 * whether one entry is ignored by climbing that chain. A walk seeds the chain with
 * ignore_chain_for_parents and extends it with ignore_dir_for, which adds a node only where a
 * directory contributes something. is_ignored starts at the deepest node and follows the parent
 * links, and the first file with an opinion ends the search. Nodes don't change once returned, so
 * child directories can share them.
 */
#include "walk/ignore_dir.h"

#include "walk/read_file.h"

#include <sys/stat.h>
#include <unistd.h>


namespace brindle::walk {
namespace {

// A failed read gives the same empty string as an empty file, and content past 1 MiB is cut off.
std::string read_small_file(const std::string& path) {
  auto r = read_whole_file(path, 1u << 20);
  return r.ok() ? std::move(r).value() : std::string();
}

std::string trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// "/r/sub/.git" gives "/r/sub", a bare name gives ".", and "/.git" gives "", which still forms an
// absolute path once "/" is appended.
std::string parent_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// lstat doesn't follow links, so a dangling symlink counts as present.
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string git_exclude_path(const std::string& dot_git) {
  struct stat st {};
  if (::stat(dot_git.c_str(), &st) != 0) return {};
  std::string git_dir;
  if (S_ISDIR(st.st_mode)) {
    git_dir = dot_git;
  } else {
    std::string content = trim(read_small_file(dot_git));
    constexpr std::string_view kPrefix = "gitdir: ";
    if (content.compare(0, kPrefix.size(), kPrefix) != 0) return {};
    git_dir = content.substr(kPrefix.size());
    if (git_dir.empty()) return {};
    // A relative target is resolved against the directory that holds the ".git" file, not the
    // process's working directory.
    if (git_dir[0] != '/') git_dir = parent_of(dot_git) + "/" + git_dir;
    std::string common = trim(read_small_file(git_dir + "/commondir"));
    // For a git dir "/r/.git/worktrees/w", a commondir of "../.." leads to
    // "/r/.git/worktrees/w/../..", which is "/r/.git".
    if (!common.empty()) git_dir = common[0] == '/' ? common : git_dir + "/" + common;
  }
  return git_dir + "/info/exclude";
}

std::shared_ptr<const IgnoreDir> ignore_dir_for(std::shared_ptr<const IgnoreDir> parent, std::string abs,
                                                const DirMarkers& markers, const IgnoreRules& rules) {
  const bool repo_root = markers.has_git;
  const bool in_repo = repo_root || (parent && parent->repo_root != nullptr);
  const bool git_applies = in_repo || !rules.require_git;
  const bool want_dot = rules.dot_ignore && markers.has_dot_ignore;
  const bool want_git = rules.git_ignore && git_applies && markers.has_git_ignore;
  // A repository root gets a node even with no ignore files, because is_ignored needs it to see
  // where the outer ".gitignore" files stop counting.
  if (!repo_root && !want_dot && !want_git) return parent;

  auto node = std::make_shared<IgnoreDir>();
  node->parent = std::move(parent);
  node->abs = std::move(abs);
  const std::string& dir = node->abs;
  if (want_dot) node->dot_ignore = IgnoreFile::read(dir + "/.ignore");
  if (want_git) node->git_ignore = IgnoreFile::read(dir + "/.gitignore");
  if (repo_root) {
    // A raw pointer, since a shared_ptr to itself would be a cycle that never frees the node.
    node->repo_root = node.get();
    if (rules.git_exclude) {
      std::string exclude = git_exclude_path(dir + "/.git");
      if (!exclude.empty()) node->git_exclude = IgnoreFile::read(exclude);
    }
  } else {
    node->repo_root = node->parent ? node->parent->repo_root : nullptr;
  }
  return node;
}

std::shared_ptr<const IgnoreDir> ignore_chain_for_parents(std::string_view abs, const IgnoreRules& rules) {
  std::shared_ptr<const IgnoreDir> chain;
  // The proper ancestors end where each '/' of `abs` starts: "", "/a" and
  // "/a/b" for "/a/b/c".
  for (size_t p = abs.find('/'); p != std::string_view::npos; p = abs.find('/', p + 1)) {
    std::string dir(abs.substr(0, p));
    DirMarkers markers;
    markers.has_git = exists(dir + "/.git");
    markers.has_dot_ignore = rules.dot_ignore && exists(dir + "/.ignore");
    markers.has_git_ignore = rules.git_ignore && exists(dir + "/.gitignore");
    chain = ignore_dir_for(std::move(chain), std::move(dir), markers, rules);
  }
  return chain;
}

bool is_ignored(const IgnoreDir* dir, std::string_view abs_path, bool is_dir, const IgnoreRules& rules) {
  auto decide = [&](const IgnoreFile& file, const std::string& base) {
    // Requires abs_path to lie below base: "/a" and "/a/b/c" give "b/c". The root's base is "", so
    // just the leading '/' goes.
    return file.match(abs_path.substr(base.size() + 1), is_dir);
  };
  const IgnoreDir* repo = dir == nullptr ? nullptr : dir->repo_root;
  const bool git_applies = repo != nullptr || !rules.require_git;
  bool past_repo = false;  // above the repository root, ".gitignore" files no longer count
  for (const IgnoreDir* n = dir; n != nullptr; n = n->parent.get()) {
    if (n->dot_ignore) {
      IgnoreDecision d = decide(*n->dot_ignore, n->abs);
      if (d != IgnoreDecision::kNone) return d == IgnoreDecision::kIgnore;
    }
    if (n->git_ignore && git_applies && !past_repo) {
      IgnoreDecision d = decide(*n->git_ignore, n->abs);
      if (d != IgnoreDecision::kNone) return d == IgnoreDecision::kIgnore;
    }
    // Set after the root's own ".gitignore" was tried, so that one still counts. ".ignore" files
    // further up are still consulted.
    if (n == repo) past_repo = true;
  }
  if (repo != nullptr) {
    if (repo->git_exclude) {
      IgnoreDecision d = decide(*repo->git_exclude, repo->abs);
      if (d != IgnoreDecision::kNone) return d == IgnoreDecision::kIgnore;
    }
    if (rules.git_global && rules.global) {
      IgnoreDecision d = decide(*rules.global, repo->abs);
      if (d != IgnoreDecision::kNone) return d == IgnoreDecision::kIgnore;
    }
  }
  return false;
}

}  // namespace brindle::walk
