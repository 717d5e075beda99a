/*
 * Compiles a rule object by recursive descent. compile_at handles one object: it visits the keys
 * in a fixed order, appends one compiled rule per present key to a list and folds that list into a
 * single rule. The helpers for nthChild, stops, relations and lists call back into it for nested
 * objects. The nesting depth travels down by value and is checked only on entry to compile_at, so
 * a helper passes its own depth on unchanged and adds one just where it enters a nested object.
 * The first error ends the whole compilation.
 */
#include "config/rule/compile.h"

#include "config/rule/nth_child_rule.h"
#include "config/rule/range_rule.h"
#include "config/rule/referent_rule.h"
#include "config/rule/selector.h"
#include "core/pattern.h"
#include "core/predicates.h"
#include "language/language.h"

namespace brindle {
namespace {

Result<CompiledRule> compile_at(SerializableRule rule, const DeserializeEnv& env, int depth);

Result<CompiledRule> compile_pattern_key(const PatternStyle& style, const DeserializeEnv& env) {
  const bool contextual = !style.is_text();
  const std::string& text = contextual ? style.contextual().context : style.text();
  // Only a view, so the selector text it refers to in style has to stay alive until
  // compile_pattern has returned.
  std::optional<std::string_view> selector;
  if (contextual && style.contextual().selector) selector = *style.contextual().selector;
  auto prepared = prepare_pattern_text(env.lang, text);
  if (!prepared.ok()) return rule_object_error(RuleObjectErrorKind::kInvalidPattern, std::move(prepared).error());
  auto pattern = compile_pattern(*prepared, env.lang, selector);
  if (!pattern.ok()) return rule_object_error(RuleObjectErrorKind::kInvalidPattern, std::move(pattern).error());
  // Applied after compilation, because it replaces a field of the finished pattern; without an
  // explicit strictness the pattern keeps the one compile_pattern gave it.
  if (contextual && style.contextual().strictness) pattern->strictness = *style.contextual().strictness;
  return CompiledRule::pattern(std::move(pattern).value());
}

// The position is parsed before ofRule, so when both are faulty the position is the one reported.
// Any ofRule error is wrapped, which means that a tree too deep inside ofRule surfaces as NthChild
// and not as TooDeep.
Result<CompiledRule> compile_nth_child(SerializableNthChild nth, const DeserializeEnv& env, int depth) {
  // Refers into nth without a copy; later only of_rule is moved out of nth, so the reference stays
  // good.
  const NthChildSimple& simple = nth.is_simple() ? nth.simple() : nth.complex().position;
  auto position = parse_nth_position(simple);
  if (!position.ok()) return rule_object_error(RuleObjectErrorKind::kNthChild, std::move(position).error());
  std::unique_ptr<CompiledRule> of_rule;
  bool reverse = false;
  if (!nth.is_simple()) {
    NthChildComplex& complex = nth.complex();
    reverse = complex.reverse;
    if (complex.of_rule) {
      auto compiled = compile_at(std::move(*complex.of_rule), env, depth + 1);
      if (!compiled.ok()) {
        return rule_object_error(RuleObjectErrorKind::kNthChild, nth_child_invalid_rule(std::move(compiled).error()));
      }
      of_rule = std::make_unique<CompiledRule>(std::move(compiled).value());
    }
  }
  return CompiledRule::nth_child(NthChildRule(*position, std::move(of_rule), reverse));
}

// For kRule, stop.rule must be set, since it is dereferenced directly; the other two kinds never
// look at it. The stop rule counts as one level below the object that holds the relation.
Result<StopBy> compile_stop(SerializableStopBy stop, const DeserializeEnv& env, int depth) {
  switch (stop.kind) {
    case SerializableStopBy::Kind::kNeighbor:
      return StopBy::neighbor();
    case SerializableStopBy::Kind::kEnd:
      return StopBy::end();
    case SerializableStopBy::Kind::kRule:
      break;
  }
  BRINDLE_TRY(rule, compile_at(std::move(*stop.rule), env, depth + 1));
  return StopBy::stop_rule(std::move(rule));
}

// Turns the name into the grammar's numeric id now, so that an unknown field fails compilation and
// evaluation compares no names.
Result<uint16_t> resolve_field(const std::string& name, const DeserializeEnv& env) {
  std::optional<uint16_t> id = field_id_for_name(env.lang, name);
  if (!id) return invalid_field_error(name);
  return *id;
}

// inside resolves its field before its own rule, has after it, so of two
// faults they report different ones.
Result<CompiledRule> compile_parent_relation(RuleType type, Relation relation, const DeserializeEnv& env, int depth) {
  // The stop comes first for both types, so its error wins over a bad field or a bad inner rule.
  BRINDLE_TRY(stop, compile_stop(std::move(relation.stop_by), env, depth));
  std::optional<uint16_t> field;
  if (type == RuleType::kInside && relation.field) {
    BRINDLE_TRY(id, resolve_field(*relation.field, env));
    field = id;
  }
  BRINDLE_TRY(rule, compile_at(std::move(relation.rule), env, depth + 1));
  if (type == RuleType::kHas && relation.field) {
    BRINDLE_TRY(id, resolve_field(*relation.field, env));
    field = id;
  }
  return CompiledRule::relation(type, RelationalRule{std::move(rule), std::move(stop), field});
}

// Refuses a field before compiling anything, so a relation with both a field and a broken stop
// reports the field. The rule and its stop are returned apart, and the caller sets the relation
// type.
Result<std::pair<CompiledRule, StopBy>> compile_sibling_relation(Relation relation, const DeserializeEnv& env,
                                                                 int depth) {
  if (relation.field) return rule_object_error(RuleObjectErrorKind::kFieldNotSupported);
  BRINDLE_TRY(stop, compile_stop(std::move(relation.stop_by), env, depth));
  BRINDLE_TRY(rule, compile_at(std::move(relation.rule), env, depth + 1));
  return std::pair<CompiledRule, StopBy>(std::move(rule), std::move(stop));
}

// Members sit one level below the given depth. An empty list is no error here and gives an empty
// vector.
Result<std::vector<CompiledRule>> compile_list_at(std::vector<SerializableRule> rules, const DeserializeEnv& env,
                                                  int depth) {
  std::vector<CompiledRule> out;
  out.reserve(rules.size());
  for (SerializableRule& rule : rules) {
    BRINDLE_TRY(compiled, compile_at(std::move(rule), env, depth + 1));
    out.push_back(std::move(compiled));
  }
  return out;
}

// On failure, rules already appended stay in the vector, so a caller must not use it after an
// error. The depth is passed on as it is, because the relation helpers add the level themselves.
Status compile_relations_at(std::unique_ptr<Relation> inside, std::unique_ptr<Relation> has,
                            std::unique_ptr<Relation> precedes, std::unique_ptr<Relation> follows,
                            std::vector<CompiledRule>& rules, const DeserializeEnv& env, int depth) {
  if (inside) {
    BRINDLE_TRY(rule, compile_parent_relation(RuleType::kInside, std::move(*inside), env, depth));
    rules.push_back(std::move(rule));
  }
  if (has) {
    BRINDLE_TRY(rule, compile_parent_relation(RuleType::kHas, std::move(*has), env, depth));
    rules.push_back(std::move(rule));
  }
  if (precedes) {
    BRINDLE_TRY(pair, compile_sibling_relation(std::move(*precedes), env, depth));
    rules.push_back(CompiledRule::relation(
        RuleType::kPrecedes, RelationalRule{std::move(pair.first), std::move(pair.second), std::nullopt}));
  }
  if (follows) {
    BRINDLE_TRY(pair, compile_sibling_relation(std::move(*follows), env, depth));
    rules.push_back(CompiledRule::relation(
        RuleType::kFollows, RelationalRule{std::move(pair.first), std::move(pair.second), std::nullopt}));
  }
  return Ok{};
}

Result<CompiledRule> compile_at(SerializableRule rule, const DeserializeEnv& env, int depth) {
  // The root has depth 0 and the test is strict, so an object at depth kMaxRuleDepth still
  // compiles and one nested directly in it fails.
  if (depth > kMaxRuleDepth) return rule_object_error(RuleObjectErrorKind::kTooDeep);
  std::vector<CompiledRule> rules;
  if (rule.pattern) {
    BRINDLE_TRY(compiled, compile_pattern_key(*rule.pattern, env));
    rules.push_back(std::move(compiled));
  }
  if (rule.kind) {
    auto selector = parse_kind_selector(*rule.kind, env.lang);
    if (!selector.ok()) return rule_object_error(RuleObjectErrorKind::kInvalidKind, std::move(selector).error());
    // The parsed selector is already a rule of its own, so it is pushed without a wrapper.
    rules.push_back(std::move(selector).value());
  }
  if (rule.regex) {
    auto regex = TextRegexPredicate::compile(*rule.regex);
    if (!regex.ok()) return rule_object_error(RuleObjectErrorKind::kWrongRegex, std::move(regex).error());
    rules.push_back(CompiledRule::regex(std::move(regex).value()));
  }
  if (rule.nth_child) {
    BRINDLE_TRY(compiled, compile_nth_child(std::move(*rule.nth_child), env, depth));
    rules.push_back(std::move(compiled));
  }
  if (rule.range) {
    auto range = make_range_rule(*rule.range);
    if (!range.ok()) return rule_object_error(RuleObjectErrorKind::kInvalidRange, std::move(range).error());
    rules.push_back(CompiledRule::range(*range));
  }
  if (rule.all) {
    BRINDLE_TRY(members, compile_list_at(std::move(*rule.all), env, depth));
    rules.push_back(CompiledRule::all(std::move(members)));
  }
  if (rule.any) {
    BRINDLE_TRY(members, compile_list_at(std::move(*rule.any), env, depth));
    rules.push_back(build_any(std::move(members)));
  }
  if (rule.not_rule) {
    BRINDLE_TRY(inner, compile_at(std::move(*rule.not_rule), env, depth + 1));
    rules.push_back(CompiledRule::negation(std::move(inner)));
  }
  if (rule.matches) {
    // This step has no error return, unlike those of the other keys.
    rules.push_back(CompiledRule::matches(make_referent_rule(std::move(*rule.matches), env)));
  }
  BRINDLE_TRY_STATUS(compile_relations_at(std::move(rule.inside), std::move(rule.has), std::move(rule.precedes),
                                          std::move(rule.follows), rules, env, depth));
  // Reached only when no key was present: a lone not counts as a key, and so does an all with an
  // empty list.
  if (rules.empty()) return rule_object_error(RuleObjectErrorKind::kMissPositiveMatcher);
  // A single key is returned bare, which affects the result and not just the cost. A lone has
  // yields the related node when evaluated, while kind together with has becomes an all-rule and
  // yields the tested node.
  if (rules.size() == 1) return std::move(rules.front());
  return CompiledRule::all(std::move(rules));
}

}  // namespace

Result<CompiledRule> compile_rule(SerializableRule rule, const DeserializeEnv& env) {
  return compile_at(std::move(rule), env, 0);
}

Result<std::vector<CompiledRule>> compile_rule_list(std::vector<SerializableRule> rules, const DeserializeEnv& env) {
  // compile_list_at adds one level for its members, so starting at -1 puts each of them at depth
  // 0, with the same limit as in compile_rule.
  return compile_list_at(std::move(rules), env, -1);
}

Status compile_relations(std::unique_ptr<Relation> inside, std::unique_ptr<Relation> has,
                         std::unique_ptr<Relation> precedes, std::unique_ptr<Relation> follows,
                         std::vector<CompiledRule>& rules, const DeserializeEnv& env) {
  // Depth 0 treats the relations as keys of a top-level object, so their inner rules start at
  // depth 1.
  return compile_relations_at(std::move(inside), std::move(has), std::move(precedes), std::move(follows), rules, env,
                              0);
}

Result<StopBy> compile_stop_by(SerializableStopBy stop, const DeserializeEnv& env) {
  return compile_stop(std::move(stop), env, 0);
}

Result<std::pair<CompiledRule, StopBy>> compile_relation(Relation relation, const DeserializeEnv& env) {
  return compile_sibling_relation(std::move(relation), env, 0);
}

}  // namespace brindle
