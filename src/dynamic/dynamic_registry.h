// DynamicLanguageRegistry: the process-wide list of grammars loaded from
// shared libraries by registerDynamicLanguage.
//
// The registry is an immutable snapshot (language entries in registry order
// plus extension entries) that a registration replaces as a whole; readers
// copy the current snapshot pointer under a short lock, so they never see a
// half-written list.
//
// Ownership: every entry's Grammar holds its open library and is shared
// (GrammarPtr). Documents, compiled patterns and rules and searches keep the
// grammar they use, so a replaced library is closed only when its last user
// lets go of it, never under a live user.
//
// Ids: a dynamic LanguageId holds the expando character and a slot number.
// Slots are handed out once per loaded grammar, process-wide, and never
// reused; the slot table keeps only a weak reference. So an id keeps naming
// the very grammar it was made for: it works while that grammar is alive (a
// document of a replaced language stays fully usable), and fails with an
// error once the grammar is gone. It can never reach another entry.
//
// Thread-safety: all functions may be called from any thread.
#ifndef BRINDLE_DYNAMIC_DYNAMIC_REGISTRY_H_
#define BRINDLE_DYNAMIC_DYNAMIC_REGISTRY_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "language/grammar.h"
#include "language/language_id.h"

namespace brindle {

struct DynamicLanguageEntry {
  std::string name;
  GrammarPtr grammar;  // meta and expando characters, the library
  uint32_t slot = 0;   // the index half of the entry's LanguageId
};

struct DynamicExtensionEntry {
  std::string extension;  // without the dot
  uint32_t language = 0;  // index into the entries
};

struct DynamicRegistrySnapshot {
  std::vector<DynamicLanguageEntry> entries;
  std::vector<DynamicExtensionEntry> extensions;

  // The id of entry `i`.
  LanguageId id_of(size_t i) const;
  // The extensions of entry `i`, in registration order.
  std::vector<std::string> extensions_of(size_t i) const;
};

// A loaded language, ready to be installed.
struct LoadedDynamicLanguage {
  std::string name;
  GrammarPtr grammar;
  std::vector<std::string> extensions;
};

class DynamicLanguageRegistry {
 public:
  static DynamicLanguageRegistry& instance();

  std::shared_ptr<const DynamicRegistrySnapshot> snapshot() const;

  // Installs `languages` as the whole registry, in the given order, and lets
  // go of the previous entries (their libraries close when their last user
  // is gone). Fails, leaving the registry as it was, only when the slot
  // numbers are exhausted.
  Status replace(std::vector<LoadedDynamicLanguage> languages);

  // The grammar a dynamic id names, or an error when that grammar was
  // released (or the id never named one).
  Result<GrammarPtr> grammar(LanguageId id) const;

 private:
  DynamicLanguageRegistry();
  mutable std::mutex mu_;
  std::shared_ptr<const DynamicRegistrySnapshot> current_;
  std::vector<std::weak_ptr<const Grammar>> slots_;
};

// The ids of all registered dynamic languages, in registry order.
std::vector<LanguageId> dynamic_language_ids();

// The message of a dynamic id whose grammar is gone.
inline constexpr std::string_view kStaleLanguageMessage =
    "the dynamic language was replaced by a later registration and is no longer available";

}  // namespace brindle

#endif  // BRINDLE_DYNAMIC_DYNAMIC_REGISTRY_H_
