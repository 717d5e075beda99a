// Relation: the value of `inside`, `has`, `precedes` or `follows` as read: a
// rule made of the relation object's own rule keys (at the same level as
// `stopBy` and `field`), where the search for the related node stops, and
// an optional field name.
//
// `stopBy` and `field` are read first, as they are met in byte order; every
// other key is set aside and the rule part is read from those afterwards, so
// errors of `stopBy` and `field` win over errors of the rule keys. Unknown
// keys are dropped without error. The rule keys, and everything below them,
// count as buffered: surplus array elements there read "expected {n}
// elements in sequence".
//
// Plain values; readers are pure and thread-safe.
#ifndef BRINDLE_CONFIG_RULE_RELATION_H_
#define BRINDLE_CONFIG_RULE_RELATION_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "config/rule/serializable_rule.h"
#include "config/value/json_value.h"
#include "config/value/value_reader.h"

namespace brindle {

struct SerializableStopBy {
  enum class Kind : uint8_t { kNeighbor, kEnd, kRule };
  Kind kind = Kind::kNeighbor;
  std::unique_ptr<SerializableRule> rule;  // set for kRule only

  static constexpr std::string_view expecting = "`neighbor`, `end` or a rule object";

  // "neighbor", "end", or a rule object (object form only). Another string:
  // "unknown variant `{}`, expected `neighbor`, `end` or a rule object";
  // another value: "invalid type: {}, expected `neighbor`, `end` or a rule
  // object".
  static Result<SerializableStopBy> from_json_value(const JsonValue& value, const ReadContext& ctx = {});
};

struct Relation {
  SerializableRule rule;
  SerializableStopBy stop_by;        // neighbor when absent
  std::optional<std::string> field;  // unset when absent or null

  static constexpr std::string_view expecting = "struct Relation";

  // Null: "Maybe field cannot be null."; not an object: "invalid type: {},
  // expected struct Relation".
  static Result<std::unique_ptr<Relation>> from_json_value(const JsonValue& value, const ReadContext& ctx = {});
};

}  // namespace brindle

#endif  // BRINDLE_CONFIG_RULE_RELATION_H_
