/*
 * Keeps the current set of loaded grammars and resolves ids to them. A registration builds a fresh
 * snapshot, gives each grammar the next slot and swaps the snapshot in; one mutex guards both the
 * snapshot pointer and the slot table. Snapshots own their grammars while the slot table only
 * observes them, so resolving an id means turning a weak reference into an owning one.
 */
#include "dynamic/dynamic_registry.h"

#include <limits>

namespace brindle {

LanguageId DynamicRegistrySnapshot::id_of(size_t i) const {
  return LanguageId::dynamic(entries[i].grammar->expando_char, entries[i].slot);
}

std::vector<std::string> DynamicRegistrySnapshot::extensions_of(size_t i) const {
  std::vector<std::string> out;
  for (const DynamicExtensionEntry& e : extensions) {
    if (e.language == i) out.push_back(e.extension);
  }
  return out;
}

DynamicLanguageRegistry& DynamicLanguageRegistry::instance() {
  // Leaked on purpose: grammars may still be released by finalizers running
  // after static destructors at process exit.
  static DynamicLanguageRegistry* registry = new DynamicLanguageRegistry();
  return *registry;
}

// Starts with an empty snapshot, so readers get no null pointer before the first registration.
DynamicLanguageRegistry::DynamicLanguageRegistry()
    : current_(std::make_shared<const DynamicRegistrySnapshot>()) {}

std::shared_ptr<const DynamicRegistrySnapshot> DynamicLanguageRegistry::snapshot() const {
  std::lock_guard<std::mutex> lock(mu_);
  return current_;
}

Status DynamicLanguageRegistry::replace(std::vector<LoadedDynamicLanguage> languages) {
  auto next = std::make_shared<DynamicRegistrySnapshot>();
  std::shared_ptr<const DynamicRegistrySnapshot> previous;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Subtracting avoids an overflow in the sum, and checking before a slot is taken leaves the
    // registry unchanged on failure.
    if (languages.size() > std::numeric_limits<uint32_t>::max() - slots_.size()) {
      return Error("too many dynamic languages were registered in this process");
    }
    next->entries.reserve(languages.size());
    for (LoadedDynamicLanguage& lang : languages) {
      // index restarts at 0 with each registration, slot does not: after two languages took slots
      // 0 and 1, a single one replacing them has index 0 and slot 2.
      const auto index = static_cast<uint32_t>(next->entries.size());
      const auto slot = static_cast<uint32_t>(slots_.size());
      // Must come before lang.grammar is moved below, or the slot would observe an empty pointer.
      slots_.push_back(lang.grammar);
      for (std::string& ext : lang.extensions) next->extensions.push_back({std::move(ext), index});
      next->entries.push_back({std::move(lang.name), std::move(lang.grammar), slot});
    }
    previous = std::move(current_);
    current_ = std::move(next);
  }
  // `previous` goes here, outside the lock: closing a library may take a
  // while and must not hold up readers.
  return Ok{};
}

Result<GrammarPtr> DynamicLanguageRegistry::grammar(LanguageId id) const {
  GrammarPtr g;
  if (!id.is_builtin()) {
    std::lock_guard<std::mutex> lock(mu_);
    if (id.index < slots_.size()) g = slots_[id.index].lock();
  }
  if (!g) return Error(std::string(kStaleLanguageMessage));
  return g;
}

std::vector<LanguageId> dynamic_language_ids() {
  // One snapshot serves the whole loop, so a concurrent replace cannot change the entries under
  // it.
  auto snap = DynamicLanguageRegistry::instance().snapshot();
  std::vector<LanguageId> ids;
  ids.reserve(snap->entries.size());
  for (size_t i = 0; i < snap->entries.size(); ++i) ids.push_back(snap->id_of(i));
  return ids;
}

}  // namespace brindle
