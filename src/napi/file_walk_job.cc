#include "napi/file_walk_job.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "base/utf.h"
#include "core/document.h"
#include "language/builtin_language.h"
#include "napi/convert.h"
#include "napi/errors.h"
#include "walk/read_file.h"

namespace brindle::napi {
namespace {

std::string lossy_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  size_t pos = 0;
  while (pos < bytes.size()) append_utf8(decode_utf8(bytes, &pos), out);
  return out;
}

}  // namespace

std::vector<std::string> builtin_file_globs(BuiltinLanguage lang) {
  std::vector<std::string> globs;
  for (std::string_view ext : builtin_language_info(lang).extensions) globs.push_back("*." + std::string(ext));
  return globs;
}

Result<std::shared_ptr<const walk::FileTypes>> builtin_file_types(BuiltinLanguage lang) {
  walk::FileTypesBuilder builder;
  BRINDLE_TRY_STATUS(language_file_types(builder, display_name(lang), builtin_file_globs(lang), {}));
  return builder.build();
}

Result<std::vector<std::string>> dynamic_default_globs(const std::string& name,
                                                       const std::vector<std::string>& extensions) {
  walk::FileTypesBuilder builder;
  std::vector<std::string> globs;
  for (const std::string& ext : extensions) {
    globs.push_back("*." + ext);
    BRINDLE_TRY_STATUS(builder.add(name, globs.back()));
  }
  // Without extensions the name has no type, and building it fails.
  builder.select(name);
  BRINDLE_TRY(types, builder.build());
  (void)types;
  return globs;
}

Result<std::shared_ptr<const walk::FileTypes>> dynamic_file_types(const std::string& name,
                                                                  const std::vector<std::string>& extensions) {
  BRINDLE_TRY(globs, dynamic_default_globs(name, extensions));
  walk::FileTypesBuilder builder;
  BRINDLE_TRY_STATUS(language_file_types(builder, name, globs, {}));
  return builder.build();
}

Status language_file_types(walk::FileTypesBuilder& builder, std::string_view name,
                           const std::vector<std::string>& defaults, const std::vector<std::string>& custom) {
  for (const std::string& glob : defaults) BRINDLE_TRY_STATUS(builder.add(name, glob));
  for (const std::string& glob : custom) BRINDLE_TRY_STATUS(builder.add(name, glob));
  builder.select(name);
  return Ok{};
}

Result<ZoRoot> parse_file_bytes(std::string_view path, const std::string& bytes, const LanguageChoice& choice) {
  if (!is_valid_utf8(bytes)) return Error("stream did not contain valid UTF-8");
  std::optional<LanguageId> lang = choice.fixed;
  if (!lang) {
    for (const auto& [id, types] : choice.by_name) {
      if (types->matches_path(path)) {
        lang = id;
        break;
      }
    }
  }
  if (!lang) return Error("file not recognized");
  BRINDLE_TRY(doc, SyntaxDocument::parse(bytes, *lang));
  return ZoRoot{DocumentPtr(std::move(doc)), lossy_utf8(path)};
}

// ---- SearchCallback

// One queued call: a payload for the search's delivery function, or (with
// a deferred) the settlement of the promise.
struct SearchCallback::Item {
  void* payload = nullptr;
  size_t bytes = 0;
  napi_deferred deferred = nullptr;
  uint32_t count = 0;
};

Result<std::shared_ptr<SearchCallback>> SearchCallback::create(napi_env env, napi_value callback,
                                                               napi_threadsafe_function_call_js deliver) {
  napi_value name = nullptr;
  BRINDLE_NAPI_CALL(napi_create_string_utf8(env, "brindle_threadsafe_function", NAPI_AUTO_LENGTH, &name),
                    "Failed to create the resource name of a threadsafe function");
  auto self = std::make_shared<SearchCallback>();
  self->deliver_ = deliver;
  // The finalizer holds its own reference: the handle outlives both the
  // host's function and the job, whichever goes first.
  auto* holder = new std::shared_ptr<SearchCallback>(self);
  napi_threadsafe_function tsfn = nullptr;
  napi_status st = napi_create_threadsafe_function(env, callback, nullptr, name, 0, 1, holder, finalize, self.get(),
                                                   dispatch, &tsfn);
  if (st != napi_ok) {
    delete holder;
    return binding_error(st, "Failed to create threadsafe function");
  }
  self->tsfn_ = tsfn;
  return self;
}

void SearchCallback::finalize(napi_env, void* data, void*) {
  auto* holder = static_cast<std::shared_ptr<SearchCallback>*>(data);
  {
    std::unique_lock<std::shared_mutex> lock((*holder)->mu_);
    (*holder)->aborted_ = true;
    (*holder)->tsfn_ = nullptr;
  }
  // Nobody will take what is queued now: waiting walkers must go on.
  (*holder)->mark_closing();
  delete holder;
}

void SearchCallback::dispatch(napi_env env, napi_value callback, void* context, void* data) {
  std::unique_ptr<Item> item(static_cast<Item*>(data));
  auto* self = static_cast<SearchCallback*>(context);
  if (item->deferred != nullptr) {
    // At teardown (env null) the promise is gone with the environment.
    napi_value count = nullptr;
    if (env != nullptr && napi_create_uint32(env, item->count, &count) == napi_ok) {
      napi_resolve_deferred(env, item->deferred, count);
    }
    return;
  }
  self->taken(item->bytes);
  self->deliver_(env, callback, context, item->payload);
}

bool SearchCallback::queue_item(Item* item) {
  std::shared_lock<std::shared_mutex> lock(mu_);
  if (aborted_ || tsfn_ == nullptr) return false;
  return napi_call_threadsafe_function(tsfn_, item, napi_tsfn_blocking) == napi_ok;
}

bool SearchCallback::queue(void* payload, size_t bytes) {
  {
    std::unique_lock<std::mutex> lock(budget_mu_);
    if (bytes > largest_) largest_ = bytes;
    const size_t budget = std::max(kMinBudgetBytes, kBudgetFactor * largest_);
    budget_cv_.wait(lock, [&] { return stopped_ || in_flight_bytes_ == 0 || in_flight_bytes_ + bytes <= budget; });
    if (stopped_) return false;
    in_flight_bytes_ += bytes;
  }
  auto item = std::make_unique<Item>();
  item->payload = payload;
  item->bytes = bytes;
  if (queue_item(item.get())) {
    item.release();  // the dispatch owns it now
    return true;
  }
  taken(bytes);
  return false;
}

bool SearchCallback::queue_settlement(napi_deferred deferred, uint32_t count) {
  if (closing()) return false;
  auto item = std::make_unique<Item>();
  item->deferred = deferred;
  item->count = count;
  if (!queue_item(item.get())) return false;
  item.release();
  return true;
}

void SearchCallback::taken(size_t bytes) {
  {
    std::lock_guard<std::mutex> lock(budget_mu_);
    in_flight_bytes_ -= bytes;
  }
  budget_cv_.notify_all();
}

void SearchCallback::mark_closing() {
  closing_.store(true, std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> lock(budget_mu_);
    stopped_ = true;
  }
  budget_cv_.notify_all();
}

void SearchCallback::release() {
  if (released_) return;
  released_ = true;
  // Finalization also runs on this thread, so the flag cannot change under us.
  std::shared_lock<std::shared_mutex> lock(mu_);
  if (!aborted_ && tsfn_ != nullptr) napi_release_threadsafe_function(tsfn_, napi_tsfn_release);
}

namespace {

// Whether JavaScript can still run in `env`: false once the environment is
// being torn down (a terminated worker, for example), where every call that
// would enter JavaScript fails without an exception to show for it.
bool can_run_js(napi_env env) {
  napi_value result = nullptr;
  return napi_coerce_to_bool(env, undefined_value(env), &result) == napi_ok;
}

}  // namespace

void call_search_callback(napi_env env, napi_value callback, Result<napi_value> value, SearchCallback* owner) {
  if (env == nullptr || callback == nullptr) return;
  napi_value argv[2] = {nullptr, nullptr};
  size_t argc = 0;
  if (value.ok()) {
    argv[0] = null_value(env);
    argv[1] = *value;
    argc = 2;
  } else {
    // A pending exception (from making the value) is what we report.
    bool pending = false;
    napi_is_exception_pending(env, &pending);
    if (pending) {
      napi_get_and_clear_last_exception(env, &argv[0]);
    } else {
      argv[0] = make_js_error(env, value.error());
    }
    argc = 1;
  }
  napi_value ignored = nullptr;
  napi_status st = napi_call_function(env, undefined_value(env), callback, argc, argv, &ignored);
  if (st == napi_ok) return;
  bool pending = false;
  napi_is_exception_pending(env, &pending);
  if (pending) {
    napi_value exception = nullptr;
    if (napi_get_and_clear_last_exception(env, &exception) == napi_ok && exception != nullptr) {
      napi_fatal_exception(env, exception);
    }
    return;
  }
  // No exception, yet the call failed: the environment is going away, and
  // the rest of the walk would be delivered to nobody.
  if (owner != nullptr && !can_run_js(env)) owner->mark_closing();
}

// ---- Leaving the process

// process.exit() joins the host's worker pool without running cleanup
// hooks, so a walker waiting for a JavaScript thread that will never take
// another result would hold the exit forever. Each environment that starts
// a search gets one 'exit' listener that stops the searches running there.
namespace {

std::mutex g_running_mu;
std::unordered_multimap<napi_env, SearchCallback*> g_running;  // guarded by g_running_mu
std::unordered_set<napi_env> g_listening;                      // guarded by g_running_mu

napi_value on_process_exit(napi_env env, napi_callback_info) {
  std::lock_guard<std::mutex> lock(g_running_mu);
  auto [begin, end] = g_running.equal_range(env);
  for (auto it = begin; it != end; ++it) it->second->mark_closing();
  return nullptr;
}

void forget_env(void* data) {
  std::lock_guard<std::mutex> lock(g_running_mu);
  g_listening.erase(static_cast<napi_env>(data));
}

// Adds the listener once per environment; a failure only loses the early
// stop at exit.
void listen_for_exit(napi_env env) {
  {
    std::lock_guard<std::mutex> lock(g_running_mu);
    if (g_listening.count(env) != 0) return;
  }
  napi_value global = nullptr, process = nullptr, on = nullptr, event = nullptr, listener = nullptr, ignored = nullptr;
  if (napi_get_global(env, &global) != napi_ok ||
      napi_get_named_property(env, global, "process", &process) != napi_ok || type_of(env, process) != napi_object ||
      napi_get_named_property(env, process, "on", &on) != napi_ok || type_of(env, on) != napi_function ||
      napi_create_string_utf8(env, "exit", NAPI_AUTO_LENGTH, &event) != napi_ok ||
      napi_create_function(env, "brindleStopSearches", NAPI_AUTO_LENGTH, on_process_exit, nullptr, &listener) !=
          napi_ok) {
    return;
  }
  napi_value argv[2] = {event, listener};
  if (napi_call_function(env, process, on, 2, argv, &ignored) != napi_ok) {
    bool pending = false;
    napi_value exception = nullptr;
    if (napi_is_exception_pending(env, &pending) == napi_ok && pending)
      napi_get_and_clear_last_exception(env, &exception);
    return;
  }
  std::lock_guard<std::mutex> lock(g_running_mu);
  g_listening.insert(env);
  napi_add_env_cleanup_hook(env, forget_env, env);
}

void add_running(napi_env env, SearchCallback* callback) {
  std::lock_guard<std::mutex> lock(g_running_mu);
  g_running.emplace(env, callback);
}

void remove_running(napi_env env, SearchCallback* callback) {
  std::lock_guard<std::mutex> lock(g_running_mu);
  auto [begin, end] = g_running.equal_range(env);
  for (auto it = begin; it != end; ++it) {
    if (it->second == callback) {
      g_running.erase(it);
      return;
    }
  }
}

}  // namespace

// ---- FileWalkJob

class FileWalkJob::Visitor : public walk::WalkVisitor {
 public:
  explicit Visitor(FileWalkJob* job) : job_(job) {}
  walk::WalkAction visit(const walk::WalkEntry& entry) override {
    if (job_->callback_->closing()) return walk::WalkAction::kQuit;
    Result<bool> delivered = Error("");
    try {
      delivered = job_->visit_file(entry);
    } catch (...) {
      // Out of memory in one file must not take the host down.
      return walk::WalkAction::kSkip;
    }
    if (!delivered.ok()) return walk::WalkAction::kSkip;
    if (*delivered) job_->counter_.fetch_add(1, std::memory_order_relaxed);
    return walk::WalkAction::kContinue;
  }

 private:
  FileWalkJob* job_;
};

FileWalkJob::FileWalkJob(std::unique_ptr<walk::Walker> walker, std::shared_ptr<SearchCallback> callback,
                         LanguageChoice choice)
    : walker_(std::move(walker)), callback_(std::move(callback)), choice_(std::move(choice)) {}

FileWalkJob::~FileWalkJob() {
  if (callback_) callback_->release();
}

void FileWalkJob::execute(napi_env, void* data) {
  auto* job = static_cast<FileWalkJob*>(data);
  try {
    job->walker_->run([job] { return std::make_unique<Visitor>(job); });
  } catch (...) {
    // A walk that could not go on resolves with what it counted.
  }
}

void FileWalkJob::complete(napi_env env, napi_status, void* data) {
  std::unique_ptr<FileWalkJob> job(static_cast<FileWalkJob*>(data));
  if (job->hooked_) napi_remove_env_cleanup_hook(env, cleanup_hook, job.get());
  remove_running(env, job->callback_.get());
  // Every result is queued by now (the walker threads have ended); the
  // promise settles behind them, so that when `await` returns every
  // callback has run.
  const uint32_t counted = job->counter_.load();
  if (!job->callback_->queue_settlement(job->deferred_, counted)) {
    napi_value count = nullptr;
    if (napi_create_uint32(env, counted, &count) == napi_ok) napi_resolve_deferred(env, job->deferred_, count);
  }
  napi_delete_async_work(env, job->work_);
  // The job, its walker and its use of the thread-safe function go here;
  // the function lives on until its queue is empty.
}

void FileWalkJob::cleanup_hook(void* data) {
  // The environment is going away: end the walk soon; the host waits for
  // the task to finish before it tears the environment down.
  auto* job = static_cast<FileWalkJob*>(data);
  job->hooked_ = false;
  remove_running(job->env_, job->callback_.get());
  job->walker_->request_quit();
  job->callback_->mark_closing();  // frees walkers waiting for the budget
}

Result<std::optional<ZoRoot>> FileWalkJob::parse_entry(const walk::WalkEntry& entry,
                                                       const FileCondition* condition) const {
  switch (entry.kind) {
    case walk::EntryKind::kError:
      return *entry.error;
    case walk::EntryKind::kStdin:
      return Error("could not use stdin as file");
    case walk::EntryKind::kFile:
      break;
    default:
      return std::optional<ZoRoot>();
  }
  BRINDLE_TRY(bytes, walk::read_whole_file(std::string(entry.path)));
  if (condition != nullptr && !condition->may_match(bytes)) return std::optional<ZoRoot>();
  BRINDLE_TRY(root, parse_file_bytes(entry.path, bytes, choice_));
  return std::optional<ZoRoot>(std::move(root));
}

Result<napi_value> FileWalkJob::start(napi_env env, std::unique_ptr<FileWalkJob> job, const char* resource_name) {
  napi_value promise = nullptr;
  BRINDLE_NAPI_CALL(napi_create_promise(env, &job->deferred_, &promise), "Failed to create a promise");
  napi_value name = nullptr;
  BRINDLE_NAPI_CALL(napi_create_string_utf8(env, resource_name, NAPI_AUTO_LENGTH, &name),
                    "Failed to create async work");
  BRINDLE_NAPI_CALL(napi_create_async_work(env, nullptr, name, execute, complete, job.get(), &job->work_),
                    "Failed to create async work");
  job->env_ = env;
  listen_for_exit(env);
  if (napi_add_env_cleanup_hook(env, cleanup_hook, job.get()) == napi_ok) job->hooked_ = true;
  add_running(env, job->callback_.get());
  napi_status st = napi_queue_async_work(env, job->work_);
  if (st != napi_ok) {
    remove_running(env, job->callback_.get());
    if (job->hooked_) napi_remove_env_cleanup_hook(env, cleanup_hook, job.get());
    napi_delete_async_work(env, job->work_);
    // The promise stays pending and unreachable; the error is thrown.
    return binding_error(st, "Failed to queue async work");
  }
  job.release();  // owned by the task until it completes
  return promise;
}

}  // namespace brindle::napi
