/*
 * Holds one constant row per built-in language and answers lookups by indexing it with the enum
 * value. A second, smaller mapping leads from the enum to a linked tree-sitter grammar; the kind
 * and field lookups go through it and turn a null grammar into id 0. The expando character of a
 * row is what expand_meta_chars writes in place of '$', so that a pattern can be parsed by a
 * grammar that gives '$' no suitable meaning. Nothing here changes after start-up, so no call
 * depends on an earlier one.
 */
#include "language/builtin_language.h"

#include <tree_sitter/api.h>

#include <array>
#include <cstring>

#include "base/utf.h"
#include "language/grammar.h"

extern "C" {
// C linkage is required: the grammars export these names unmangled, and a C++ declaration would
// not link to them.
const TSLanguage* tree_sitter_css();
const TSLanguage* tree_sitter_html();
const TSLanguage* tree_sitter_javascript();
const TSLanguage* tree_sitter_tsx();
const TSLanguage* tree_sitter_typescript();
}

namespace brindle {
namespace {

using SV = std::string_view;

// Aliases and extensions, one array per row, in table order.
constexpr SV kBashAliases[] = {"bash"};
// The table rows keep only spans over these arrays, which therefore need static storage.
constexpr SV kBashExt[] = {"bash", "bats", "cgi", "command", "env", "fcgi", "ksh", "sh", "tmux", "tool", "zsh"};
constexpr SV kCAliases[] = {"c"};
constexpr SV kCExt[] = {"c", "h"};
constexpr SV kCppAliases[] = {"cc", "c++", "cpp", "cxx"};
constexpr SV kCppExt[] = {"cc", "hpp", "cpp", "c++", "hh", "cxx", "cu", "ino"};
constexpr SV kCSharpAliases[] = {"cs", "csharp"};
constexpr SV kCSharpExt[] = {"cs"};
constexpr SV kCssAliases[] = {"css"};
constexpr SV kCssExt[] = {"css", "scss"};
constexpr SV kGoAliases[] = {"go", "golang"};
constexpr SV kGoExt[] = {"go"};
constexpr SV kElixirAliases[] = {"ex", "elixir"};
constexpr SV kElixirExt[] = {"ex", "exs"};
constexpr SV kHaskellAliases[] = {"hs", "haskell"};
constexpr SV kHaskellExt[] = {"hs"};
constexpr SV kHclAliases[] = {"hcl"};
constexpr SV kHclExt[] = {"hcl"};
constexpr SV kHtmlAliases[] = {"html"};
constexpr SV kHtmlExt[] = {"html", "htm", "xhtml"};
constexpr SV kJavaAliases[] = {"java"};
constexpr SV kJavaExt[] = {"java"};
constexpr SV kJsAliases[] = {"javascript", "js", "jsx"};
constexpr SV kJsExt[] = {"cjs", "js", "mjs", "jsx"};
constexpr SV kJsonAliases[] = {"json"};
constexpr SV kJsonExt[] = {"json"};
constexpr SV kKotlinAliases[] = {"kotlin", "kt"};
constexpr SV kKotlinExt[] = {"kt", "ktm", "kts"};
constexpr SV kLuaAliases[] = {"lua"};
constexpr SV kLuaExt[] = {"lua"};
constexpr SV kNixAliases[] = {"nix"};
constexpr SV kNixExt[] = {"nix"};
constexpr SV kPhpAliases[] = {"php"};
constexpr SV kPhpExt[] = {"php"};
constexpr SV kPythonAliases[] = {"py", "python"};
constexpr SV kPythonExt[] = {"py", "py3", "pyi", "bzl"};
constexpr SV kRubyAliases[] = {"rb", "ruby"};
constexpr SV kRubyExt[] = {"rb", "rbw", "gemspec"};
constexpr SV kRustAliases[] = {"rs", "rust"};
constexpr SV kRustExt[] = {"rs"};
constexpr SV kScalaAliases[] = {"scala"};
constexpr SV kScalaExt[] = {"scala", "sc", "sbt"};
constexpr SV kSolidityAliases[] = {"sol", "solidity"};
constexpr SV kSolidityExt[] = {"sol"};
constexpr SV kSwiftAliases[] = {"swift"};
constexpr SV kSwiftExt[] = {"swift"};
constexpr SV kTsxAliases[] = {"tsx"};
constexpr SV kTsxExt[] = {"tsx"};
constexpr SV kTsAliases[] = {"ts", "typescript"};
constexpr SV kTsExt[] = {"ts", "cts", "mts"};
constexpr SV kYamlAliases[] = {"yaml", "yml"};
constexpr SV kYamlExt[] = {"yaml", "yml"};

constexpr char32_t kMu = 0xB5;
constexpr char32_t kSupplementary = 0x10000;

// Rows must stand in the order of the BuiltinLanguage enumerators, because the lookup is by
// position: Css is 4 and must be the fifth row. A new language needs its enumerator, its row and
// kBuiltinLanguageCount changed together; a missing row would leave an empty one at the end
// without a compile error.
const std::array<BuiltinLanguageInfo, kBuiltinLanguageCount> kTable = {{
    {"Bash", kBashAliases, kBashExt, '$'},
    {"C", kCAliases, kCExt, kSupplementary},
    {"Cpp", kCppAliases, kCppExt, kSupplementary},
    {"CSharp", kCSharpAliases, kCSharpExt, kMu},
    {"Css", kCssAliases, kCssExt, '_'},
    {"Go", kGoAliases, kGoExt, kMu},
    {"Elixir", kElixirAliases, kElixirExt, kMu},
    {"Haskell", kHaskellAliases, kHaskellExt, kMu},
    {"Hcl", kHclAliases, kHclExt, kMu},
    {"Html", kHtmlAliases, kHtmlExt, 'z'},
    {"Java", kJavaAliases, kJavaExt, '$'},
    {"JavaScript", kJsAliases, kJsExt, '$'},
    {"Json", kJsonAliases, kJsonExt, '$'},
    {"Kotlin", kKotlinAliases, kKotlinExt, kMu},
    {"Lua", kLuaAliases, kLuaExt, '$'},
    {"Nix", kNixAliases, kNixExt, '_'},
    {"Php", kPhpAliases, kPhpExt, kMu},
    {"Python", kPythonAliases, kPythonExt, kMu},
    {"Ruby", kRubyAliases, kRubyExt, kMu},
    {"Rust", kRustAliases, kRustExt, kMu},
    {"Scala", kScalaAliases, kScalaExt, '$'},
    {"Solidity", kSolidityAliases, kSolidityExt, '$'},
    {"Swift", kSwiftAliases, kSwiftExt, kMu},
    {"Tsx", kTsxAliases, kTsxExt, '$'},
    {"TypeScript", kTsAliases, kTsExt, '$'},
    {"Yaml", kYamlAliases, kYamlExt, '$'},
}};

}  // namespace

// The modulo keeps the index inside the table for a value outside the enum; 26 would give row 0,
// Bash.
const BuiltinLanguageInfo& builtin_language_info(BuiltinLanguage lang) {
  return kTable[static_cast<size_t>(lang) % kBuiltinLanguageCount];
}

std::string_view display_name(BuiltinLanguage lang) { return builtin_language_info(lang).name; }

// The languages named here must match kWithGrammar in language.cc, which decides what gets a
// Grammar object and can be resolved by name. Adding a case here alone leaves the language
// unresolvable.
const TSLanguage* builtin_grammar(BuiltinLanguage lang) {
  switch (lang) {
    case BuiltinLanguage::Css:
      return tree_sitter_css();
    case BuiltinLanguage::Html:
      return tree_sitter_html();
    case BuiltinLanguage::JavaScript:
      return tree_sitter_javascript();
    case BuiltinLanguage::Tsx:
      return tree_sitter_tsx();
    case BuiltinLanguage::TypeScript:
      return tree_sitter_typescript();
    default:
      return nullptr;
  }
}

bool has_grammar(BuiltinLanguage lang) { return builtin_grammar(lang) != nullptr; }

// Id 0 covers both a language without a grammar and a kind the grammar doesn't have.
uint16_t builtin_kind_id(BuiltinLanguage lang, std::string_view kind_name) {
  const TSLanguage* g = builtin_grammar(lang);
  return g == nullptr ? 0 : grammar_kind_id(g, kind_name);
}

uint16_t builtin_field_id(BuiltinLanguage lang, std::string_view field_name) {
  const TSLanguage* g = builtin_grammar(lang);
  if (g == nullptr) return 0;
  // The length is passed along, so field_name needs no terminating NUL.
  return ts_language_field_id_for_name(g, field_name.data(), static_cast<uint32_t>(field_name.size()));
}

// Works on bytes, which is sound for UTF-8 because '$' never occurs inside a multi-byte character.
// With expando '_', "$A" becomes "_A" and "$$$" becomes "___", while "$a", "$1" and a trailing
// "$$" stay as they are.
std::string expand_meta_chars(std::string_view text, char32_t expando) {
  std::string out;
  // Only a first estimate: U+00B5 takes two bytes and U+10000 four, so the result can outgrow the
  // input.
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '$') {
      out.push_back(text[i]);
      ++i;
      continue;
    }
    // The run is measured whole before anything is written, since its length and the character
    // after it decide for all its '$' at once.
    size_t run_end = i;
    while (run_end < text.size() && text[run_end] == '$') ++run_end;
    const size_t k = run_end - i;
    bool expand = k == 3;
    // A run at the end of the text has no next character, so there only the length of three
    // counts.
    if (run_end < text.size()) {
      char next = text[run_end];
      if ((next >= 'A' && next <= 'Z') || next == '_') expand = true;
    }
    for (size_t j = 0; j < k; ++j) {
      if (expand) {
        append_utf8(expando, out);
      } else {
        out.push_back('$');
      }
    }
    i = run_end;
  }
  return out;
}

}  // namespace brindle
