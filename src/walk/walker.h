// Walker: a parallel directory walk under ignore rules and file types.
//
// The walk visits every given path and the entries below the given
// directories. Below a given path: names beginning with '.' are skipped;
// entries that the ignore rules exclude are skipped (see ignore_dir.h, with
// the ignore files of the given directory's ancestors counting too);
// files (and other non-directories) whose name matches no glob of the file
// types are skipped, directories never by type; symbolic links are yielded
// as links and never followed. A given path itself is always visited: it
// is followed when it is a link, and a given directory is walked even if
// hidden or ignored. "-" is yielded as the standard-input entry; a path
// that cannot be read, and one with a NUL byte (which can name no file), is
// yielded as an error entry. A path given twice is walked twice.
//
// Threads: `run` starts `threads` workers (2 by default), each with its own
// visitor from the factory, and returns when the whole walk has ended.
// Directories waiting to be read sit on one shared LIFO stack, so an idle
// worker takes work queued by another; depth-first order keeps the stack
// short on wide trees. While some worker is idle, a worker reading a
// directory hands it the next file instead of visiting it itself, so a
// directory of a few large files keeps every worker busy. An idle worker
// waits on a condition variable until work arrives or every worker is
// idle, which ends the walk.
//
// Work sharing follows the design of ripgrep's ignore crate (walk.rs).
//
// Entries borrow their path from the worker: it is valid only during the
// visit. Per entry the walker allocates nothing but, for a directory to
// be read later, its path.
#ifndef BRINDLE_WALK_WALKER_H_
#define BRINDLE_WALK_WALKER_H_

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "walk/file_types.h"
#include "walk/git_config.h"
#include "walk/ignore_dir.h"

namespace brindle::walk {

enum class EntryKind { kFile, kDir, kSymlink, kOther, kStdin, kError };

struct WalkEntry {
  EntryKind kind = EntryKind::kFile;
  // The given path exactly as passed, followed by '/' and the names below
  // it. Borrowed: valid during the visit only.
  std::string_view path;
  // 0 for a given path, 1 for the entries of a given directory, ...
  int depth = 0;
  // Set for kError: what could not be read.
  const Error* error = nullptr;
};

enum class WalkAction {
  kContinue,  // go on (and descend into a directory)
  kSkip,      // do not descend into this directory
  kQuit,      // end the whole walk soon
};

class WalkVisitor {
 public:
  virtual ~WalkVisitor() = default;
  virtual WalkAction visit(const WalkEntry& entry) = 0;
};

using VisitorFactory = std::function<std::unique_ptr<WalkVisitor>()>;

struct WalkOptions {
  // Worker threads; 0 means the default of 2.
  int threads = 0;
  bool skip_hidden = true;
  // Ignore sources; `rules.global` is filled by the walker from `git_env`.
  IgnoreRules rules;
  // Ignore files of the given directories' ancestors count.
  bool parents = true;
  // The environment that locates the global excludes file; taken from the
  // process when the walker is constructed unless set.
  std::optional<GitEnvironment> git_env;
  // Files must match these types; null: every file.
  std::shared_ptr<const FileTypes> types;
};

class Walker {
 public:
  // REQUIRES: `paths` is not empty. Reads the environment (not the file
  // system): cheap enough for the JavaScript thread.
  Walker(std::vector<std::string> paths, WalkOptions options);
  ~Walker();
  Walker(const Walker&) = delete;
  Walker& operator=(const Walker&) = delete;

  // Runs the walk to its end on the worker threads, then returns. Call once.
  void run(const VisitorFactory& make_visitor);

  // Asks a running walk to end soon (from any thread): no further
  // directories are read; entries already being visited finish.
  void request_quit() { quit_.store(true, std::memory_order_relaxed); }
  bool quit_requested() const { return quit_.load(std::memory_order_relaxed); }

 private:
  struct Shared;
  struct Worker;

  std::vector<std::string> paths_;
  WalkOptions options_;
  std::string global_excludes_path_;
  std::atomic<bool> quit_{false};
};

}  // namespace brindle::walk

#endif  // BRINDLE_WALK_WALKER_H_
