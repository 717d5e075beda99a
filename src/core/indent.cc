#include "core/indent.h"

namespace brindle {
namespace {

// Walks back from `end` over at most kIndentLookBack units, counting the
// spaces since the last non-space; the count at a line break or at the start
// of the text, 0 when the look-back runs out first.
template <typename CharT>
size_t backward_indent(std::basic_string_view<CharT> text, size_t end) {
  size_t count = 0;
  size_t steps = 0;
  size_t i = end;
  while (i > 0) {
    if (steps == kIndentLookBack) return 0;
    CharT c = text[i - 1];
    if (c == CharT('\n')) return count;
    count = c == CharT(' ') ? count + 1 : 0;
    --i;
    ++steps;
  }
  return count;
}

}  // namespace

std::u16string reindent_lines(std::u16string_view text, size_t current, size_t target) {
  if (current == target || text.find(newline_code_unit) == std::u16string_view::npos) {
    return std::u16string(text);
  }
  std::u16string out;
  out.reserve(text.size());
  size_t line_start = 0;
  bool first = true;
  while (true) {
    size_t nl = text.find(newline_code_unit, line_start);
    std::u16string_view line =
        text.substr(line_start, nl == std::u16string_view::npos ? std::u16string_view::npos : nl - line_start);
    if (current > target) {
      size_t cut = current - target;
      size_t spaces = 0;
      while (spaces < cut && spaces < line.size() && line[spaces] == space_code_unit) ++spaces;
      out.append(spaces == cut ? line.substr(cut) : line);
    } else {
      if (!first) out.append(target - current, space_code_unit);
      out.append(line);
    }
    if (nl == std::u16string_view::npos) break;
    out.push_back(newline_code_unit);
    line_start = nl + 1;
    first = false;
  }
  return out;
}

size_t indent_before(std::u16string_view text, size_t pos) {
  return backward_indent(text, pos > text.size() ? text.size() : pos);
}

size_t last_line_indent(std::string_view text) { return backward_indent(text, text.size()); }

}  // namespace brindle
