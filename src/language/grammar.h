// Grammar: one usable tree-sitter language together with what keeps it valid.
//
// Built-in grammars are static data. A grammar loaded from a shared library
// holds the open library: every document, compiled rule and search that uses
// the grammar holds a GrammarPtr, so a library replaced in the registry is
// closed only when its last user is gone.
//
// Immutable after construction; shared across threads.
#ifndef BRINDLE_LANGUAGE_GRAMMAR_H_
#define BRINDLE_LANGUAGE_GRAMMAR_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct TSLanguage;

namespace brindle {

struct Grammar {
  const TSLanguage* ts = nullptr;
  std::string name;          // display name, or the registered name
  char32_t meta_char = '$';  // marks meta-variables as users write them
  char32_t expando_char = '$';  // stands for meta_char in parsed text
  std::shared_ptr<void> library;  // closes the shared library; empty for built-ins

  // Named, visible kind id; 0 when absent; "ERROR" gives 65535.
  uint16_t kind_id(std::string_view kind_name) const;
  // Field id; 0 when absent.
  uint16_t field_id(std::string_view field_name) const;
  // ABI version of the grammar.
  uint32_t abi_version() const;
};

using GrammarPtr = std::shared_ptr<const Grammar>;

// Named-kind lookup over a tree-sitter language. Mends two traps of
// ts_language_symbol_for_name: it answers the error symbol for every prefix
// of "ERROR" (the empty name included), and it finds hidden supertypes such
// as `expression`, which never appear in a tree.
uint16_t grammar_kind_id(const TSLanguage* grammar, std::string_view name);

}  // namespace brindle

#endif  // BRINDLE_LANGUAGE_GRAMMAR_H_
