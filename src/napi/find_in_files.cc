// findInFiles(lang, config, callback) and the namespace form
// findInFiles(config, callback): walks `config.paths`, parses every visited
// file with the search language, matches the compiled `config.matcher` in
// each, and hands every file with at least one match to the callback as
// (null, [ZoNode, ...]), the nodes in pre-order and sharing one ZoRoot.
// Resolves with the number of such files.
//
// Everything that can fail is checked on the JavaScript thread before the
// walk starts, and thrown from the call: the FindConfig, the language, the
// thread-safe function, the matcher, the paths and the file types.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/configured_rule.h"
#include "config/file_condition.h"
#include "core/match_iterator.h"
#include "core/match_refusal.h"
#include "dynamic/dynamic_registry.h"
#include "language/builtin_language.h"
#include "language/language.h"
#include "napi/convert.h"
#include "napi/entry_points.h"
#include "napi/errors.h"
#include "napi/file_walk_job.h"
#include "napi/napi_config.h"
#include "napi/zo_objects.h"

namespace brindle::napi {
namespace {

// The search options, read in key order paths, matcher, languageGlobs.
struct FindConfig {
  std::vector<std::string> paths;
  NapiConfig matcher;
  std::optional<std::vector<std::string>> language_globs;

  static Result<FindConfig> from_js(napi_env env, napi_value value);
};

Error on_key(const Error& e, const char* key) {
  return binding_error(status_of(e), e.message() + " on FindConfig." + key);
}

// The property `key`: nullopt when it does not exist or holds undefined.
Result<std::optional<napi_value>> get_key(napi_env env, napi_value object, const char* key) {
  napi_value v = nullptr;
  BRINDLE_NAPI_CALL(napi_get_named_property(env, object, key, &v),
                    std::string("Failed to read property `") + key + "` of FindConfig");
  if (type_of(env, v) == napi_undefined) return std::optional<napi_value>();
  return std::optional<napi_value>(v);
}

Result<FindConfig> FindConfig::from_js(napi_env env, napi_value value) {
  if (type_of(env, value) != napi_object) {
    return binding_error(napi_object_expected, "Expected an object for FindConfig");
  }
  FindConfig config;
  BRINDLE_TRY(paths, get_key(env, value, "paths"));
  if (!paths) return binding_error(napi_invalid_arg, "Missing field `paths`");
  Result<std::vector<std::string>> path_list = read_string_array(env, *paths);
  if (!path_list.ok()) return on_key(path_list.error(), "paths");
  config.paths = std::move(path_list).value();

  BRINDLE_TRY(matcher, get_key(env, value, "matcher"));
  if (!matcher) return binding_error(napi_invalid_arg, "Missing field `matcher`");
  Result<NapiConfig> rule = NapiConfig::from_js(env, *matcher);
  if (!rule.ok()) return on_key(rule.error(), "matcher");
  config.matcher = std::move(rule).value();

  BRINDLE_TRY(globs, get_key(env, value, "languageGlobs"));
  if (globs) {
    Result<std::vector<std::string>> glob_list = read_string_array(env, *globs);
    if (!glob_list.ok()) return on_key(glob_list.error(), "languageGlobs");
    config.language_globs = std::move(glob_list).value();
  }
  return config;
}

// A file's matches, handed from a walker thread to the JavaScript thread.
// Every node, the captured ones included, points into root.doc. A file
// whose rule evaluation was refused carries the refusal instead.
struct FileMatches {
  ZoRoot root;
  std::vector<MatchedNode> matches;  // pre-order, never empty
  std::optional<Error> refusal;
};

class FindInFilesJob : public FileWalkJob {
 public:
  FindInFilesJob(std::unique_ptr<walk::Walker> walker, std::shared_ptr<SearchCallback> callback, LanguageChoice choice,
                 ConfiguredRule rule)
      : FileWalkJob(std::move(walker), std::move(callback), std::move(choice)),
        rule_(std::move(rule)),
        condition_(prefilter_enabled() ? FileCondition::for_rule(rule_) : FileCondition()) {}

  // find_in_files_visit_file; the walker threads share rule_ and
  // condition_, read only.
  Result<bool> visit_file(const walk::WalkEntry& entry) override {
    BRINDLE_TRY(parsed, parse_entry(entry, condition_.always() ? nullptr : &condition_));
    if (!parsed) return false;
    ZoRoot root = std::move(*parsed);
    std::vector<MatchedNode> matches;
    {
      const std::optional<KindSet>& kinds = rule_.matchable_kinds();
      MatchIterator<ConfiguredRule> it(root.doc->root(), rule_, kinds ? &*kinds : nullptr);
      while (std::optional<MatchedNode> m = it.next()) matches.push_back(std::move(*m));
    }
    // A rule that gave up on a node fails the file: "no match" was no
    // answer there, and the callback hears why instead.
    std::optional<Error> refusal = take_match_refusal();
    if (refusal || matches.empty()) {
      matches.clear();
      const int64_t bytes = document_bytes(*root.doc);
      std::string path = std::move(root.filename);
      root = ZoRoot{};
      released_document(bytes);
      if (!refusal) return false;
      auto value = std::make_unique<FileMatches>();
      value->refusal = binding_error(napi_generic_failure, path + ": " + refusal->message());
      if (callback().queue(value.get(), path.size() + refusal->message().size())) value.release();
      return false;
    }
    const size_t bytes = static_cast<size_t>(document_bytes(*root.doc)) + matches.size() * sizeof(MatchedNode);
    auto value = std::make_unique<FileMatches>(FileMatches{std::move(root), std::move(matches)});
    if (callback().queue(value.get(), bytes)) value.release();  // the delivery owns it now
    return true;
  }

 private:
  // Off with BRINDLE_NO_PREFILTER=1, for benchmarks and the differential
  // test; read once per process.
  static bool prefilter_enabled() {
    static const bool enabled = [] {
      const char* v = std::getenv("BRINDLE_NO_PREFILTER");
      return v == nullptr || *v == '\0' || std::strcmp(v, "0") == 0;
    }();
    return enabled;
  }

  const ConfiguredRule rule_;
  const FileCondition condition_;  // files that fail it cannot hold a match
};

// The root object of the file and one node object per match, in order.
Result<napi_value> file_matches_to_js(napi_env env, FileMatches value) {
  DocumentPtr doc = value.root.doc;
  BRINDLE_TRY(root, zoroot_to_js(env, std::move(value.root)));
  napi_value array = nullptr;
  BRINDLE_NAPI_CALL(napi_create_array_with_length(env, value.matches.size(), &array), "Failed to create an array");
  for (size_t i = 0; i < value.matches.size(); ++i) {
    BRINDLE_TRY(node, zonode_to_js(env, root, doc, std::move(value.matches[i])));
    BRINDLE_NAPI_CALL(napi_set_element(env, array, static_cast<uint32_t>(i), node), "Failed to set an element");
  }
  return array;
}

// find_in_files_deliver: the thread-safe function's call (JavaScript thread).
void find_in_files_deliver(napi_env env, napi_value callback, void* context, void* data) {
  std::unique_ptr<FileMatches> value(static_cast<FileMatches*>(data));
  if (env == nullptr) return;  // teardown: only release the value
  Result<napi_value> result =
      value->refusal ? Result<napi_value>(std::move(*value->refusal)) : file_matches_to_js(env, std::move(*value));
  call_search_callback(env, callback, std::move(result), static_cast<SearchCallback*>(context));
}

// The language's default globs: its extensions, built-in or registered.
Result<std::vector<std::string>> default_globs(LanguageId id) {
  if (id.is_builtin()) return builtin_file_globs(id.builtin_language());
  auto snapshot = DynamicLanguageRegistry::instance().snapshot();
  for (size_t i = 0; i < snapshot->entries.size(); ++i) {
    if (snapshot->id_of(i) == id) return dynamic_default_globs(snapshot->entries[i].name, snapshot->extensions_of(i));
  }
  return Error(std::string(kStaleLanguageMessage));
}

// prepare_find_in_files, then the start of the walk.
Result<napi_value> find_in_files(napi_env env, LanguageId id, FindConfig config, napi_value js_callback) {
  BRINDLE_TRY(callback, SearchCallback::create(env, js_callback, guarded_call_js<find_in_files_deliver>));
  CallbackGuard guard{callback};
  BRINDLE_TRY(rule, compile_napi_config(std::move(config.matcher), id));
  if (config.paths.empty()) return binding_error(napi_generic_failure, "paths cannot be empty.");

  auto name = language_name(id);
  if (!name.ok()) return generic_failure(name.error());
  auto defaults = default_globs(id);
  if (!defaults.ok()) return generic_failure(defaults.error());
  walk::FileTypesBuilder builder;
  static const std::vector<std::string> kNoGlobs;
  Status added =
      language_file_types(builder, *name, *defaults, config.language_globs ? *config.language_globs : kNoGlobs);
  if (!added.ok()) return generic_failure(added.error());
  auto types = builder.build();
  if (!types.ok()) return generic_failure(types.error());

  walk::WalkOptions options;
  options.types = std::move(*types);
  auto walker = std::make_unique<walk::Walker>(std::move(config.paths), std::move(options));
  LanguageChoice choice;
  choice.fixed = id;
  auto job = std::make_unique<FindInFilesJob>(std::move(walker), std::move(guard.callback), std::move(choice),
                                              std::move(rule));
  return FileWalkJob::start(env, std::move(job));
}

}  // namespace

napi_value JsFindInFiles(napi_env env, napi_callback_info info) {
  return finish(env, [&]() -> Result<napi_value> {
    BRINDLE_TRY(args, get_args(env, info));
    if (args.data != nullptr) {
      // Namespace form: (config, callback) with the namespace's language.
      BRINDLE_TRY(config, FindConfig::from_js(env, args[0]));
      LanguageId id = LanguageId::builtin(*static_cast<const BuiltinLanguage*>(args.data));
      return find_in_files(env, id, std::move(config), args[1]);
    }
    BRINDLE_TRY(lang, read_string(env, args[0]));
    BRINDLE_TRY(config, FindConfig::from_js(env, args[1]));
    auto id = resolve_language(lang);
    if (!id.ok()) return generic_failure(id.error());
    return find_in_files(env, *id, std::move(config), args[2]);
  }());
}

}  // namespace brindle::napi
