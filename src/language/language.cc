/*
 * Turns language names into LanguageIds and ids into grammars, names, pattern text and kind or
 * field numbers. Each function taking an id branches on built-in or dynamic, directly or through
 * grammar_for: built-in ids are served from constant tables, dynamic ones from the registry, where
 * the lookup fails once the grammar is released. The only state kept here is the table of built-in
 * Grammar objects, made on first use.
 */
#include "language/language.h"

#include <array>

#include "base/utf.h"
#include "dynamic/dynamic_registry.h"

namespace brindle {
namespace {

// Languages absent from this list get no Grammar object, and their aliases aren't matched, so a
// dynamic language may be registered as "python".
constexpr std::array<BuiltinLanguage, 5> kWithGrammar = {BuiltinLanguage::Css, BuiltinLanguage::Html,
                                                         BuiltinLanguage::JavaScript, BuiltinLanguage::Tsx,
                                                         BuiltinLanguage::TypeScript};

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

GrammarPtr make_builtin(BuiltinLanguage lang) {
  auto g = std::make_shared<Grammar>();
  g->ts = builtin_grammar(lang);
  g->name = std::string(display_name(lang));
  g->meta_char = '$';
  g->expando_char = builtin_language_info(lang).expando;
  return g;
}

// The pointer is null for a language outside kWithGrammar; grammar_for turns that into an error.
const GrammarPtr& builtin_grammar_ptr(BuiltinLanguage lang) {
  // Built once; never released (static data of the module).
  static const std::array<GrammarPtr, kBuiltinLanguageCount>* table = [] {
    auto* t = new std::array<GrammarPtr, kBuiltinLanguageCount>();
    for (BuiltinLanguage l : kWithGrammar) (*t)[static_cast<size_t>(l)] = make_builtin(l);
    return t;
  }();
  return (*table)[static_cast<size_t>(lang) % kBuiltinLanguageCount];
}

}  // namespace

// Built-in aliases win and ignore ASCII case, so a dynamic language named "JS" is never reached by
// that name. Dynamic names must match exactly, and the first of two equal ones is taken.
Result<LanguageId> resolve_language(std::string_view name) {
  for (BuiltinLanguage lang : kWithGrammar) {
    for (std::string_view alias : builtin_language_info(lang).aliases) {
      if (equals_ignore_ascii_case(name, alias)) return LanguageId::builtin(lang);
    }
  }
  // One snapshot serves the whole search, so index i still means the same entry in id_of if a
  // registration happens meanwhile.
  auto snap = DynamicLanguageRegistry::instance().snapshot();
  for (size_t i = 0; i < snap->entries.size(); ++i) {
    if (snap->entries[i].name == name) return snap->id_of(i);
  }
  return Error(std::string(name) + " is not supported in napi");
}

Result<GrammarPtr> grammar_for(LanguageId id) {
  if (id.is_builtin()) {
    const GrammarPtr& g = builtin_grammar_ptr(id.builtin_language());
    if (!g) return Error("language " + std::string(display_name(id.builtin_language())) + " has no grammar");
    // Hands out a shared reference; for dynamic grammars, holding it is what keeps the library
    // open.
    return g;
  }
  return DynamicLanguageRegistry::instance().grammar(id);
}

Result<std::string> language_name(LanguageId id) {
  if (id.is_builtin()) return std::string(display_name(id.builtin_language()));
  BRINDLE_TRY(grammar, DynamicLanguageRegistry::instance().grammar(id));
  return grammar->name;
}

// Built-in languages follow the run rules of expand_meta_chars, dynamic ones don't: with expando
// U+00B5, "$a" stays for Go but is rewritten for a dynamic language whose meta character is '$'.
Result<std::string> prepare_pattern_text(LanguageId id, std::string_view text) {
  if (id.is_builtin()) {
    char32_t expando = builtin_language_info(id.builtin_language()).expando;
    if (expando == '$') return std::string(text);
    return expand_meta_chars(text, expando);
  }
  BRINDLE_TRY(grammar, DynamicLanguageRegistry::instance().grammar(id));
  const char32_t meta = grammar->meta_char;
  const char32_t expando = grammar->expando_char;
  if (meta == expando) return std::string(text);
  // Every occurrence is replaced, whatever follows it.
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t start = i;
    char32_t c = decode_utf8(text, &i);
    if (c == meta) {
      append_utf8(expando, out);
    } else {
      // Copies the source bytes instead of encoding c again, so text that isn't a meta character
      // passes through unchanged.
      out.append(text.substr(start, i - start));
    }
  }
  return out;
}

// Returns 0 for an unavailable grammar as well as for an unknown kind.
uint16_t kind_id_for_name(LanguageId id, std::string_view kind_name) {
  auto g = grammar_for(id);
  return g.ok() ? (*g)->kind_id(kind_name) : 0;
}

std::optional<uint16_t> field_id_for_name(LanguageId id, std::string_view field_name) {
  auto g = grammar_for(id);
  if (!g.ok()) return std::nullopt;
  uint16_t f = (*g)->field_id(field_name);
  if (f == 0) return std::nullopt;
  return f;
}

// The dynamic case reads the id itself, so it works without the registry even after the grammar is
// gone.
char32_t expando_char(LanguageId id) {
  if (id.is_builtin()) return builtin_language_info(id.builtin_language()).expando;
  return id.ch;
}

}  // namespace brindle
