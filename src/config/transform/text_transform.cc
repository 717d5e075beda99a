#include "config/transform/text_transform.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

#include "base/utf.h"

namespace brindle::config::transform {
namespace {

// Byte length of the UTF-8 sequence that starts at `pos` (1 for a stray
// byte), so that a skipped empty match never splits a character.
size_t char_length_at(std::string_view s, size_t pos) {
  size_t next = pos;
  decode_utf8(s, &next);
  return next - pos;
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The text of the group named or numbered by `ref`, or empty.
std::string_view group_text(std::string_view ref, const Regex& re, const std::vector<std::string_view>& groups) {
  int index = -1;
  bool digits = !ref.empty();
  for (char c : ref) digits = digits && c >= '0' && c <= '9';
  if (digits) {
    uint32_t n = 0;
    auto res = std::from_chars(ref.data(), ref.data() + ref.size(), n);
    // Too many digits for a number: a name, which no group has.
    if (res.ec == std::errc() && n < groups.size()) index = static_cast<int>(n);
  } else {
    auto it = re.named_groups().find(std::string(ref));
    if (it != re.named_groups().end()) index = it->second;
  }
  if (index < 0 || static_cast<size_t>(index) >= groups.size()) return {};
  return groups[static_cast<size_t>(index)];
}

// Appends the expansion of `by` to `out`; false, with `out` cut short,
// once `out` passes `max_bytes` (one expansion alone can repeat a group
// many times).
bool expand(std::string_view by, const Regex& re, const std::vector<std::string_view>& groups, std::string& out,
            size_t max_bytes) {
  size_t i = 0;
  while (i < by.size()) {
    if (out.size() > max_bytes) return false;
    size_t dollar = by.find('$', i);
    if (dollar == std::string_view::npos) {
      out.append(by.substr(i));
      return out.size() <= max_bytes;
    }
    out.append(by.substr(i, dollar - i));
    i = dollar + 1;
    if (i < by.size() && by[i] == '$') {
      out.push_back('$');
      ++i;
      continue;
    }
    if (i < by.size() && by[i] == '{') {
      size_t close = by.find('}', i + 1);
      if (close != std::string_view::npos) {
        out.append(group_text(by.substr(i + 1, close - i - 1), re, groups));
        i = close + 1;
        continue;
      }
      out.push_back('$');
      continue;
    }
    size_t end = i;
    while (end < by.size() && is_name_char(by[end])) ++end;
    if (end == i) {
      out.push_back('$');
      continue;
    }
    out.append(group_text(by.substr(i, end - i), re, groups));
    i = end;
  }
  return out.size() <= max_bytes;
}

}  // namespace

std::string substring_text(std::string_view text, std::optional<int32_t> start_char, std::optional<int32_t> end_char) {
  int64_t n = 0;
  for (size_t pos = 0; pos < text.size(); ++n) decode_utf8(text, &pos);
  auto clamp = [n](int64_t i) {
    if (i >= n) return n;
    if (i < 0) return n + i < 0 ? int64_t{0} : n + i;
    return i;
  };
  int64_t start = clamp(start_char.value_or(0));
  int64_t end = end_char.has_value() ? clamp(*end_char) : n;
  if (start > end || start == n) return {};
  // Byte offsets of the two scalar positions.
  size_t pos = 0;
  size_t start_byte = 0;
  size_t end_byte = text.size();
  for (int64_t k = 0; k <= n; ++k) {
    if (k == start) start_byte = pos;
    if (k == end) {
      end_byte = pos;
      break;
    }
    if (pos < text.size()) decode_utf8(text, &pos);
  }
  return std::string(text.substr(start_byte, end_byte - start_byte));
}

std::string replace_all(std::string_view text, const Regex& re, std::string_view by) {
  return *replace_all_within(text, re, by, SIZE_MAX);
}

std::optional<std::string> replace_all_within(std::string_view text, const Regex& re, std::string_view by,
                                              size_t max_bytes) {
  const bool literal = by.find('$') == std::string_view::npos;
  std::vector<std::string_view> groups(static_cast<size_t>(re.num_groups()) + 1);
  std::string out;
  size_t copied = 0;  // text before this byte is in `out`
  size_t pos = 0;     // where the next search starts
  std::optional<size_t> last_end;
  while (pos <= text.size()) {
    if (!re.search_from(text, pos, groups.data(), static_cast<int>(groups.size()))) break;
    size_t start = static_cast<size_t>(groups[0].data() - text.data());
    size_t end = start + groups[0].size();
    if (start == end && last_end == start) {
      // An empty match touching the previous match does not count.
      if (start >= text.size()) break;
      pos = start + char_length_at(text, start);
      continue;
    }
    out.append(text.substr(copied, start - copied));
    if (literal) {
      out.append(by);
    } else if (!expand(by, re, groups, out, max_bytes)) {
      return std::nullopt;
    }
    if (out.size() > max_bytes) return std::nullopt;
    copied = end;
    last_end = end;
    if (start == end) {
      if (end >= text.size()) break;
      pos = end + char_length_at(text, end);
    } else {
      pos = end;
    }
  }
  if (text.size() - copied > max_bytes - std::min(max_bytes, out.size())) return std::nullopt;
  out.append(text.substr(copied));
  return out;
}

}  // namespace brindle::config::transform
