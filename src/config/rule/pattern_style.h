// PatternStyle: the value of a rule object's `pattern` key as read, before
// compilation: a pattern text, or a contextual pattern (a context snippet, an
// optional selector kind and an optional strictness).
//
// Plain values; readers are pure and thread-safe.
#ifndef BRINDLE_CONFIG_RULE_PATTERN_STYLE_H_
#define BRINDLE_CONFIG_RULE_PATTERN_STYLE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "base/error.h"
#include "config/value/json_value.h"
#include "config/value/value_reader.h"
#include "core/pattern.h"

namespace brindle {

// The six names accepted by `strictness`, in the numbering order of
// StrictnessLevel (cst 0 ... template 5).
std::span<const std::string_view> strictness_names();

// The level named `name` (exact, case-sensitive), or "unknown variant `{}`,
// expected one of `cst`, `smart`, `ast`, `relaxed`, `signature`, `template`".
Result<StrictnessLevel> strictness_variant_id(std::string_view name);

struct ContextualPattern {
  std::string context;
  std::optional<std::string> selector;
  std::optional<StrictnessLevel> strictness;  // unset: the compiler's default
};

struct PatternStyle {
  std::variant<std::string, ContextualPattern> form;

  bool is_text() const { return form.index() == 0; }
  const std::string& text() const { return std::get<0>(form); }
  const ContextualPattern& contextual() const { return std::get<1>(form); }

  // A string, or a contextual pattern object (unknown keys ignored; arrays
  // not accepted). Anything else, and any fault inside the object, fails
  // with "data did not match any variant of untagged enum PatternStyle".
  static Result<PatternStyle> from_json_value(const JsonValue& value, const ReadContext& ctx = {});
};

}  // namespace brindle

#endif  // BRINDLE_CONFIG_RULE_PATTERN_STYLE_H_
