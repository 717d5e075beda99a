// Value-model messages and typed readers shared by the two transformation
// readers: the object form over a JsonValue and the string form's YAML
// argument values. Both speak the value model's fixed message forms
// ("invalid type: {}, expected {}", "unknown variant `{}`, expected ...").
//
// Pure functions; thread-safe.
#ifndef BRINDLE_CONFIG_TRANSFORM_VALUE_TEXT_H_
#define BRINDLE_CONFIG_TRANSFORM_VALUE_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/transform/string_case.h"
#include "config/value/json_value.h"
#include "core/error.h"

namespace brindle::config::transform {

// Expectation texts of the typed readers.
inline constexpr std::string_view kExpectI32 = "i32";
inline constexpr std::string_view kExpectString = "a string";
inline constexpr std::string_view kExpectSequence = "a sequence";
inline constexpr std::string_view kExpectStringCase = "enum StringCase";
inline constexpr std::string_view kExpectCaseSeparator = "enum CaseSeparator";

// How a found value is written: "null", "boolean `true`", "integer `5`",
// "floating point `2.5`", "string \"a\"", "sequence", "map".
std::string describe_json(const JsonValue& v);
std::string describe_float(double d);
std::string describe_string(std::string_view s);
// `s` between double quotes as an escaped literal (\" \\ \n \r \t, other
// control characters as \u{..}); also the payload of debug forms.
std::string string_literal(std::string_view s);

std::string invalid_type_message(const JsonValue& v, std::string_view expected);
std::string invalid_type_message(std::string_view found, std::string_view expected);
// "unknown variant `{name}`, expected one of `a`, `b`, `c`" (two names read
// "`a` or `b`").
std::string unknown_variant_message(std::string_view name, const std::vector<std::string_view>& names);

// JsonValue readers for record fields.
Result<std::string> read_json_string(const JsonValue& v);
// Whole numbers only (a JavaScript number arrives as an integer only when it
// is whole); outside the signed 32-bit range: "invalid value".
Result<int32_t> read_json_i32(const JsonValue& v);
// A name as a string, or an object whose only key is a name, holding null.
Result<StringCase> read_json_string_case(const JsonValue& v);
Result<std::vector<CaseSeparator>> read_json_separators(const JsonValue& v);
Result<std::vector<std::string>> read_json_string_list(const JsonValue& v);

}  // namespace brindle::config::transform

#endif  // BRINDLE_CONFIG_TRANSFORM_VALUE_TEXT_H_
