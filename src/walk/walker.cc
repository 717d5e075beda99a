#include "walk/walker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "walk/big_stack_thread.h"

namespace brindle::walk {

namespace {

// A directory waiting to be read, or a given path waiting to be looked at.
struct Work {
  std::string path;                        // as the entries will show it
  std::string abs;                         // absolute, no trailing '/' ("" for "/")
  std::shared_ptr<const IgnoreDir> chain;  // rules of the enclosing directories
  int depth = 0;
  bool given = false;
  // A non-directory handed to an idle worker: visit it, nothing to read.
  bool visit_only = false;
  // Read only when visit_only is set; other items find out their kind themselves.
  EntryKind kind = EntryKind::kFile;
};

Error os_error(std::string_view path, int err) { return Error(std::string(path) + ": " + std::strerror(err), err); }

}  // namespace

struct Walker::Shared {
  const WalkOptions* options = nullptr;
  IgnoreRules rules;
  std::atomic<bool>* quit = nullptr;

  // Guards stack and active. The quit flag and idle are atomics and are also read without it.
  std::mutex mu;
  std::condition_variable cv;
  std::vector<Work> stack;   // LIFO
  int active = 0;            // workers busy with an item
  std::atomic<int> idle{0};  // workers waiting for an item (read without the lock)

  // Takes the next item; false when the walk has ended.
  bool pop(Work& out) {
    std::unique_lock<std::mutex> lock(mu);
    while (true) {
      // The worker whose visitor quit comes back here after its item, and its notify_all wakes the
      // sleepers so that they see the flag too.
      if (quit->load(std::memory_order_relaxed)) {
        stack.clear();
        cv.notify_all();
        return false;
      }
      if (!stack.empty()) {
        out = std::move(stack.back());
        stack.pop_back();
        ++active;
        return true;
      }
      // Only a busy worker can add items, so an empty stack with none busy means nothing more will
      // come.
      if (active == 0) {
        cv.notify_all();
        return false;
      }
      idle.fetch_add(1, std::memory_order_relaxed);
      cv.wait(lock);
      idle.fetch_sub(1, std::memory_order_relaxed);
    }
  }

  // Hands one item to a waiting worker at once.
  void share(Work w) {
    {
      // active needs no change here: the caller is itself still busy, so no other worker can take
      // the walk for finished meanwhile.
      std::lock_guard<std::mutex> lock(mu);
      stack.push_back(std::move(w));
    }
    cv.notify_one();
  }

  void finish_item(std::vector<Work>& found) {
    // The count drops and the new items appear under one lock. Otherwise another worker could see
    // an empty stack with nobody busy and leave too early.
    std::lock_guard<std::mutex> lock(mu);
    --active;
    const size_t n = found.size();
    for (Work& w : found) stack.push_back(std::move(w));
    found.clear();
    // Everyone is woken for several items or for the end of the walk. A single item needs one
    // sleeper at most.
    if (n > 1 || (active == 0 && stack.empty())) {
      cv.notify_all();
    } else if (n == 1) {
      cv.notify_one();
    }
  }
};

struct Walker::Worker {
  Shared& shared;
  WalkVisitor& visitor;

  // Reused for every entry: no allocation once they have grown.
  std::string path_buf;
  std::string abs_buf;
  struct Listed {
    // An offset into names rather than a pointer, because names may move as it grows.
    size_t offset;
    size_t length;
    unsigned char type;
  };
  std::vector<Listed> listing;
  std::string names;
  std::vector<Work> found;

  bool quit() const { return shared.quit->load(std::memory_order_relaxed); }

  // Other workers notice the flag between two entries of a listing or at their next pop.
  void note(WalkAction action) {
    if (action == WalkAction::kQuit) shared.quit->store(true, std::memory_order_relaxed);
  }

  WalkAction visit(EntryKind kind, std::string_view path, int depth, const Error* error = nullptr) {
    WalkEntry entry;
    entry.kind = kind;
    entry.path = path;
    entry.depth = depth;
    // Points to a local of the caller when set, so it is valid only during the visit.
    entry.error = error;
    WalkAction action = visitor.visit(entry);
    note(action);
    return action;
  }

  void process(Work& w) {
    if (w.visit_only) {
      visit(w.kind, w.path, w.depth);
    } else if (w.given) {
      process_given(w);
    } else {
      read_dir(w.path, w.abs, w.chain, w.depth);
    }
  }

  void process_given(Work& w) {
    if (w.path == "-") {
      visit(EntryKind::kStdin, w.path, 0);
      return;
    }
    if (w.path.find('\0') != std::string::npos) {
      // The system would read the path only up to the NUL, which names
      // another file (or the same directory again for every entry below).
      Error e = os_error(w.path, EINVAL);
      visit(EntryKind::kError, w.path, 0, &e);
      return;
    }
    struct stat st {};
    if (::stat(w.path.c_str(), &st) != 0) {
      Error e = os_error(w.path, errno);
      visit(EntryKind::kError, w.path, 0, &e);
      return;
    }
    if (!S_ISDIR(st.st_mode)) {
      visit(S_ISREG(st.st_mode) ? EntryKind::kFile : EntryKind::kOther, w.path, 0);
      return;
    }
    if (visit(EntryKind::kDir, w.path, 0) != WalkAction::kContinue) return;
    char resolved[PATH_MAX];
    if (::realpath(w.path.c_str(), resolved) == nullptr) {
      Error e = os_error(w.path, errno);
      visit(EntryKind::kError, w.path, 0, &e);
      return;
    }
    std::string abs = resolved;
    if (abs == "/") abs.clear();
    std::shared_ptr<const IgnoreDir> chain;
    if (shared.options->parents) chain = ignore_chain_for_parents(abs, shared.rules);
    read_dir(w.path, abs, chain, 0);
  }

  void read_dir(const std::string& path, const std::string& abs, const std::shared_ptr<const IgnoreDir>& chain,
                int depth) {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
      Error e = os_error(path, errno);
      visit(EntryKind::kError, path, depth, &e);
      return;
    }
    const bool skip_hidden = shared.options->skip_hidden;
    // The whole listing is read before any entry is judged, because a ".gitignore" may come after
    // names it applies to.
    listing.clear();
    names.clear();
    DirMarkers markers;
    errno = 0;
    while (struct dirent* de = ::readdir(dir)) {
      const char* name = de->d_name;
      if (name[0] == '.') {
        if (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')) continue;
        if (std::strcmp(name, ".git") == 0)
          markers.has_git = true;
        else if (std::strcmp(name, ".gitignore") == 0)
          markers.has_git_ignore = true;
        else if (std::strcmp(name, ".ignore") == 0)
          markers.has_dot_ignore = true;
        // Comes after the markers are set, so hidden ignore files still take effect when hidden
        // entries are skipped.
        if (skip_hidden) continue;
      }
      const size_t len = std::strlen(name);
      listing.push_back({names.size(), len, de->d_type});
      names.append(name, len);
    }
    const int dfd = ::dirfd(dir);
    std::shared_ptr<const IgnoreDir> node = ignore_dir_for(chain, abs, markers, shared.rules);
    const FileTypes* types = shared.options->types.get();
    const bool slash = !path.empty() && path.back() == '/';

    for (const Listed& item : listing) {
      if (quit()) break;
      std::string_view name(names.data() + item.offset, item.length);
      unsigned char type = item.type;
      // Some file systems don't report a type. The lookup doesn't follow links, so a link stays a
      // link here as well.
      if (type == DT_UNKNOWN) {
        struct stat st {};
        if (::fstatat(dfd, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
          type = S_ISDIR(st.st_mode)   ? DT_DIR
                 : S_ISREG(st.st_mode) ? DT_REG
                 : S_ISLNK(st.st_mode) ? DT_LNK
                                       : DT_UNKNOWN;
        }
      }
      const bool is_dir = type == DT_DIR;
      // Directories are exempt from the type filter, since files of a wanted type may lie below
      // them.
      if (!is_dir && types != nullptr && !types->matches_name(name)) continue;
      abs_buf.assign(abs).append(1, '/').append(name);
      if (node && is_ignored(node.get(), abs_buf, is_dir, shared.rules)) continue;
      path_buf.assign(path);
      // A given path such as "dir/" already ends in a slash and must not yield "dir//x".
      if (!slash) path_buf.push_back('/');
      path_buf.append(name);
      const EntryKind kind = is_dir           ? EntryKind::kDir
                             : type == DT_REG ? EntryKind::kFile
                             : type == DT_LNK ? EntryKind::kSymlink
                                              : EntryKind::kOther;
      // idle is only a hint. A stale value changes which worker visits the file, not whether it is
      // visited.
      if (!is_dir && shared.idle.load(std::memory_order_relaxed) > 0) {
        // Another worker has nothing to do: let it visit this file, so that
        // one directory of large files does not keep a single worker busy.
        Work w;
        // A copy, because path_buf is overwritten by the next entry. The item needs no ignore
        // chain, as the filters above have already passed it.
        w.path = path_buf;
        w.depth = depth + 1;
        w.visit_only = true;
        w.kind = kind;
        shared.share(std::move(w));
        continue;
      }
      WalkAction action = visit(kind, path_buf, depth + 1);
      if (is_dir && action == WalkAction::kContinue) {
        // Kept back until the listing is done, when finish_item pushes them all. node becomes the
        // chain that the subdirectory starts from.
        found.push_back(Work{path_buf, abs_buf, node, depth + 1, false});
      }
    }
    ::closedir(dir);
  }
};

Walker::Walker(std::vector<std::string> paths, WalkOptions options)
    : paths_(std::move(paths)), options_(std::move(options)) {
  if (options_.rules.git_global) {
    GitEnvironment env = options_.git_env ? *options_.git_env : GitEnvironment::from_process();
    global_excludes_path_ = global_excludes_path(env);
  }
}

Walker::~Walker() = default;

void Walker::run(const VisitorFactory& make_visitor) {
  Shared shared;
  shared.options = &options_;
  shared.rules = options_.rules;
  shared.quit = &quit_;
  if (options_.rules.git_global && !global_excludes_path_.empty()) {
    shared.rules.global = IgnoreFile::read(global_excludes_path_);
  }
  // Reversed, so that the first given path is taken first.
  for (auto it = paths_.rbegin(); it != paths_.rend(); ++it) {
    shared.stack.push_back(Work{*it, std::string(), nullptr, 0, true});
  }
  const int threads = options_.threads > 0 ? options_.threads : 2;
  std::vector<std::unique_ptr<WalkVisitor>> visitors;
  visitors.reserve(threads);
  for (int i = 0; i < threads; ++i) visitors.push_back(make_visitor());
  std::vector<BigStackThread> pool(static_cast<size_t>(threads));
  auto work = [&shared](WalkVisitor* visitor) {
    Worker worker{shared, *visitor};
    Work w;
    while (shared.pop(w)) {
      try {
        worker.process(w);
      } catch (...) {
        // Out of memory on one item drops that item only; an exception
        // leaving a thread would end the process.
        worker.found.clear();
      }
      shared.finish_item(worker.found);
    }
  };
  int started = 0;
  for (int i = 0; i < threads; ++i) {
    WalkVisitor* visitor = visitors[i].get();
    if (!pool[static_cast<size_t>(i)].start([&work, visitor] { work(visitor); })) break;  // out of threads
    ++started;
  }
  // Without any thread the caller walks alone rather than not at all.
  if (started == 0) work(visitors[0].get());
  for (BigStackThread& t : pool) t.join();
}

}  // namespace brindle::walk
