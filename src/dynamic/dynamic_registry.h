// DynamicLanguageRegistry: the process-wide list of grammars loaded from
// shared libraries by registerDynamicLanguage.
//
// The list is an immutable snapshot replaced as a whole; readers take a
// counted reference to the current snapshot (a short lock around a pointer
// copy), so a reader never sees a half-written list and an entry's grammar
// (with its open library) lives as long as anybody holds it.
//
// Each replacement bumps a generation counter that dynamic LanguageIds carry
// in the high 16 bits of their index: an id taken from a replaced registry no
// longer resolves, and fails cleanly instead of reading another entry.
#ifndef BRINDLE_DYNAMIC_DYNAMIC_REGISTRY_H_
#define BRINDLE_DYNAMIC_DYNAMIC_REGISTRY_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/error.h"
#include "language/grammar.h"
#include "language/language_id.h"

namespace brindle {

struct DynamicLanguageEntry {
  std::string name;
  GrammarPtr grammar;  // holds meta and expando characters and the library
  std::vector<std::string> extensions;
};

struct DynamicRegistrySnapshot {
  uint32_t generation = 0;
  std::vector<DynamicLanguageEntry> entries;

  // The id of entry `i` of this snapshot.
  LanguageId id_of(size_t i) const;
};

class DynamicLanguageRegistry {
 public:
  static DynamicLanguageRegistry& instance();

  std::shared_ptr<const DynamicRegistrySnapshot> snapshot() const;

  // Replaces the whole list; earlier grammars are released when their last
  // user lets go of them.
  void replace(std::vector<DynamicLanguageEntry> entries);

  // The entry a dynamic id names, or the stale-id error.
  Result<DynamicLanguageEntry> entry(LanguageId id) const;

 private:
  DynamicLanguageRegistry();
  mutable std::mutex mu_;
  std::shared_ptr<const DynamicRegistrySnapshot> current_;
};

// The ids of all registered dynamic languages, in registry order.
std::vector<LanguageId> dynamic_language_ids();

}  // namespace brindle

#endif  // BRINDLE_DYNAMIC_DYNAMIC_REGISTRY_H_
