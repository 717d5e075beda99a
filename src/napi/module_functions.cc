// parse, parseAsync, kind and pattern, at module level and in the
// per-language namespaces (whose functions carry their BuiltinLanguage as
// callback data), and the Lang enum.
#include <memory>
#include <string>

#include "core/document.h"
#include "language/language.h"
#include "napi/convert.h"
#include "napi/entry_points.h"
#include "napi/errors.h"
#include "napi/napi_config.h"
#include "napi/zo_objects.h"

namespace brindle::napi {
namespace {

// Second member of each ZoRoot made here; parse and parseAsync take only a language and a source
// text, so there is no name to put there.
constexpr char kAnonymous[] = "anonymous";

// The language of a call and the index of its first remaining argument: the
// namespace's own language, or the first argument read as a name. `name`
// receives the language name as given (what `pattern` writes back).
struct LangArg {
  std::string name;
  size_t next = 0;
  // Null when the name came from the caller; resolve must then look it up.
  const BuiltinLanguage* fixed = nullptr;
};

// Callback data decides the argument layout. With it, the source is args[0]; without it,
// parse("Tsx", src) has the language in args[0] and the source in args[1]. The name is not checked
// here: callers read their text argument before calling resolve, so a bad text is reported ahead
// of an unknown language.
Result<LangArg> read_lang_arg(napi_env env, const CallArgs& args) {
  LangArg out;
  if (args.data != nullptr) {
    out.fixed = static_cast<const BuiltinLanguage*>(args.data);
    out.name = std::string(display_name(*out.fixed));
    out.next = 0;
    return out;
  }
  BRINDLE_TRY(name, read_string(env, args[0]));
  out.name = std::move(name);
  out.next = 1;
  return out;
}

Result<LanguageId> resolve(const LangArg& lang) {
  if (lang.fixed != nullptr) return LanguageId::builtin(*lang.fixed);
  auto id = resolve_language(lang.name);
  if (!id.ok()) return generic_failure(id.error());
  return *id;
}

// Carries one parseAsync call across threads. The JavaScript thread fills it before queueing, the
// worker moves source and grammar out and sets doc, error or failed, and settle reads the result
// back on the JavaScript thread. The two sides take turns, so there is no lock.
struct ParseJob {
  napi_async_work work = nullptr;
  napi_deferred deferred = nullptr;
  std::u16string source;
  LanguageId lang;
  // Held from the call on, so a registration while the job waits cannot
  // take the grammar (and its library) away.
  GrammarPtr grammar;
  std::unique_ptr<SyntaxDocument> doc;
  Error error;
  CaughtException failed;  // an exception in the compute step
};

// Runs on a worker thread, where JavaScript must not be touched, so env is left unnamed and
// results stay in C++ form until settle.
void parse_async_compute(napi_env, void* data) {
  auto* job = static_cast<ParseJob*>(data);
  try {
    auto doc = parse_document_with(std::move(job->source), job->lang, std::move(job->grammar));
    if (doc.ok()) {
      job->doc = std::move(doc).value();
    } else {
      job->error = generic_failure(doc.error());
    }
  } catch (...) {
    // Off the JavaScript thread an exception must become the job's error.
    job->doc.reset();
    job->failed.capture();
  }
}

// Turns the job into a resolve or a reject. The captured exception is tested before doc, and doc
// before error, because an empty doc alone does not tell which failure happened. Only a ZoRoot
// that converts successfully resolves.
void settle(napi_env env, napi_status status, ParseJob* job) {
  napi_value outcome = nullptr;
  bool resolved = false;
  if (status == napi_ok && job->failed.caught()) {
    outcome = job->failed.to_js(env);
  } else if (status == napi_ok && job->doc) {
    auto obj = zoroot_to_js(env, ZoRoot{DocumentPtr(std::move(job->doc)), kAnonymous});
    if (obj.ok()) {
      outcome = *obj;
      resolved = true;
    } else {
      outcome = make_js_error(env, obj.error());
    }
  } else if (status == napi_ok) {
    outcome = make_js_error(env, job->error);
  } else if (status == napi_cancelled) {
    // Cancelled work never ran the compute step, so the job holds no result. The error gets
    // AbortError as its name as well as its message, so a caller can test err.name.
    outcome = make_js_error(env, binding_error(napi_cancelled, "AbortError"));
    if (auto name = make_string(env, "AbortError"); name.ok() && outcome != nullptr) {
      napi_set_named_property(env, outcome, "name", *name);
    }
  } else {
    outcome = make_js_error(env, binding_error(status, ""));
  }
  napi_status st = resolved ? napi_resolve_deferred(env, job->deferred, outcome)
                            : napi_reject_deferred(env, job->deferred, outcome);
  if (st != napi_ok) throw_error(env, binding_error(st, "Failed to settle the promise of `parseAsync`"));
}

void parse_async_settle(napi_env env, napi_status status, void* data) {
  // Takes back the ownership JsParseAsync released. The job is destroyed on leaving the function,
  // after napi_delete_async_work has read job->work.
  std::unique_ptr<ParseJob> job(static_cast<ParseJob*>(data));
  try {
    settle(env, status, job.get());
  } catch (...) {
    if (napi_value error = current_exception_to_js(env)) napi_reject_deferred(env, job->deferred, error);
  }
  napi_delete_async_work(env, job->work);
}

}  // namespace

napi_value JsParse(napi_env env, napi_callback_info info) {
  return finish(env, [&]() -> Result<napi_value> {
    BRINDLE_TRY(args, get_args(env, info));
    BRINDLE_TRY(lang, read_lang_arg(env, args));
    BRINDLE_TRY(src, read_string_utf16(env, args[lang.next]));
    BRINDLE_TRY(id, resolve(lang));
    auto doc = SyntaxDocument::parse_utf16(std::move(src), id);
    if (!doc.ok()) return generic_failure(doc.error());
    return zoroot_to_js(env, ZoRoot{DocumentPtr(std::move(doc).value()), kAnonymous});
  }());
}

// Bad arguments, an unknown language and an unavailable grammar fail before the promise is
// created, so they go through finish; a parse failure in the worker rejects the promise instead.
napi_value JsParseAsync(napi_env env, napi_callback_info info) {
  return finish(env, [&]() -> Result<napi_value> {
    BRINDLE_TRY(args, get_args(env, info));
    BRINDLE_TRY(lang, read_lang_arg(env, args));
    BRINDLE_TRY(src, read_string_utf16(env, args[lang.next]));
    BRINDLE_TRY(id, resolve(lang));
    auto job = std::make_unique<ParseJob>();
    job->source = std::move(src);
    job->lang = id;
    auto grammar = grammar_for(id);
    if (!grammar.ok()) return generic_failure(grammar.error());
    job->grammar = std::move(grammar).value();
    napi_value promise = nullptr;
    BRINDLE_NAPI_CALL(napi_create_promise(env, &job->deferred, &promise), "Failed to create a promise");
    napi_value name = nullptr;
    BRINDLE_NAPI_CALL(napi_create_string_utf8(env, "brindle.parseAsync", NAPI_AUTO_LENGTH, &name),
                      "Failed to create async work");
    BRINDLE_NAPI_CALL(napi_create_async_work(env, nullptr, name, parse_async_compute, parse_async_settle,
                                             job.get(), &job->work),
                      "Failed to create async work");
    napi_status st = napi_queue_async_work(env, job->work);
    if (st != napi_ok) {
      // Without a queued item parse_async_settle never runs, so the work is deleted here and the
      // unique_ptr still frees the job.
      napi_delete_async_work(env, job->work);
      return binding_error(st, "Failed to queue async work");
    }
    job.release();  // owned by the work item until it settles
    return promise;
  }());
}

napi_value JsKind(napi_env env, napi_callback_info info) {
  return finish(env, [&]() -> Result<napi_value> {
    BRINDLE_TRY(args, get_args(env, info));
    BRINDLE_TRY(lang, read_lang_arg(env, args));
    BRINDLE_TRY(kind_name, read_string(env, args[lang.next]));
    BRINDLE_TRY(id, resolve(lang));
    return make_uint32(env, kind_id_for_name(id, kind_name));
  }());
}

// Only builds a configuration: the text is not compiled and the language name is not resolved.
// pattern("Tsx", "f($A)") gives rule { pattern: "f($A)" } and language "Tsx", with constraints,
// transform and utils left unset.
napi_value JsPattern(napi_env env, napi_callback_info info) {
  return finish(env, [&]() -> Result<napi_value> {
    BRINDLE_TRY(args, get_args(env, info));
    BRINDLE_TRY(lang, read_lang_arg(env, args));
    BRINDLE_TRY(src, read_string(env, args[lang.next]));
    NapiConfig config;
    config.rule = JsonValue::object({{"pattern", JsonValue::string(std::move(src))}});
    config.language = lang.name;
    return config.to_js(env);
  }());
}

// Each key maps to its own spelling, so Lang.Tsx is the string "Tsx" and can stand where
// read_lang_arg reads a name.
Result<napi_value> create_lang_enum(napi_env env) {
  napi_value obj = nullptr;
  BRINDLE_NAPI_CALL(napi_create_object(env, &obj), "Failed to create napi object");
  for (const char* name : {"Html", "JavaScript", "Tsx", "Css", "TypeScript"}) {
    BRINDLE_TRY(value, make_string(env, name));
    BRINDLE_NAPI_CALL(napi_set_named_property(env, obj, name, value), "Failed to defined enum `Lang`");
  }
  return obj;
}

}  // namespace brindle::napi
