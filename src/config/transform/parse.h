// The string form of a transformation: NAME(SOURCE, KEY=VALUE, ...), as in
// substring($A, startChar=1, endChar=-1) or convert($N, toCase=snakeCase).
//
// `parse_transform_string` cuts the text with a small scanner of its own
// (no escapes; quotes and brackets only keep commas inside one VALUE), checks
// NAME and the KEYs, then reads each VALUE as YAML (yaml_args.h) into the
// type of its argument. SOURCE stays text; compile_transform (trans.h)
// validates it.
//
// Which of several faults is reported follows the order of the stages:
// scanning (Syntax), NAME (InvalidTransform), keys in order (InvalidArg),
// required arguments (RequiredArg), values in argument order (ArgValue).
//
// Pure function; thread-safe.
#ifndef BRINDLE_CONFIG_TRANSFORM_PARSE_H_
#define BRINDLE_CONFIG_TRANSFORM_PARSE_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "config/transform/transformation.h"

namespace brindle::config::transform {

// TransformArgError: the code of the errors of parse_transform_string.
enum class TransformArgErrorKind : int {
  kSyntax = 1,            // "`{whole text, untrimmed}` has syntax error."
  kInvalidTransform = 2,  // "`{NAME}` is not a valid transformation."
  kInvalidArg = 3,        // "`{KEY}` is not a valid argument."
  kRequiredArg = 4,       // "Argument `{name}` is required." (replace, by, to_case, rewriters)
  kArgValue = 5,          // "Invalid argument value."; cause: the YAML reader's error
};

// The scanner's result, exposed for tests: NAME, SOURCE and the (KEY, VALUE)
// pairs in order, or the Syntax error.
struct ScannedTransform {
  std::string_view name;
  std::string_view source;
  std::vector<std::pair<std::string_view, std::string_view>> args;
};
// Views into `text`, which must outlive the result.
Result<ScannedTransform> scan_transform_string(std::string_view text);

// Parses one string-form transformation (UTF-8). Errors: TransformArgError.
Result<TransformObject> parse_transform_string(std::string_view text);

// Text helpers: White_Space is the Unicode property.
std::string_view trim_white_space(std::string_view s);
std::string_view trim_white_space_start(std::string_view s);

}  // namespace brindle::config::transform

#endif  // BRINDLE_CONFIG_TRANSFORM_PARSE_H_
