/*
 * Builds the shared util tables and finds or adds local utils. with_tables copies the shared
 * pointers and not the tables, so environments made from one registration see each other's
 * entries.
 */
#include "config/rule/deserialize_env.h"

#include "config/rule/referent_rule.h"
#include "config/rule/rule.h"

namespace brindle {

RuleRegistration RuleRegistration::make_empty() {
  return RuleRegistration{std::make_shared<LocalUtilTable>(), std::make_shared<GlobalUtilTable>(),
                          std::make_shared<RewriterTable>()};
}

DeserializeEnv DeserializeEnv::with_new_tables(LanguageId lang) {
  return with_tables(lang, RuleRegistration::make_empty());
}

DeserializeEnv DeserializeEnv::with_tables(LanguageId lang, const RuleRegistration& tables) {
  return DeserializeEnv{lang, tables.local_utils, tables.global_utils, tables.rewriters};
}

const CompiledRule* find_local_util(const LocalUtilTable& table, std::string_view id) {
  auto it = table.find(id);
  return it == table.end() ? nullptr : &it->second;
}

Result<const CompiledRule*> insert_local_util(LocalUtilTable& table, std::string id, CompiledRule rule) {
  // Tested before emplace, which may consume the moved id and rule even when it inserts nothing;
  // the error still needs the id.
  if (table.find(id) != table.end()) return matches_reference_error(RuleRefErrorKind::kDuplicateRule, id);
  auto [it, inserted] = table.emplace(std::move(id), std::move(rule));
  (void)inserted;
  return &it->second;
}

}  // namespace brindle
