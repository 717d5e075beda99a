#include "dynamic/dynamic_registry.h"

namespace brindle {

LanguageId DynamicRegistrySnapshot::id_of(size_t i) const {
  return LanguageId::dynamic(entries[i].grammar->expando_char,
                             ((generation & 0xFFFF) << 16) | static_cast<uint32_t>(i & 0xFFFF));
}

DynamicLanguageRegistry& DynamicLanguageRegistry::instance() {
  // Leaked on purpose: grammars may still be released by finalizers running
  // after static destructors at process exit.
  static DynamicLanguageRegistry* registry = new DynamicLanguageRegistry();
  return *registry;
}

DynamicLanguageRegistry::DynamicLanguageRegistry()
    : current_(std::make_shared<const DynamicRegistrySnapshot>()) {}

std::shared_ptr<const DynamicRegistrySnapshot> DynamicLanguageRegistry::snapshot() const {
  std::lock_guard<std::mutex> lock(mu_);
  return current_;
}

void DynamicLanguageRegistry::replace(std::vector<DynamicLanguageEntry> entries) {
  std::lock_guard<std::mutex> lock(mu_);
  auto next = std::make_shared<DynamicRegistrySnapshot>();
  next->generation = current_->generation + 1;
  next->entries = std::move(entries);
  current_ = std::move(next);
}

Result<DynamicLanguageEntry> DynamicLanguageRegistry::entry(LanguageId id) const {
  auto snap = snapshot();
  const uint32_t gen = id.index >> 16;
  const uint32_t idx = id.index & 0xFFFF;
  if (id.is_builtin() || gen != (snap->generation & 0xFFFF) || idx >= snap->entries.size()) {
    return Error("dynamic language is no longer registered");
  }
  return snap->entries[idx];
}

std::vector<LanguageId> dynamic_language_ids() {
  auto snap = DynamicLanguageRegistry::instance().snapshot();
  std::vector<LanguageId> ids;
  for (size_t i = 0; i < snap->entries.size(); ++i) ids.push_back(snap->id_of(i));
  return ids;
}

}  // namespace brindle
