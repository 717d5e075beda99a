// RuleRegistration and DeserializeEnv: the tables of named rules that
// `matches` refers to, and the environment in which rule objects are
// compiled.
//
// Three tables, each a hash map from an id to a rule, each shared by
// reference counting between the environment, the configured rule built in
// it and (without owning them) the `matches` rules compiled in it:
//   - local utils: the compiled `utils` of the configuration being built;
//   - global utils: utils registered from outside the configuration (none
//     can be from JavaScript; the table stays empty there);
//   - rewriters: the rules of the rewrite transformation (likewise empty).
//
// The tables are filled only while a configuration is built and are only
// read afterwards; reads from several threads at once are safe, and the
// reference counts are atomic, so owners may let go on any thread. Entries
// of a node-based hash map keep their address, so a rule found once may be
// held by reference while the table lives.
#ifndef BRINDLE_CONFIG_RULE_DESERIALIZE_ENV_H_
#define BRINDLE_CONFIG_RULE_DESERIALIZE_ENV_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/error.h"
#include "core/capture_env.h"
#include "core/document.h"
#include "core/kind_set.h"
#include "language/language_id.h"

namespace brindle {

class CompiledRule;
class ConfiguredRule;  // built by the rule configuration layer

// A util that a `matches` rule can reach in the global table: a configured
// rule, matched with the caller's environment and no outer environment,
// whose kinds are those of its main rule (not its stored pre-filter).
class GlobalUtil {
 public:
  virtual ~GlobalUtil() = default;
  virtual std::optional<SyntaxNode> match_with_env(SyntaxNode node, CaptureView& env) const = 0;
  virtual std::optional<KindSet> main_rule_kinds() const = 0;
};

// Looked up by string_view without making a string.
struct UtilIdHash {
  using is_transparent = void;
  size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
};
template <typename Rule>
using UtilTable = std::unordered_map<std::string, Rule, UtilIdHash, std::equal_to<>>;

using LocalUtilTable = UtilTable<CompiledRule>;
using GlobalUtilTable = UtilTable<std::shared_ptr<const GlobalUtil>>;
using RewriterTable = UtilTable<std::shared_ptr<const ConfiguredRule>>;

struct RuleRegistration {
  std::shared_ptr<LocalUtilTable> local_utils;
  std::shared_ptr<GlobalUtilTable> global_utils;
  std::shared_ptr<RewriterTable> rewriters;

  // Three new, empty tables.
  static RuleRegistration make_empty();
};

struct DeserializeEnv {
  LanguageId lang;
  std::shared_ptr<LocalUtilTable> local_utils;
  std::shared_ptr<GlobalUtilTable> global_utils;
  std::shared_ptr<RewriterTable> rewriters;

  // An environment for `lang` with three new, empty tables: util ids are
  // visible only to the rules compiled in it.
  static DeserializeEnv with_new_tables(LanguageId lang);
  // An environment sharing existing tables.
  static DeserializeEnv with_tables(LanguageId lang, const RuleRegistration& tables);

  RuleRegistration registration() const { return {local_utils, global_utils, rewriters}; }
};

// The local util under `id`, or nullptr. The pointer is valid while the
// table lives and is not written.
const CompiledRule* find_local_util(const LocalUtilTable& table, std::string_view id);

// Inserts `rule` under `id`. Error: RuleObjectError MatchesReference over
// DuplicateRule(id) when the id is taken (the table is then unchanged).
Result<const CompiledRule*> insert_local_util(LocalUtilTable& table, std::string id, CompiledRule rule);

}  // namespace brindle

#endif  // BRINDLE_CONFIG_RULE_DESERIALIZE_ENV_H_
