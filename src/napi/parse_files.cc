// parseFiles(pathsOrOption, callback): walks the given paths, parses every
// file whose name belongs to a known language (built-in in the order Html,
// JavaScript, Tsx, Css, TypeScript, then the registered dynamic languages)
// and hands each parsed file to the callback as (null, ZoRoot); resolves
// with the number of files parsed.
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "dynamic/dynamic_registry.h"
#include "language/language.h"
#include "napi/convert.h"
#include "napi/entry_points.h"
#include "napi/errors.h"
#include "napi/file_walk_job.h"
#include "napi/zo_objects.h"

namespace brindle::napi {
namespace {

// Every refusal in read_paths_or_option uses this one text, so it does not tell which check
// failed.
constexpr char kNoneOfTheTypes[] = "Value is non of these types `Vec<T>`, `FileOption`, ";

// This order is carried into the walker's file types and into LanguageChoice::by_name, with the
// dynamic languages appended after it.
constexpr BuiltinLanguage kLanguageOrder[] = {BuiltinLanguage::Html, BuiltinLanguage::JavaScript, BuiltinLanguage::Tsx,
                                              BuiltinLanguage::Css, BuiltinLanguage::TypeScript};

struct FileOption {
  std::vector<std::string> paths;
  // languageGlobs by key text, in the host's key order.
  std::vector<std::pair<std::string, std::vector<std::string>>> language_globs;
};

// A failed query counts as "not an array", so the caller needs no error path of its own.
bool is_array(napi_env env, napi_value v) {
  bool out = false;
  return napi_is_array(env, v, &out) == napi_ok && out;
}

// An array whose every element is a string; nullopt otherwise.
Result<std::optional<std::vector<std::string>>> string_array_or_none(napi_env env, napi_value v) {
  // A missing handle is reported as "no string array" instead of an error, which lets the caller
  // answer with its summary text.
  if (v == nullptr) return std::optional<std::vector<std::string>>();
  Result<std::vector<std::string>> read = read_string_array(env, v);
  if (read.ok()) return std::optional<std::vector<std::string>>(std::move(read).value());
  // Only these two statuses mean that the value has the wrong shape. Others, such as an exception
  // thrown while an element is read, must reach the caller as errors and not be mistaken for a
  // mismatch.
  const napi_status st = status_of(read.error());
  if (st == napi_array_expected || st == napi_string_expected) return std::optional<std::vector<std::string>>();
  return read.error();
}

Result<napi_value> get_named(napi_env env, napi_value obj, const char* name) {
  napi_value out = nullptr;
  BRINDLE_NAPI_CALL(napi_get_named_property(env, obj, name, &out), std::string("Failed to read `") + name + "`");
  return out;
}

// The first argument: an array of paths, else a FileOption; anything else
// gives the one summary error.
Result<FileOption> read_paths_or_option(napi_env env, napi_value arg) {
  BRINDLE_TRY(as_array, string_array_or_none(env, arg));
  if (as_array) return FileOption{std::move(*as_array), {}};
  const Error refused = invalid_arg(kNoneOfTheTypes);
  // An array such as [1] gets past this test because arrays are objects too; it is refused below,
  // since it has no string array under `paths`.
  if (type_of(env, arg) != napi_object) return refused;
  BRINDLE_TRY(paths_value, get_named(env, arg, "paths"));
  BRINDLE_TRY(paths, string_array_or_none(env, paths_value));
  if (!paths) return refused;
  BRINDLE_TRY(globs_value, get_named(env, arg, "languageGlobs"));
  napi_valuetype globs_type = type_of(env, globs_value);
  // An object argument must carry `languageGlobs`: when the key is absent the value reads as
  // undefined and is refused here. An empty object is accepted and adds no globs.
  if (globs_type != napi_object && globs_type != napi_function) return refused;
  // Arrays also report napi_object, so the type test above does not stop them.
  if (is_array(env, globs_value)) return refused;
  FileOption option;
  option.paths = std::move(*paths);
  napi_value keys = nullptr;
  BRINDLE_NAPI_CALL(napi_get_property_names(env, globs_value, &keys), "Failed to read `languageGlobs`");
  uint32_t count = 0;
  BRINDLE_NAPI_CALL(napi_get_array_length(env, keys, &count), "Failed to read `languageGlobs`");
  for (uint32_t i = 0; i < count; ++i) {
    napi_value key = nullptr;
    BRINDLE_NAPI_CALL(napi_get_element(env, keys, i, &key), "Failed to read `languageGlobs`");
    napi_value value = nullptr;
    // The lookup uses the key's own handle, not the text made from it below, so converting the
    // text cannot change which property is read.
    BRINDLE_NAPI_CALL(napi_get_property(env, globs_value, key, &value), "Failed to read `languageGlobs`");
    // A key set to undefined is treated as if it were not there. null is not skipped; it goes on
    // to the array check.
    if (type_of(env, value) == napi_undefined) continue;
    BRINDLE_TRY(globs, string_array_or_none(env, value));
    if (!globs) return refused;
    BRINDLE_TRY(name, read_string(env, key));
    option.language_globs.emplace_back(std::move(name), std::move(*globs));
  }
  return option;
}

// Turns each walked file into a heap-allocated ZoRoot and queues it for parse_files_deliver, which
// runs on the JavaScript thread.
class ParseFilesJob : public FileWalkJob {
 public:
  using FileWalkJob::FileWalkJob;

  // parse_files_visit_file.
  Result<bool> visit_file(const walk::WalkEntry& entry) override {
    BRINDLE_TRY(parsed, parse_entry(entry));
    if (!parsed) return false;
    ZoRoot root = std::move(*parsed);
    // The size is taken before the move below, which empties `root` and its document pointer.
    const size_t bytes = static_cast<size_t>(document_bytes(*root.doc));
    auto value = std::make_unique<ZoRoot>(std::move(root));
    // Ownership passes only if the queue took the pointer; otherwise the unique_ptr frees it here.
    // The delivery may already have run by the time of release(), which is harmless because
    // release() only forgets the pointer and does not touch the object.
    if (callback().queue(value.get(), bytes)) value.release();  // the delivery owns it now
    return true;
  }
};

// parse_files_deliver: the thread-safe function's call (JavaScript thread).
void parse_files_deliver(napi_env env, napi_value callback, void* context, void* data) {
  // Ownership is taken before anything else, so the early return frees the value too.
  std::unique_ptr<ZoRoot> value(static_cast<ZoRoot*>(data));
  if (env == nullptr) return;  // teardown: only release the value
  call_search_callback(env, callback, zoroot_to_js(env, std::move(*value)), static_cast<SearchCallback*>(context));
}

Result<napi_value> parse_files(napi_env env, const CallArgs& args) {
  BRINDLE_TRY(option, read_paths_or_option(env, args[0]));
  BRINDLE_TRY(callback, SearchCallback::create(env, args[1], guarded_call_js<parse_files_deliver>));
  // The callback stays with the guard until it is moved into the job, so an error return in
  // between leaves it there.
  CallbackGuard guard{callback};

  // LanguageGlobMap: keys that name no language are dropped.
  std::map<uint64_t, std::vector<std::string>> glob_map;
  for (auto& [key, globs] : option.language_globs) {
    auto id = resolve_language(key);
    // Globs are keyed by language, not by key text: if two keys resolve to the same language, the
    // later one replaces the earlier one's globs and does not add to them.
    if (id.ok()) glob_map[id->bits()] = std::move(globs);
  }
  // An empty array is a valid argument shape, so it is caught here and not by the reader. Errors
  // in the argument types are reported before this one.
  if (option.paths.empty()) return binding_error(napi_generic_failure, "paths cannot be empty.");

  struct Language {
    LanguageId id;
    std::string name;
    std::vector<std::string> defaults;
  };
  std::vector<Language> languages;
  for (BuiltinLanguage lang : kLanguageOrder) {
    languages.push_back({LanguageId::builtin(lang), std::string(display_name(lang)), builtin_file_globs(lang)});
  }
  // Names, extensions, ids and grammars all come from this one snapshot, so index i means the same
  // language throughout, even if the registry is replaced meanwhile.
  auto snapshot = DynamicLanguageRegistry::instance().snapshot();
  for (size_t i = 0; i < snapshot->entries.size(); ++i) {
    const DynamicLanguageEntry& entry = snapshot->entries[i];
    auto globs = dynamic_default_globs(entry.name, snapshot->extensions_of(i));
    if (!globs.ok()) return generic_failure(globs.error());
    languages.push_back({snapshot->id_of(i), entry.name, std::move(*globs)});
  }
  // custom_of returns a reference, so the empty case needs an object that outlives the call.
  static const std::vector<std::string> kNoGlobs;
  auto custom_of = [&](LanguageId id) -> const std::vector<std::string>& {
    auto it = glob_map.find(id.bits());
    return it == glob_map.end() ? kNoGlobs : it->second;
  };

  // The merged types tell the walker which files are worth visiting at all; they do not tell which
  // language a file belongs to.
  walk::FileTypesBuilder all;
  for (const Language& l : languages) {
    Status st = language_file_types(all, l.name, l.defaults, custom_of(l.id));
    if (!st.ok()) return generic_failure(st.error());
  }
  auto walker_types = all.build();
  if (!walker_types.ok()) return generic_failure(walker_types.error());

  LanguageChoice choice;
  for (const DynamicLanguageEntry& entry : snapshot->entries) choice.grammars.push_back(entry.grammar);
  for (const Language& l : languages) {
    // A separate builder per language, fed the same globs as the merged one, lets the job match a
    // file to a single language. Both loops must use the same inputs, or the walker and the job
    // would disagree about a file.
    walk::FileTypesBuilder own;
    Status st = language_file_types(own, l.name, l.defaults, custom_of(l.id));
    if (!st.ok()) return generic_failure(st.error());
    auto types = own.build();
    if (!types.ok()) return generic_failure(types.error());
    choice.by_name.emplace_back(l.id, std::move(*types));
  }

  walk::WalkOptions options;
  options.types = std::move(*walker_types);
  // This empties option.paths, so the check for empty paths has to come earlier.
  auto walker = std::make_unique<walk::Walker>(std::move(option.paths), std::move(options));
  auto job = std::make_unique<ParseFilesJob>(std::move(walker), std::move(guard.callback), std::move(choice));
  return FileWalkJob::start(env, std::move(job));
}

}  // namespace

napi_value JsParseFiles(napi_env env, napi_callback_info info) {
  return finish(env, [&]() -> Result<napi_value> {
    BRINDLE_TRY(args, get_args(env, info));
    return parse_files(env, args);
  }());
}

}  // namespace brindle::napi
