#include "napi/file_walk_job.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <unordered_set>

#include "base/utf.h"
#include "core/document.h"
#include "language/builtin_language.h"
#include "language/language.h"
#include "dynamic/dynamic_registry.h"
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

Result<ZoRoot> parse_file_bytes(std::string_view path, const std::string& bytes, const LanguageChoice& choice,
                                const ParseCancel* cancel) {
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
  BRINDLE_TRY(doc, SyntaxDocument::parse(bytes, *lang, cancel));
  return ZoRoot{DocumentPtr(std::move(doc)), lossy_utf8(path)};
}

// ---- SearchCallback

// One queued call: a payload for the search's delivery function, or (with
// a job) the finish of the search.
struct SearchCallback::Item {
  void* payload = nullptr;
  size_t bytes = 0;
  bool finish = false;
  // Carried by the item: at teardown the host may call with items still
  // queued after the finalizer has released the SearchCallback.
  napi_threadsafe_function_call_js deliver = nullptr;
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
                                                   guarded_call_js<dispatch>, &tsfn);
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
  if (env == nullptr) {
    // Teardown: `context` may be gone, and the environment's cleanup hook
    // has released the job; a payload is only freed.
    if (!item->finish) item->deliver(nullptr, nullptr, nullptr, item->payload);
    return;
  }
  auto* self = static_cast<SearchCallback*>(context);
  if (item->finish) {
    if (self->job_ != nullptr) FileWalkJob::finish(env, self->job_);
    return;
  }
  self->taken(item->bytes);
  item->deliver(env, callback, context, item->payload);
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
    auto room = [&] { return stopped_ || in_flight_bytes_ == 0 || in_flight_bytes_ + bytes <= budget; };
    // Each result taken starts the wait afresh; a consumer that takes none
    // for kStallLimit ends the search.
    while (!room()) {
      const uint64_t seen = taken_count_;
      if (!budget_cv_.wait_for(lock, kStallLimit, [&] { return room() || taken_count_ != seen; })) {
        lock.unlock();
        mark_closing();
        return false;
      }
    }
    if (stopped_) return false;
    in_flight_bytes_ += bytes;
  }
  auto item = std::make_unique<Item>();
  item->payload = payload;
  item->bytes = bytes;
  item->deliver = deliver_;
  if (queue_item(item.get())) {
    item.release();  // the dispatch owns it now
    return true;
  }
  taken(bytes);
  return false;
}

bool SearchCallback::queue_finish() {
  auto item = std::make_unique<Item>();
  item->finish = true;
  if (!queue_item(item.get())) return false;
  item.release();
  return true;
}

void SearchCallback::taken(size_t bytes) {
  {
    std::lock_guard<std::mutex> lock(budget_mu_);
    in_flight_bytes_ -= bytes;
    ++taken_count_;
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

// ---- The searches running in this process

// exit() runs the process's exit handlers and then the destructors of the
// module's statics; the walks still running must be stopped before those
// go. The handler asks every running job to stop and waits for their
// threads to end, for a bounded time.
namespace {

std::mutex g_jobs_mu;
std::condition_variable g_jobs_cv;
std::unordered_set<FileWalkJob*> g_jobs;  // guarded by g_jobs_mu
size_t g_running_threads = 0;              // guarded by g_jobs_mu
bool g_exiting = false;                    // guarded by g_jobs_mu

constexpr std::chrono::seconds kExitWait{5};

}  // namespace

void FileWalkJob::stop_all_at_exit() {
  std::unique_lock<std::mutex> lock(g_jobs_mu);
  g_exiting = true;
  for (FileWalkJob* job : g_jobs) job->stop();
  g_jobs_cv.wait_for(lock, kExitWait, [] { return g_running_threads == 0; });
}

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
  {
    std::lock_guard<std::mutex> lock(g_jobs_mu);
    g_jobs.erase(this);
  }
  // The walk's thread has been joined by now (finish, cleanup_hook): its
  // walker threads call into the subclass, which is gone here.
  if (callback_) {
    if (callback_->job_ == this) callback_->job_ = nullptr;
    callback_->release();
  }
}

void FileWalkJob::stop() {
  walker_->request_quit();
  callback_->mark_closing();  // stops parses, frees walkers waiting for the budget
}

void FileWalkJob::run() {
  try {
    walker_->run([this] { return std::make_unique<Visitor>(this); });
  } catch (...) {
    // A walk that could not go on resolves with what it counted.
  }
  // Behind every result; when the function is gone, the environment's
  // teardown releases the job instead.
  callback_->queue_finish();
  std::lock_guard<std::mutex> lock(g_jobs_mu);
  --g_running_threads;
  g_jobs_cv.notify_all();
}

void FileWalkJob::finish(napi_env env, FileWalkJob* raw) {
  std::unique_ptr<FileWalkJob> job(raw);
  try {
    // The finish is the thread's last call: the join is immediate.
    if (job->thread_.joinable()) job->thread_.join();
    if (job->hooked_) napi_remove_env_cleanup_hook(env, cleanup_hook, job.get());
    job->hooked_ = false;
    napi_value count = nullptr;
    if (napi_create_uint32(env, job->counter_.load(), &count) == napi_ok) {
      napi_resolve_deferred(env, job->deferred_, count);
    }
  } catch (...) {
    if (napi_value error = current_exception_to_js(env)) napi_reject_deferred(env, job->deferred_, error);
  }
  // The job, its walker and its use of the thread-safe function go here;
  // the function lives on until its queue is empty.
}

void FileWalkJob::cleanup_hook(void* data) {
  // The environment is going away: the walk stops and its thread is
  // joined here; the promise goes with the environment.
  std::unique_ptr<FileWalkJob> job(static_cast<FileWalkJob*>(data));
  job->hooked_ = false;
  job->stop();
  if (job->thread_.joinable()) job->thread_.join();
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
  BRINDLE_TRY(root, parse_file_bytes(entry.path, bytes, choice_, callback_->parse_cancel()));
  return std::optional<ZoRoot>(std::move(root));
}

Result<napi_value> FileWalkJob::start(napi_env env, std::unique_ptr<FileWalkJob> job) {
  // The exit handler must run before the destructors of every static a
  // walk may use: those made so far, and the ones made here first.
  static std::once_flag once;
  std::call_once(once, [] {
    for (BuiltinLanguage lang : {BuiltinLanguage::Html, BuiltinLanguage::JavaScript, BuiltinLanguage::Tsx,
                                 BuiltinLanguage::Css, BuiltinLanguage::TypeScript}) {
      (void)grammar_for(LanguageId::builtin(lang));
    }
    (void)DynamicLanguageRegistry::instance().snapshot();
    std::atexit(stop_all_at_exit);
  });
  napi_value promise = nullptr;
  BRINDLE_NAPI_CALL(napi_create_promise(env, &job->deferred_, &promise), "Failed to create a promise");
  job->env_ = env;
  {
    std::lock_guard<std::mutex> lock(g_jobs_mu);
    // The process is leaving: the promise stays pending.
    if (g_exiting) return promise;
    g_jobs.insert(job.get());
    ++g_running_threads;
  }
  FileWalkJob* raw = job.get();
  try {
    job->thread_ = std::thread([raw] { raw->run(); });
  } catch (const std::system_error& e) {
    {
      std::lock_guard<std::mutex> lock(g_jobs_mu);
      --g_running_threads;
    }
    // The promise stays pending and unreachable; the error is thrown.
    return binding_error(napi_generic_failure, std::string("Failed to start the walk: ") + e.what());
  }
  // From here the job is released by its finish or by the cleanup hook,
  // whichever comes first; both run on this thread.
  if (napi_add_env_cleanup_hook(env, cleanup_hook, raw) == napi_ok) raw->hooked_ = true;
  raw->callback_->job_ = raw;
  job.release();
  return promise;
}

}  // namespace brindle::napi
