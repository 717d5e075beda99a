// Re-indentation of multi-line text: moving the lines of a captured or
// transformed text from one indentation to another, and finding the
// indentation of the line a position is on.
//
// Lines are split at "\n" only; indentation counts spaces (tabs are not
// indentation). Pure functions.
#ifndef BRINDLE_CORE_INDENT_H_
#define BRINDLE_CORE_INDENT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace brindle {

inline constexpr char16_t space_code_unit = u' ';
inline constexpr char16_t newline_code_unit = u'\n';

// How far back the indentation search looks; a longer line without a line
// break counts as indentation 0.
inline constexpr size_t kIndentLookBack = 512;

// The text with its indentation moved from `current` to `target` spaces:
// lowering removes (current - target) spaces from every line, the first
// included, that begins with at least that many; raising puts
// (target - current) spaces in front of every line but the first.
std::u16string reindent_lines(std::u16string_view text, size_t current, size_t target);

// The spaces that begin the line containing `pos` up to `pos` (code units of
// `text` before index `pos`), looking back at most kIndentLookBack units.
size_t indent_before(std::u16string_view text, size_t pos);

// The number of spaces that begin the last line of `text` (UTF-8), looking
// back at most kIndentLookBack bytes.
size_t last_line_indent(std::string_view text);

}  // namespace brindle

#endif  // BRINDLE_CORE_INDENT_H_
