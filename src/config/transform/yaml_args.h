// YAML reading of the argument values of the transformation string form.
//
// Each VALUE of NAME(SOURCE, KEY=VALUE, ...) is one YAML document, parsed
// with libyaml into a small node tree (scalars keep their text and whether
// they were plain, so that a text argument takes any scalar as written while
// a number argument resolves plain scalars by the YAML core schema), then
// read into the type its argument needs. Plain scalars resolve as: null
// ("", "~", "null"), booleans ("true", "false" in three spellings),
// integers (decimal, 0x, 0o), floats (decimal, exponent, .inf, .nan),
// otherwise strings.
//
// Errors carry a message only: libyaml's problem with its position for text
// that is not YAML, the value model's forms ("invalid type: ..., expected
// ...") for YAML of the wrong type. An empty VALUE reads as an empty plain
// scalar, so by= gives the empty text.
//
// Pure functions; thread-safe (each call has its own parser).
#ifndef BRINDLE_CONFIG_TRANSFORM_YAML_ARGS_H_
#define BRINDLE_CONFIG_TRANSFORM_YAML_ARGS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "config/transform/string_case.h"

namespace brindle::config::transform {

// Nesting deeper than this is refused ("recursion limit exceeded").
inline constexpr int kMaxYamlDepth = 128;

struct YamlNode {
  enum class Kind : uint8_t { kScalar, kSequence, kMapping };
  Kind kind = Kind::kScalar;
  std::string text;   // kScalar: the scalar's value
  bool plain = true;  // kScalar: unquoted and without an explicit !!str tag
  // kSequence: the items; kMapping: keys and values alternating.
  std::vector<YamlNode> items;
};

// Parses one YAML document. Errors: libyaml's message, several documents,
// aliases (not supported), nesting over kMaxYamlDepth.
Result<YamlNode> parse_yaml_value(std::string_view text);

// How a node is written in messages: "null", "boolean `true`",
// "integer `1`", "floating point `1.5`", "string \"a\"", "sequence", "map".
std::string describe_yaml(const YamlNode& node);

Result<int32_t> read_yaml_i32(const YamlNode& node);
Result<std::string> read_yaml_text(const YamlNode& node);
Result<StringCase> read_yaml_string_case(const YamlNode& node);
Result<std::vector<CaseSeparator>> read_yaml_separators(const YamlNode& node);
Result<std::vector<std::string>> read_yaml_text_list(const YamlNode& node);

// Parse and read in one step, as the string form does for each VALUE.
Result<int32_t> yaml_arg_i32(std::string_view value);
Result<std::string> yaml_arg_text(std::string_view value);
Result<StringCase> yaml_arg_string_case(std::string_view value);
Result<std::vector<CaseSeparator>> yaml_arg_separators(std::string_view value);
Result<std::vector<std::string>> yaml_arg_text_list(std::string_view value);

}  // namespace brindle::config::transform

#endif  // BRINDLE_CONFIG_TRANSFORM_YAML_ARGS_H_
