// IgnoreDir: the chain of ignore rules that apply inside one directory.
//
// Each node stands for a directory that has something to add (a ".ignore"
// or ".gitignore" file, or a ".git" entry that makes it a repository root)
// and points to the node of the nearest such ancestor; a directory with
// nothing to add shares its parent's node. Nodes are immutable and shared by
// every directory below them, so a walk holds one node per such directory.
//
// Precedence (git's, extended with ".ignore"): the deepest directory whose
// files have a matching line decides, its ".ignore" before its
// ".gitignore"; within a file the last matching line wins; then the
// repository's info/exclude, then the global excludes file. The git files
// (".gitignore", info/exclude, the global file) count only inside a git
// repository, and a ".gitignore" only up to the root of the repository
// that holds the path. Paths are matched relative to the directory of the
// file that holds the rule; info/exclude and the global file are relative to
// the repository root.
//
// Thread-safe: nodes are read-only after construction.
#ifndef BRINDLE_WALK_IGNORE_DIR_H_
#define BRINDLE_WALK_IGNORE_DIR_H_

#include <memory>
#include <string>
#include <string_view>

#include "walk/ignore_file.h"

namespace brindle::walk {

// Which ignore sources a walk honours.
struct IgnoreRules {
  bool dot_ignore = true;   // ".ignore" in every directory
  bool git_ignore = true;   // ".gitignore"
  bool git_exclude = true;  // the repository's info/exclude
  bool git_global = true;   // the global excludes file
  bool require_git = true;  // the three git sources only inside a repository
  // The parsed global excludes file, or nullptr.
  std::shared_ptr<const IgnoreFile> global;
};

struct IgnoreDir {
  std::shared_ptr<const IgnoreDir> parent;
  // Absolute path of the directory, without a trailing '/' ("" for "/").
  std::string abs;
  std::shared_ptr<const IgnoreFile> dot_ignore;  // may be null
  std::shared_ptr<const IgnoreFile> git_ignore;  // may be null
  // info/exclude of the repository rooted here (only on repository roots).
  std::shared_ptr<const IgnoreFile> git_exclude;
  // The node of the repository root that holds this directory (this node
  // itself for a root), or nullptr outside any repository. Points into the
  // chain, which this node keeps alive.
  const IgnoreDir* repo_root = nullptr;
};

// What a directory listing revealed about the directory itself.
struct DirMarkers {
  bool has_git = false;  // a ".git" entry of any type
  bool has_dot_ignore = false;
  bool has_git_ignore = false;
};

// The node for directory `abs` (absolute, no trailing '/'), given the
// node of its parent chain (may be null) and what is in it: a new node when
// it adds files or starts a repository, else `parent` itself. Reads the
// files it needs; unreadable ones count as absent.
std::shared_ptr<const IgnoreDir> ignore_dir_for(std::shared_ptr<const IgnoreDir> parent, std::string abs,
                                                const DirMarkers& markers, const IgnoreRules& rules);

// The chain for the ancestors of `abs` (absolute, no trailing '/'), the
// root directory first, each probed for its ignore files and ".git". The
// node returned is that of the parent of `abs` (null when nothing applies).
std::shared_ptr<const IgnoreDir> ignore_chain_for_parents(std::string_view abs, const IgnoreRules& rules);

// Whether the entry at `abs_path` (inside the directory of `dir`'s chain)
// is ignored; `is_dir` for directories.
bool is_ignored(const IgnoreDir* dir, std::string_view abs_path, bool is_dir, const IgnoreRules& rules);

// The info/exclude path of the repository whose ".git" entry is `dot_git`:
// "<git dir>/info/exclude" for a ".git" directory; for a ".git" file
// ("gitdir: <path>", as in worktrees and submodules) the named git dir's
// common directory when it has a "commondir" file. Empty when unknown.
std::string git_exclude_path(const std::string& dot_git);

}  // namespace brindle::walk

#endif  // BRINDLE_WALK_IGNORE_DIR_H_
