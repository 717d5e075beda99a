// The machinery shared by the file searches (parseFiles, findInFiles): the
// languages' file types, reading and parsing one walked file, the
// thread-safe delivery of per-file results to a JavaScript callback, and
// the background job that runs a walk on a thread of its own and resolves
// a promise with the number of files that produced a result.
//
// Threads: everything is built on the JavaScript thread; `visit_file` runs
// on the walker threads; delivery and settling run on the JavaScript thread
// again. Results and, last, the settlement of the promise with the count
// travel through the search's thread-safe function, in that order.
#ifndef BRINDLE_NAPI_FILE_WALK_JOB_H_
#define BRINDLE_NAPI_FILE_WALK_JOB_H_

#include <node_api.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/error.h"
#include "config/file_condition.h"
#include "core/document.h"
#include "language/grammar.h"
#include "language/language_id.h"
#include "napi/zo_objects.h"
#include "walk/file_types.h"
#include "walk/walker.h"

namespace brindle::napi {

// How a walked file finds its language: one fixed language whatever the
// name (findInFiles), or the first pair whose file type matches the file
// name (parseFiles).
struct LanguageChoice {
  std::optional<LanguageId> fixed;
  std::vector<std::pair<LanguageId, std::shared_ptr<const walk::FileTypes>>> by_name;
  // The grammars of the dynamic languages above, held for the whole walk so
  // that a registration meanwhile cannot close a library under a parse.
  std::vector<GrammarPtr> grammars;
};

// "*." + extension for each extension of a built-in language, in table order.
std::vector<std::string> builtin_file_globs(BuiltinLanguage lang);

// The walker's file type of a built-in language (its extension globs only).
Result<std::shared_ptr<const walk::FileTypes>> builtin_file_types(BuiltinLanguage lang);

// The default globs of a registered dynamic language ("*." + each of its
// extensions), checked as a file type of its own: errors "file pattern must
// compile" (a name that is not letters and digits, or "all"), "file type
// must be valid" (no extensions) and "error parsing glob ...".
Result<std::vector<std::string>> dynamic_default_globs(const std::string& name,
                                                       const std::vector<std::string>& extensions);
Result<std::shared_ptr<const walk::FileTypes>> dynamic_file_types(const std::string& name,
                                                                  const std::vector<std::string>& extensions);

// Adds a language's default globs and then its custom globs under its name
// and selects it. Error: "file pattern must compile" for a bad name.
Status language_file_types(walk::FileTypesBuilder& builder, std::string_view name,
                           const std::vector<std::string>& defaults, const std::vector<std::string>& custom);

// Checks that `bytes`, read whole from the file at `path`, are UTF-8, picks
// the file's language and parses it. The root's file name is `path`, bytes
// that are not UTF-8 replaced by U+FFFD. Errors: "stream did not contain
// valid UTF-8", "file not recognized", the parser's.
// A set `cancel` stops the parse (a TreeUnavailable error).
Result<ZoRoot> parse_file_bytes(std::string_view path, const std::string& bytes, const LanguageChoice& choice,
                                const ParseCancel* cancel = nullptr);

class FileWalkJob;

// The thread-safe function of one search, with the aborted flag that keeps
// walker threads away from it once the host has finalized it, and the
// bound on the bytes in flight: results queued by walker threads and not
// yet taken by the JavaScript thread.
//
// Every call goes through one dispatch that takes the item's bytes off the
// count and then hands the payload to the search's own delivery function,
// or finishes the search's job. The finish is queued behind the
// deliveries, so the promise settles after the last callback has run.
class SearchCallback {
 public:
  // Queued bytes above which a walker waits: this many times the largest
  // result queued so far, and never less than kMinBudgetBytes. An item is
  // always let through when nothing is in flight, so no size can stall.
  static constexpr size_t kBudgetFactor = 3;
  static constexpr size_t kMinBudgetBytes = size_t{64} << 20;
  // A walker that has waited this long for the JavaScript thread to take
  // any result stops the search: a consumer that slow is no consumer.
  static constexpr std::chrono::seconds kStallLimit{60};

  // Creates the thread-safe function on `callback` (unbounded queue, one
  // initial thread, no async resource); `deliver` is called on the
  // JavaScript thread with each payload queued (env null at teardown: it
  // frees the payload only). Errors carry the host's status; a callback
  // that is not a function is refused here.
  static Result<std::shared_ptr<SearchCallback>> create(napi_env env, napi_value callback,
                                                        napi_threadsafe_function_call_js deliver);

  // Walker threads: waits while more than the budget is in flight, then
  // queues `payload` of about `bytes` (blocking mode, which never waits
  // with the unbounded queue). False when the function is gone, the search
  // is closing or the host refused the call; the caller still owns
  // `payload` then.
  bool queue(void* payload, size_t bytes);

  // The walk's thread, last: queues the finish of the job behind every
  // payload queued so far. False when the function is gone; the job is
  // then released by the environment's teardown.
  bool queue_finish();

  // JavaScript thread: gives up this search's use of the function (once;
  // nothing when the host has finalized it already).
  void release();

  // Set when a delivery found that JavaScript can no longer run in the
  // environment, the environment or the process is going away, or the
  // consumer stalled: the walk then ends early, parses under way stop, and
  // walkers waiting for the budget go on (to quit). Any thread.
  void mark_closing();
  bool closing() const { return closing_.load(std::memory_order_relaxed); }
  // The flag parses of this search watch.
  const ParseCancel* parse_cancel() const { return &closing_; }

 private:
  struct Item;
  static void finalize(napi_env env, void* data, void* hint);
  // Under the module's guard: an escaping exception reaches the callback.
  static void dispatch(napi_env env, napi_value callback, void* context, void* data);
  bool queue_item(Item* item);
  void taken(size_t bytes);

  std::shared_mutex mu_;
  napi_threadsafe_function tsfn_ = nullptr;  // guarded by mu_
  bool aborted_ = false;                     // set by the finalizer, guarded by mu_
  bool released_ = false;                    // JavaScript thread only
  ParseCancel closing_{false};
  napi_threadsafe_function_call_js deliver_ = nullptr;
  friend class FileWalkJob;
  FileWalkJob* job_ = nullptr;  // the job to finish; JavaScript thread only

  // The budget: guarded by budget_mu_; waiters wake on every delivery and
  // when the search stops.
  mutable std::mutex budget_mu_;
  std::condition_variable budget_cv_;
  size_t in_flight_bytes_ = 0;
  size_t largest_ = 0;
  uint64_t taken_count_ = 0;  // results taken so far: a waiter's sign of progress
  bool stopped_ = false;
};

// Releases the thread-safe function of a search being set up, unless the
// job took it over (moved `callback` out).
struct CallbackGuard {
  std::shared_ptr<SearchCallback> callback;
  ~CallbackGuard() {
    if (callback) callback->release();
  }
};

// Calls `callback(null, value)` or `callback(error)` with `this` undefined;
// an exception the callback throws goes to the host as an uncaught
// exception (napi_fatal_exception). When the call fails because the
// environment is being torn down, marks `owner` closing. Shared by the
// delivery functions of the searches; the thread-safe function's context
// is its SearchCallback.
void call_search_callback(napi_env env, napi_value callback, Result<napi_value> value, SearchCallback* owner);

// One search call: the walker, the delivery, the language choice and the
// result counter. Subclasses give the per-file step and own the payload.
//
// The walk runs on a thread of its own, not on the host's worker pool: the
// host joins its pool when the process exits, and runs an environment's
// cleanup hooks only after the pool work of that environment is done, so
// a walk there would hold up both. Its own thread is stopped instead by
// the environment's cleanup hook (a worker ending), by a handler run when
// the process exits, and by the end of the thread-safe function.
class FileWalkJob {
 public:
  FileWalkJob(std::unique_ptr<walk::Walker> walker, std::shared_ptr<SearchCallback> callback, LanguageChoice choice);
  virtual ~FileWalkJob();
  FileWalkJob(const FileWalkJob&) = delete;
  FileWalkJob& operator=(const FileWalkJob&) = delete;

  // The per-file step (walker threads): an error (dropped, the entry is
  // skipped), false (nothing delivered) or true (counted).
  virtual Result<bool> visit_file(const walk::WalkEntry& entry) = 0;

  // Starts the walk and returns its promise; the job lives until the
  // finish queued behind its results has run on the JavaScript thread
  // (then the promise is settled), or until the environment goes away. On
  // failure the job is released at once.
  static Result<napi_value> start(napi_env env, std::unique_ptr<FileWalkJob> job);

  // JavaScript thread, from the finish queued by the walk's thread:
  // settles the promise with the count and releases the job.
  static void finish(napi_env env, FileWalkJob* job);

 protected:
  // The parsed file of a file entry; nullopt for entries that are no file;
  // an error for a walk error, standard input, or a file that does not read
  // or parse. With a condition, a file whose bytes fail it is not parsed
  // and gives nullopt as well.
  Result<std::optional<ZoRoot>> parse_entry(const walk::WalkEntry& entry,
                                            const FileCondition* condition = nullptr) const;

  const LanguageChoice& choice() const { return choice_; }
  SearchCallback& callback() { return *callback_; }

 private:
  class Visitor;
  void run();
  // Asks the walk and its parses to end soon; any thread.
  void stop();
  static void cleanup_hook(void* data);
  static void stop_all_at_exit();

  std::unique_ptr<walk::Walker> walker_;
  std::shared_ptr<SearchCallback> callback_;
  LanguageChoice choice_;
  std::atomic<uint32_t> counter_{0};
  std::thread thread_;
  napi_deferred deferred_ = nullptr;
  napi_env env_ = nullptr;
  bool hooked_ = false;
};

}  // namespace brindle::napi

#endif  // BRINDLE_NAPI_FILE_WALK_JOB_H_
