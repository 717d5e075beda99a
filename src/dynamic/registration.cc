/*
 * Turns language descriptions into loaded grammars in two passes: the first settles paths, symbols
 * and characters, the second opens each library, calls its language function and checks the ABI
 * version. The registry is touched only after both passes succeed for the whole list. During
 * loading a LibraryHandle owns the open library; afterwards the grammar's library pointer does.
 */
#include "dynamic/registration.h"

#include <dlfcn.h>
#include <tree_sitter/api.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "dynamic/grammar_load_error.h"

namespace brindle {
namespace {

constexpr uint32_t kMinAbi = TREE_SITTER_MIN_COMPATIBLE_LANGUAGE_VERSION;  // 13
constexpr uint32_t kMaxAbi = TREE_SITTER_LANGUAGE_VERSION;                 // 15

using LanguageFn = const TSLanguage* (*)();

Result<std::string> current_dir() {
  std::string buf(PATH_MAX, '\0');
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    // ERANGE means the buffer is too small, so it is doubled and the call repeated, for example
    // from 4096 to 8192 bytes.
    if (errno != ERANGE) {
      // Saved first, as building the message may change errno.
      const int e = errno;
      return Error(os_error_display(e), kCurrentDirError);
    }
    buf.resize(buf.size() * 2);
  }
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

Result<std::string> resolve_path(const std::string& path) {
  // c_str() would end at the NUL, and a shorter, different path would be resolved.
  if (path.find('\0') != std::string::npos) return grammar_load_error::get_lib_path_nul();
  // Given a null buffer, realpath allocates the result with malloc, hence free as the deleter.
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) {
    const int e = errno;
    return grammar_load_error::get_lib_path(e);
  }
  return std::string(resolved.get());
}

// Owns an open library until it is handed to a grammar.
struct LibraryHandle {
  void* handle = nullptr;
  explicit LibraryHandle(void* h) : handle(h) {}
  LibraryHandle(const LibraryHandle&) = delete;
  LibraryHandle& operator=(const LibraryHandle&) = delete;
  ~LibraryHandle() {
    if (handle != nullptr) dlclose(handle);
  }
  // Leaves null behind, so the destructor does not close what the new owner holds.
  void* release() { return std::exchange(handle, nullptr); }
};

}  // namespace

// Nothing is normalized here: ".." parts stay in until realpath resolves them. "/work" and
// "libs/a.so" give "/work/libs/a.so", and a dir of "/" gets no second slash.
std::string join_onto(std::string_view dir, std::string_view path) {
  if (!path.empty() && path.front() == '/') return std::string(path);
  std::string out(dir);
  if (out.empty() || out.back() != '/') out += '/';
  out.append(path);
  return out;
}

Result<PreparedLanguage> prepare_dynamic_entry(const std::string& name, const CustomLang& lang,
                                               std::string_view cwd) {
  const std::string* path = std::get_if<std::string>(&lang.library_path);
  if (path == nullptr) {
    for (const auto& [target, p] : std::get<1>(lang.library_path)) {
      // The first match wins if a target is listed twice.
      if (target == kLibraryTarget) {
        path = &p;
        break;
      }
    }
    if (path == nullptr) return grammar_load_error::not_configured(kLibraryTarget);
  }
  PreparedLanguage out;
  out.name = name;
  out.path = join_onto(cwd, *path);
  // For the name foo the default is tree_sitter_foo.
  out.symbol = lang.language_symbol ? *lang.language_symbol : "tree_sitter_" + name;
  out.meta_var_char = lang.meta_var_char;
  out.expando_char = lang.expando_char;
  out.extensions = lang.extensions;
  return out;
}

Result<LoadedDynamicLanguage> load_dynamic_entry(const PreparedLanguage& prepared) {
  BRINDLE_TRY(resolved, resolve_path(prepared.path));
  // The resolved path is absolute, so dlopen opens that file and does not search the library
  // directories.
  LibraryHandle lib(dlopen(resolved.c_str(), RTLD_LAZY));
  if (lib.handle == nullptr) return grammar_load_error::open_lib(dlerror());

  if (size_t nul = prepared.symbol.find('\0'); nul != std::string::npos) {
    return grammar_load_error::symbol_with_nul(prepared.symbol, nul);
  }
  // Drops any pending message, so that the text read below belongs to this dlsym call.
  dlerror();
  void* sym = dlsym(lib.handle, prepared.symbol.c_str());
  if (sym == nullptr) return grammar_load_error::read_symbol(dlerror());

  const TSLanguage* ts = reinterpret_cast<LanguageFn>(sym)();
  // A function returning no language would crash the version query.
  const uint32_t abi = ts == nullptr ? 0 : ts_language_abi_version(ts);
  // With the range 13 to 15, ABI 12 is refused, and so is the 0 that stands for a null language;
  // past this check ts is not null.
  if (abi < kMinAbi || abi > kMaxAbi) {
    if (ts != nullptr) ts_language_delete(ts);
    return grammar_load_error::incompatible_version(abi);
  }

  auto grammar = std::make_shared<Grammar>();
  grammar->ts = ts;
  grammar->name = prepared.name;
  grammar->meta_char = prepared.meta_var_char.value_or('$');
  // Falls back to the meta character, so with neither set both are '$'.
  grammar->expando_char = prepared.expando_char.value_or(grammar->meta_char);
  // The last holder of the grammar releases the language, then the library.
  grammar->library = std::shared_ptr<void>(lib.release(), [ts](void* handle) {
    // The language comes from the library, so closing the library first could leave ts dangling.
    ts_language_delete(ts);
    dlclose(handle);
  });
  return LoadedDynamicLanguage{prepared.name, std::move(grammar), prepared.extensions};
}

Status register_dynamic_languages(const CustomLangs& langs) {
  // Read once, so all relative paths are joined onto the same directory.
  BRINDLE_TRY(cwd, current_dir());
  std::vector<PreparedLanguage> prepared;
  prepared.reserve(langs.size());
  // All entries are prepared before a library is opened, so a missing target fails without running
  // any library code.
  for (const auto& [name, lang] : langs) {
    BRINDLE_TRY(p, prepare_dynamic_entry(name, lang, cwd));
    prepared.push_back(std::move(p));
  }
  // On a failure the languages loaded so far go out of scope here, which
  // releases them and closes their libraries.
  std::vector<LoadedDynamicLanguage> loaded;
  loaded.reserve(prepared.size());
  for (const PreparedLanguage& p : prepared) {
    BRINDLE_TRY(entry, load_dynamic_entry(p));
    loaded.push_back(std::move(entry));
  }
  // An empty langs arrives here with nothing loaded and so empties the registry.
  return DynamicLanguageRegistry::instance().replace(std::move(loaded));
}

}  // namespace brindle
