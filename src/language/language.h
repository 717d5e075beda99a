// Language resolution and dispatch by LanguageId: built-in languages go to the
// built-in table, dynamic ones to the DynamicLanguageRegistry.
//
// All functions are thread-safe. A dynamic id whose grammar was released
// (replaced by a later registration, with no user left) yields the stale-id
// error where a Result is returned, and 0 / empty from the plain lookups.
#ifndef BRINDLE_LANGUAGE_LANGUAGE_H_
#define BRINDLE_LANGUAGE_LANGUAGE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "language/grammar.h"
#include "language/language_id.h"

namespace brindle {

// Aliases of the five languages with a grammar (ASCII case ignored), then the
// dynamic languages by exact name; else "{name} is not supported in napi".
Result<LanguageId> resolve_language(std::string_view name);

// The grammar of a language (built-in: static; dynamic: the registry entry's).
Result<GrammarPtr> grammar_for(LanguageId id);

// Display name of a built-in language, registered name of a dynamic one.
Result<std::string> language_name(LanguageId id);

// The text handed to the pattern compiler: unchanged for languages whose
// expando is '$' (and dynamic ones whose meta char equals the expando);
// expand_meta_chars for Css and Html; plain character replacement of the meta
// character for other dynamic languages.
Result<std::string> prepare_pattern_text(LanguageId id, std::string_view text);

uint16_t kind_id_for_name(LanguageId id, std::string_view kind_name);
std::optional<uint16_t> field_id_for_name(LanguageId id, std::string_view field_name);

// The expando character of a language: the character that marks
// meta-variables in parsed text.
char32_t expando_char(LanguageId id);

}  // namespace brindle

#endif  // BRINDLE_LANGUAGE_LANGUAGE_H_
