// SerializableNthChild: the value of a rule object's `nthChild` key as read:
// a simple position (a 1-based number or an An+B text, kept unparsed) or a
// complex position with an optional `ofRule` and a `reverse` flag.
//
// The An+B text is parsed, and the number's range judged, when the rule is
// compiled. A complex position owns its ofRule. Readers are pure and
// thread-safe.
#ifndef BRINDLE_CONFIG_RULE_NTH_CHILD_H_
#define BRINDLE_CONFIG_RULE_NTH_CHILD_H_

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "base/error.h"
#include "config/value/json_value.h"
#include "config/value/value_reader.h"

namespace brindle {

struct SerializableRule;

struct NthChildSimple {
  std::variant<uint64_t, std::string> value;  // exact position, or An+B text

  bool is_numeric() const { return value.index() == 0; }
  uint64_t number() const { return std::get<0>(value); }
  const std::string& text() const { return std::get<1>(value); }

  // An unsigned integer or a string; anything else fails (with a message
  // that the callers replace by the none-of-the-forms message).
  static Result<NthChildSimple> from_content(const JsonValue& value);
};

struct NthChildComplex {
  NthChildSimple position;
  std::unique_ptr<SerializableRule> of_rule;  // nullptr: none
  bool reverse = false;

  NthChildComplex();
  ~NthChildComplex();
  NthChildComplex(NthChildComplex&&) noexcept;
  NthChildComplex& operator=(NthChildComplex&&) noexcept;
};

struct SerializableNthChild {
  std::variant<NthChildSimple, NthChildComplex> form;

  bool is_simple() const { return form.index() == 0; }
  const NthChildSimple& simple() const { return std::get<0>(form); }
  const NthChildComplex& complex() const { return std::get<1>(form); }
  NthChildComplex& complex() { return std::get<1>(form); }

  // Tried in order: an unsigned integer, a string, an object with
  // `position` (required), `ofRule` (null: none) and `reverse` (a boolean),
  // other keys ignored. When no form fits, and for any fault inside the
  // object, "data did not match any variant of untagged enum
  // SerializableNthChild".
  static Result<SerializableNthChild> from_content(const JsonValue& value, const ReadContext& ctx = {});
};

}  // namespace brindle

#endif  // BRINDLE_CONFIG_RULE_NTH_CHILD_H_
