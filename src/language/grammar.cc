/*
 * Wraps tree-sitter's lookups by name, with 0 as the answer for a name that is not usable.
 */
#include "language/grammar.h"

#include <tree_sitter/api.h>

namespace brindle {

uint16_t grammar_kind_id(const TSLanguage* grammar, std::string_view name) {
  // Must come before the lookup: 65535 is also what -1 becomes as a TSSymbol, which the check
  // below turns into 0.
  if (name == "ERROR") return 65535;
  TSSymbol sym = ts_language_symbol_for_name(grammar, name.data(), static_cast<uint32_t>(name.size()), true);
  if (sym == 0 || sym == static_cast<TSSymbol>(-1)) return 0;
  if (ts_language_symbol_type(grammar, sym) != TSSymbolTypeRegular) return 0;
  return sym;
}

uint16_t Grammar::kind_id(std::string_view kind_name) const { return grammar_kind_id(ts, kind_name); }

uint16_t Grammar::field_id(std::string_view field_name) const {
  return ts_language_field_id_for_name(ts, field_name.data(), static_cast<uint32_t>(field_name.size()));
}

uint32_t Grammar::abi_version() const { return ts_language_abi_version(ts); }

}  // namespace brindle
