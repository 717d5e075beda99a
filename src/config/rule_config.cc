/*
 * Reads a rule configuration from JSON values and compiles it into a ConfiguredRule. Reading
 * yields uncompiled rules and transformations; the build then consumes them, registering the utils
 * first and moving each rule into the compiler. The checks on util references and meta-variables
 * come last, since they walk the assembled result, the second one together with the environment's
 * local util table. A step that fails ends the build at once, and its error code tells which part
 * of the configuration is blamed.
 */
#include "config/rule_config.h"

#include <utility>
#include <vector>

#include "config/rule/compile.h"
#include "config/rule/rule.h"
#include "config/transform/trans.h"
#include "config/value/value_reader.h"

namespace brindle {

namespace transform = config::transform;

namespace {

const char* config_load_message(ConfigLoadErrorKind kind) {
  switch (kind) {
    case ConfigLoadErrorKind::kUtils:
      return "`utils` is not configured correctly.";
    case ConfigLoadErrorKind::kRule:
      return "`rule` is not configured correctly.";
    case ConfigLoadErrorKind::kConstraints:
      return "`constraints` is not configured correctly.";
    case ConfigLoadErrorKind::kTransform:
      return "`transform` is not configured correctly.";
    case ConfigLoadErrorKind::kFixer:
      return "`fix` pattern is invalid.";
    // Has no fixed text, because undefined_meta_var_error builds a message holding the name and
    // place.
    case ConfigLoadErrorKind::kUndefinedMetaVar:
      break;
  }
  return "";
}

using ConstraintRuleMap = std::unordered_map<std::string, SerializableRule>;
using TransformMap = std::unordered_map<std::string, transform::Transformation>;

// A map of rule objects, read in ascending key order.
template <typename Map>
Result<Map> read_rule_map(const JsonValue& value) {
  Map out;
  Status st = read_map(value, ReadContext{}, [&](const std::string& key, const JsonValue& member,
                                                 const ReadContext& ctx) -> Status {
    BRINDLE_TRY(rule, SerializableRule::from_json_value(member, ctx));
    out.emplace(key, std::move(rule));
    return Ok{};
  });
  // On failure the partly filled map is dropped and the reader's error goes out as it is; wrapping
  // it in a ConfigLoadError is left to the build.
  if (!st.ok()) return std::move(st).error();
  return out;
}


Result<TransformMap> read_transform_map(const JsonValue& value) {
  TransformMap out;
  Status st = read_map(value, ReadContext{}, [&](const std::string& key, const JsonValue& member,
                                                 const ReadContext&) -> Status {
    BRINDLE_TRY(t, transform::transformation_from_json_value(member));
    out.emplace(key, std::move(t));
    return Ok{};
  });
  if (!st.ok()) return std::move(st).error();
  return out;
}

// Phase 4: every transformation compiled (a string form parsed first), then
// put in dependency order.
Result<TransformList> compile_transforms(const TransformMap& map, LanguageId lang) {
  // All transformations are compiled into a map by name before any ordering, since
  // order_transforms works on the whole set. A fault in either step is reported under `transform`.
  std::unordered_map<std::string, CompiledTransform> compiled;
  for (const auto& [name, t] : map) {
    auto c = transform::compile_transformation(t, lang);
    if (!c.ok()) return config_load_error(ConfigLoadErrorKind::kTransform, std::move(c).error());
    compiled.emplace(name, std::move(c).value());
  }
  auto ordered = transform::order_transforms(compiled);
  if (!ordered.ok()) return config_load_error(ConfigLoadErrorKind::kTransform, std::move(ordered).error());
  return std::move(ordered).value();
}

// Phase 8: every `matches` of the main rule and the constraints names a
// util. A constraint's fault is reported under `rule` too.
Status check_references(const ConfiguredRule& configured) {
  Status st = check_util_references(configured.rule());
  if (!st.ok()) return config_load_error(ConfigLoadErrorKind::kRule, std::move(st).error());
  for (const auto& [name, rule] : configured.constraints()) {
    Status c = check_util_references(rule);
    if (!c.ok()) return config_load_error(ConfigLoadErrorKind::kRule, std::move(c).error());
  }
  return Ok{};
}

// Phase 9: every meta-variable that a constraint or a transformation names
// is bound by some rule of the configuration (main rule, utils,
// constraints) or, for a transformation's source and a fixer's holes,
// computed by a transformation; and no transformation reuses a bound name.
// The names are borrowed from `configured`, which must stay where it is
// meanwhile.
Status check_meta_vars(const ConfiguredRule& configured, const LocalUtilTable& utils) {
  // Names are gathered from all the rules before the first check, so a constraint may name a
  // variable that only a util or another constraint binds.
  MetaVarNames defined;
  collect_defined_meta_vars(configured.rule(), defined);
  for (const auto& [id, rule] : utils) collect_defined_meta_vars(rule, defined);
  for (const auto& [name, rule] : configured.constraints()) collect_defined_meta_vars(rule, defined);
  for (const auto& [name, rule] : configured.constraints()) {
    // Transformation names are not in `defined` yet. If `B` is only computed by a transformation,
    // a constraint on `B` fails here as undefined in `constraints`.
    if (defined.count(name) == 0) return undefined_meta_var_error(name, "constraints");
  }
  if (const auto& transforms = configured.transforms()) {
    for (const auto& [name, t] : *transforms) {
      // The insert does two jobs: it fails when a rule already binds the name, and otherwise it
      // makes the name known to the source and fixer checks below.
      if (!defined.insert(name).second) {
        return config_load_error(ConfigLoadErrorKind::kTransform, transform::already_defined_error(name));
      }
    }
    // A second loop is needed so that every transformation's name is defined before any source is
    // looked up: with B made from A and C made from B, the source B is found wherever it stands in
    // the list.
    for (const auto& [name, t] : *transforms) {
      const std::string& source = transform::transform_source_name(t);
      if (defined.count(source) == 0) return undefined_meta_var_error(source, "transform");
    }
  }
  // Runs last because a fixer may use both the variables bound by rules and the names added by
  // transformations.
  for (const Fixer& fixer : configured.fixers()) {
    auto undefined = first_undefined_fixer_var(fixer, [&](std::string_view name) { return defined.count(name) > 0; });
    if (undefined) return undefined_meta_var_error(*undefined, "fix");
  }
  return Ok{};
}

}  // namespace

// The numeric value of `kind` becomes the error's code, and `inner` is kept as its cause.
Error config_load_error(ConfigLoadErrorKind kind, Error inner) {
  return Error(config_load_message(kind), std::move(inner), static_cast<int>(kind));
}

Error undefined_meta_var_error(std::string_view name, std::string_view place) {
  std::string message = "Undefined meta var `";
  message.append(name).append("` used in `").append(place).append("`.");
  return Error(std::move(message), static_cast<int>(ConfigLoadErrorKind::kUndefinedMetaVar));
}

Result<RuleConfig> read_rule_config(const JsonValue& rule, const JsonValue* constraints,
                                    const JsonValue* transform, const JsonValue* utils) {
  RuleConfig config;
  BRINDLE_TRY(main, SerializableRule::from_json_value(rule));
  config.rule = std::move(main);
  // A null pointer leaves the optional unset, which the build takes as the part being absent; a
  // map that was given but is empty still sets it. The same holds for `transform` and `utils`.
  if (constraints != nullptr) {
    BRINDLE_TRY(map, read_rule_map<ConstraintRuleMap>(*constraints));
    config.constraints = std::move(map);
  }
  if (transform != nullptr) {
    BRINDLE_TRY(map, read_transform_map(*transform));
    config.transform = std::move(map);
  }
  if (utils != nullptr) {
    BRINDLE_TRY(map, read_rule_map<UtilRuleMap>(*utils));
    config.utils = std::move(map);
  }
  return config;
}

Result<ConfiguredRule> build_configured_rule(RuleConfig config, const DeserializeEnv& env) {
  if (config.utils) {
    // Must come before the compile_rule calls, so that the util table in `env` is filled when the
    // main rule and the constraints are compiled. The map is moved from and not used again.
    Status st = register_util_rules(std::move(*config.utils), env);
    if (!st.ok()) return config_load_error(ConfigLoadErrorKind::kUtils, std::move(st).error());
  }

  auto main = compile_rule(std::move(config.rule), env);
  if (!main.ok()) return config_load_error(ConfigLoadErrorKind::kRule, std::move(main).error());

  ConstraintTable constraints;
  if (config.constraints) {
    // Only the rules are moved out of the map; the names are copied as keys of the compiled table.
    for (auto& [name, rule] : *config.constraints) {
      auto compiled = compile_rule(std::move(rule), env);
      if (!compiled.ok()) return config_load_error(ConfigLoadErrorKind::kConstraints, std::move(compiled).error());
      constraints.emplace(name, std::move(compiled).value());
    }
  }

  std::optional<TransformList> transforms;
  if (config.transform) {
    // Passed by reference and not moved, because the names in config.transform are read again for
    // the fixers.
    BRINDLE_TRY(ordered, compile_transforms(*config.transform, env.lang));
    transforms = std::move(ordered);
  }

  // Phase 5: a template may name a transformation of this configuration.
  std::vector<std::string> transform_names;
  if (config.transform) {
    for (const auto& entry : *config.transform) transform_names.push_back(entry.first);
  }
  auto fixers = build_fixers(std::move(config.fix), env, transform_names);
  if (!fixers.ok()) return config_load_error(ConfigLoadErrorKind::kFixer, std::move(fixers).error());

  // Has to run before the next statement, which moves the rule out of `main`; the other way round
  // it would inspect a moved-from rule.
  std::optional<KindSet> kinds = rule_matchable_kinds(*main);
  ConfiguredRule configured(std::move(main).value(), std::move(constraints), std::move(transforms),
                            std::move(fixers).value(), std::move(kinds), env.registration());

  // Going first, this reports a `matches` that names no util as a fault of `rule`, even if a
  // meta-variable is undefined as well.
  BRINDLE_TRY_STATUS(check_references(configured));
  // Dereferences env.local_utils, so the environment must have a util table even when the
  // configuration has no `utils`. The check is finished with the names it borrows from
  // `configured` before the return hands the object on.
  BRINDLE_TRY_STATUS(check_meta_vars(configured, *env.local_utils));
  return configured;
}

}  // namespace brindle
