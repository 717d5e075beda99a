// The text computations of substring and replace, on UTF-8 text.
//
// Substring positions count Unicode scalar values; negative positions count
// from the end. Replace substitutes every non-overlapping match of a
// regular expression, left to right, by an expansion of its replacement
// text:
//   "$$"            one "$"
//   "${name}"       the group of that name, or of that number when the name
//                   is all digits ("${1}a" is group 1, then "a")
//   "$name"         the longest run of ASCII letters, digits and "_" names
//                   the group, a number when all digits ("$1a" is group 1a)
//   any other "$"   copied as it is (a final "$", "$-", "${" without "}")
// A group the expression lacks, or one that took no part in the match, gives
// the empty text. An empty match right after the previous match is skipped,
// so "x*" over "abc" inserts at 0, 1, 2 and 3 and nowhere twice.
//
// Pure functions; thread-safe (a Regex may be searched from any thread).
#ifndef BRINDLE_CONFIG_TRANSFORM_TEXT_TRANSFORM_H_
#define BRINDLE_CONFIG_TRANSFORM_TEXT_TRANSFORM_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/regex.h"

namespace brindle::config::transform {

// The scalar values of `text` from `start_char` (default 0) up to, not
// including, `end_char` (default: the end). Each position is clamped to the
// length n; a negative one counts from the end (n + i, at least 0). A start
// after the end, or at n, gives the empty text.
std::string substring_text(std::string_view text, std::optional<int32_t> start_char, std::optional<int32_t> end_char);

// Every match of `re` in `text` replaced by the expansion of `by`.
std::string replace_all(std::string_view text, const Regex& re, std::string_view by);

// The same, or nullopt as soon as the result passes `max_bytes`: the work
// stops there instead of building the whole text first.
std::optional<std::string> replace_all_within(std::string_view text, const Regex& re, std::string_view by,
                                              size_t max_bytes);

}  // namespace brindle::config::transform

#endif  // BRINDLE_CONFIG_TRANSFORM_TEXT_TRANSFORM_H_
