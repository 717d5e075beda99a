// The table of the 26 built-in languages: names, aliases, file extensions,
// expando characters and, for five of them, their tree-sitter grammars.
//
// Constant data; every function here is pure and thread-safe.
#ifndef BRINDLE_LANGUAGE_BUILTIN_LANGUAGE_H_
#define BRINDLE_LANGUAGE_BUILTIN_LANGUAGE_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct TSLanguage;

namespace brindle {

enum class BuiltinLanguage : uint8_t {
  Bash = 0, C, Cpp, CSharp, Css, Go, Elixir, Haskell, Hcl, Html, Java,
  JavaScript, Json, Kotlin, Lua, Nix, Php, Python, Ruby, Rust, Scala,
  Solidity, Swift, Tsx, TypeScript, Yaml,
};
inline constexpr int kBuiltinLanguageCount = 26;

struct BuiltinLanguageInfo {
  std::string_view name;  // display name
  std::span<const std::string_view> aliases;      // lower case
  std::span<const std::string_view> extensions;   // without the dot
  char32_t expando;
};

const BuiltinLanguageInfo& builtin_language_info(BuiltinLanguage lang);

// The display name ("CSharp", "TypeScript", ...).
std::string_view display_name(BuiltinLanguage lang);

// The grammar of Css, Html, JavaScript, Tsx or TypeScript; nullptr for the 21
// rows without one (never reached: no LanguageId of them is produced).
const TSLanguage* builtin_grammar(BuiltinLanguage lang);

// Whether the row has a grammar in this build.
bool has_grammar(BuiltinLanguage lang);

// Kind and field lookups of the five languages with a grammar. Kind: named,
// visible kinds only, 0 when absent, "ERROR" gives 65535. Field: 0 when absent.
uint16_t builtin_kind_id(BuiltinLanguage lang, std::string_view kind_name);
uint16_t builtin_field_id(BuiltinLanguage lang, std::string_view field_name);

// Rewrites meta-variable sigils '$' of a pattern text into `expando`: a run of
// k '$' before A-Z or '_' becomes k expandos; a run of exactly three always
// does; every other run stays.
std::string expand_meta_chars(std::string_view text, char32_t expando);

}  // namespace brindle

#endif  // BRINDLE_LANGUAGE_BUILTIN_LANGUAGE_H_
