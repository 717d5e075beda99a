#include "napi/file_walk_job.h"

#include <cstring>
#include <mutex>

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

Result<ZoRoot> read_and_parse_file(std::string_view path, const LanguageChoice& choice) {
  BRINDLE_TRY(bytes, walk::read_whole_file(std::string(path)));
  return parse_file_bytes(path, bytes, choice);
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

Result<std::shared_ptr<SearchCallback>> SearchCallback::create(napi_env env, napi_value callback,
                                                               napi_threadsafe_function_call_js call_js) {
  napi_value name = nullptr;
  BRINDLE_NAPI_CALL(napi_create_string_utf8(env, "brindle_threadsafe_function", NAPI_AUTO_LENGTH, &name),
                    "Failed to create the resource name of a threadsafe function");
  auto self = std::make_shared<SearchCallback>();
  // The finalizer holds its own reference: the handle outlives both the
  // host's function and the job, whichever goes first.
  auto* holder = new std::shared_ptr<SearchCallback>(self);
  napi_threadsafe_function tsfn = nullptr;
  napi_status st =
      napi_create_threadsafe_function(env, callback, nullptr, name, 0, 1, holder, finalize, self.get(), call_js, &tsfn);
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
  delete holder;
}

bool SearchCallback::queue(void* data) {
  std::shared_lock<std::shared_mutex> lock(mu_);
  if (aborted_ || tsfn_ == nullptr) return false;
  return napi_call_threadsafe_function(tsfn_, data, napi_tsfn_blocking) == napi_ok;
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
  napi_value count = nullptr;
  if (napi_create_uint32(env, job->counter_.load(), &count) == napi_ok) {
    napi_resolve_deferred(env, job->deferred_, count);
  }
  napi_delete_async_work(env, job->work_);
  // The job, its walker and its use of the thread-safe function go here.
}

void FileWalkJob::cleanup_hook(void* data) {
  // The environment is going away: end the walk soon; the host waits for
  // the task to finish before it tears the environment down.
  auto* job = static_cast<FileWalkJob*>(data);
  job->hooked_ = false;
  job->walker_->request_quit();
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
  if (napi_add_env_cleanup_hook(env, cleanup_hook, job.get()) == napi_ok) job->hooked_ = true;
  napi_status st = napi_queue_async_work(env, job->work_);
  if (st != napi_ok) {
    if (job->hooked_) napi_remove_env_cleanup_hook(env, cleanup_hook, job.get());
    napi_delete_async_work(env, job->work_);
    // The promise stays pending and unreachable; the error is thrown.
    return binding_error(st, "Failed to queue async work");
  }
  job.release();  // owned by the task until it completes
  return promise;
}

}  // namespace brindle::napi
