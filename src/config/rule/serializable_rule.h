// SerializableRule: a rule object as read from a JsonValue, before
// compilation: thirteen optional keys, each absent or present with a value
// of its accepted form (never null).
//
// Reading checks shape only (which keys, which forms); what the values mean
// is judged by rule compilation. A rule owns everything below it. Reading
// stops at the first error, whose message is one of the value model's forms
// (config/value/value_reader.h) and carries no path. Nesting deeper than
// kMaxJsonNesting arrays and objects fails with "rule object nested too
// deeply", so no input can exhaust the stack.
//
// Plain values; readers are pure and thread-safe.
#ifndef BRINDLE_CONFIG_RULE_SERIALIZABLE_RULE_H_
#define BRINDLE_CONFIG_RULE_SERIALIZABLE_RULE_H_

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "config/rule/nth_child.h"
#include "config/rule/pattern_style.h"
#include "config/rule/range.h"
#include "config/value/json_value.h"
#include "config/value/value_reader.h"

namespace brindle {

struct Relation;

// The thirteen keys, in the order of the array form and of the
// unknown-field message.
enum class RuleKey : uint8_t {
  kPattern,
  kKind,
  kRegex,
  kNthChild,
  kRange,
  kInside,
  kHas,
  kPrecedes,
  kFollows,
  kAll,
  kAny,
  kNot,
  kMatches,
};
inline constexpr size_t kRuleKeyCount = 13;

// "pattern", "kind", ... in RuleKey order.
std::span<const std::string_view> rule_key_names();

struct SerializableRule {
  std::optional<PatternStyle> pattern;
  std::optional<std::string> kind;  // a kind selector
  std::optional<std::string> regex;
  std::optional<SerializableNthChild> nth_child;
  std::optional<SerializableRange> range;
  std::unique_ptr<Relation> inside;  // nullptr: absent
  std::unique_ptr<Relation> has;
  std::unique_ptr<Relation> precedes;
  std::unique_ptr<Relation> follows;
  std::optional<std::vector<SerializableRule>> all;
  std::optional<std::vector<SerializableRule>> any;
  std::unique_ptr<SerializableRule> not_rule;  // the key `not`
  std::optional<std::string> matches;          // a util id

  static constexpr std::string_view expecting = "struct SerializableRule";

  SerializableRule();
  ~SerializableRule();
  SerializableRule(SerializableRule&&) noexcept;
  SerializableRule& operator=(SerializableRule&&) noexcept;

  // True when no key is present.
  bool empty() const;

  // Which key `key` names (exact, case-sensitive), or "unknown field `{}`,
  // expected one of `pattern`, `kind`, ..., `matches`".
  static Result<RuleKey> field_from_str(std::string_view key);

  // Reads one rule object: an object (keys in ascending byte order, unknown
  // keys rejected) or an array filling the keys by position (at most 13
  // elements). A null key or element fails with "Maybe field cannot be
  // null."; any other value with "invalid type: {}, expected struct
  // SerializableRule".
  static Result<SerializableRule> from_json_value(const JsonValue& value, const ReadContext& ctx = {});

  // Reads the rule part of a relation from the keys it set aside, in the
  // order given: rule keys are read as from_json_value reads them, any other
  // key is dropped. The values are borrowed for the call only.
  using SetAside = std::vector<std::pair<std::string_view, const JsonValue*>>;
  static Result<SerializableRule> from_flattened(const SetAside& entries, const ReadContext& ctx);

  // Reads `value` as the value of `key` into this rule, null check
  // included.
  Status read_key(RuleKey key, const JsonValue& value, const ReadContext& ctx);
};

// A compact text of the rule for tests and debugging: the present keys in
// RuleKey order, e.g. {kind:"identifier",inside:{rule:{...},stopBy:end}}.
std::string to_debug_string(const SerializableRule& rule);

}  // namespace brindle

#endif  // BRINDLE_CONFIG_RULE_SERIALIZABLE_RULE_H_
