// Registration of dynamic languages: preparing each language description,
// loading its grammar library and replacing the registry, all or nothing.
//
// Runs on the JavaScript thread (registerDynamicLanguage). Loads every
// library first; only when all of them load is the registry replaced, so a
// failed call leaves the previous registry in place and closes again every
// library it opened.
#ifndef BRINDLE_DYNAMIC_REGISTRATION_H_
#define BRINDLE_DYNAMIC_REGISTRATION_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.h"
#include "dynamic/dynamic_registry.h"

namespace brindle {

// The target whose entry of an object-form library path this build uses.
inline constexpr std::string_view kLibraryTarget = "x86_64-unknown-linux-musl";

// The library path: one path, or paths keyed by target name.
using LibraryPath = std::variant<std::string, std::vector<std::pair<std::string, std::string>>>;

// One language description as read from JavaScript; unset characters and
// symbol take their defaults when the grammar is loaded.
struct CustomLang {
  LibraryPath library_path;
  std::optional<std::string> language_symbol;
  std::optional<char32_t> meta_var_char;
  std::optional<char32_t> expando_char;
  std::vector<std::string> extensions;
};

using CustomLangs = std::vector<std::pair<std::string, CustomLang>>;

// Error code of a current directory that cannot be read (its message is the
// operating system's error text); every other failure is a GrammarLoadError.
inline constexpr int kCurrentDirError = 100;

// Loads every language of `langs`, in order, and installs them as the whole
// registry.
Status register_dynamic_languages(const CustomLangs& langs);

// Steps of the above, for tests.
struct PreparedLanguage {
  std::string name;
  std::string path;    // joined onto the current directory
  std::string symbol;  // the language function's name
  std::optional<char32_t> meta_var_char;
  std::optional<char32_t> expando_char;
  std::vector<std::string> extensions;
};
Result<PreparedLanguage> prepare_dynamic_entry(const std::string& name, const CustomLang& lang, std::string_view cwd);
Result<LoadedDynamicLanguage> load_dynamic_entry(const PreparedLanguage& prepared);
// `path` joined onto `dir` (taken as it is when it begins with '/').
std::string join_onto(std::string_view dir, std::string_view path);

}  // namespace brindle

#endif  // BRINDLE_DYNAMIC_REGISTRATION_H_
