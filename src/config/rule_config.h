// RuleConfig: a rule configuration (main rule, utils, constraints,
// transformations, fix) as read from JSON-like values, and its compilation
// into a ConfiguredRule (configured_rule.h) with the closed error set
// ConfigLoadError.
//
// The build runs its phases in a fixed order (utils, main rule,
// constraints, transformations, fixers, kinds, util references,
// meta-variables) and the first failure is the result; which phase a fault
// belongs to therefore decides which of several faults is reported. Within
// a phase the maps are walked in their own (unspecified) order.
//
// Pure apart from filling the environment's local util table, which the
// ConfiguredRule then shares. Runs on one thread; the result is read-only.
#ifndef BRINDLE_CONFIG_RULE_CONFIG_H_
#define BRINDLE_CONFIG_RULE_CONFIG_H_

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/error.h"
#include "config/configured_rule.h"
#include "config/fixer.h"
#include "config/rule/deserialize_env.h"
#include "config/rule/referent_rule.h"
#include "config/rule/serializable_rule.h"
#include "config/transform/transformation.h"
#include "config/value/json_value.h"

namespace brindle {

struct RuleConfig {
  SerializableRule rule;
  FixerSpec fix;  // none unless a caller sets one (JavaScript cannot)
  std::optional<std::unordered_map<std::string, SerializableRule>> constraints;
  std::optional<UtilRuleMap> utils;
  std::optional<std::unordered_map<std::string, config::transform::Transformation>> transform;
};

// ConfigLoadError: the code of the build's errors. Each wraps the error of
// the phase that failed, except kUndefinedMetaVar.
enum class ConfigLoadErrorKind : int {
  kUtils = 1,             // "`utils` is not configured correctly." over a RuleObjectError
  kRule = 2,              // "`rule` is not configured correctly." over a RuleObjectError
  kConstraints = 3,       // "`constraints` is not configured correctly." over a RuleObjectError
  kTransform = 4,         // "`transform` is not configured correctly." over a TransformDefError
  kFixer = 5,             // "`fix` pattern is invalid." over a FixerDefError
  kUndefinedMetaVar = 6,  // "Undefined meta var `{name}` used in `{place}`."
};

Error config_load_error(ConfigLoadErrorKind kind, Error inner);
// `place` is "constraints", "transform" or "fix".
Error undefined_meta_var_error(std::string_view name, std::string_view place);

// Reads a configuration's values: `rule` as a rule object; `constraints` and
// `utils`, when given, as maps of rule objects; `transform`, when given, as
// a map of transformations (a string is kept as text; any other value must
// be the object form, else the none-of-the-forms summary naming
// Transformation). Maps are read in ascending key order in the order rule,
// constraints, transform, utils, and the first failure is the error: the
// value model's message alone (a map value that is no object: "invalid
// type: {}, expected a map").
Result<RuleConfig> read_rule_config(const JsonValue& rule, const JsonValue* constraints, const JsonValue* transform,
                                    const JsonValue* utils);

// Compiles `config` in `env` (whose local util table it fills). Errors:
// ConfigLoadError (code ConfigLoadErrorKind), whose chain carries the inner
// errors.
Result<ConfiguredRule> build_configured_rule(RuleConfig config, const DeserializeEnv& env);

}  // namespace brindle

#endif  // BRINDLE_CONFIG_RULE_CONFIG_H_
