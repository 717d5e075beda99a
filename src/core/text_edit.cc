/*
 * Rewrites a piece of text in one left-to-right pass: it sorts the edits by start, copies the
 * unchanged units between them, inserts the new texts and then repairs lone surrogates in the
 * joined result. A cursor marks how far the source text has been consumed. The repair and the
 * query apply the same pairing rule, so they agree on which units are unpaired.
 */
#include "core/text_edit.h"

#include <algorithm>

namespace brindle {
namespace {

bool is_high(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

Error out_of_range(const TextEdit& edit, uint32_t offset, size_t length) {
  return Error("Edit from " + std::to_string(edit.start_pos) + " to " + std::to_string(edit.end_pos) +
                   " lies outside the node's span from " + std::to_string(offset) + " to " +
                   std::to_string(offset + length),
               static_cast<int>(TextEditErrorKind::kOutOfRange));
}

}  // namespace

Result<std::u16string> apply_edits(std::u16string_view text, uint32_t offset, std::vector<TextEdit>& edits) {
  // Stability settles edits with the same start: insertions at one point come out in list order,
  // and once one of them replaces units, the later ones are skipped.
  std::stable_sort(edits.begin(), edits.end(),
                   [](const TextEdit& a, const TextEdit& b) { return a.start_pos < b.start_pos; });
  // Relative positions are signed: an edit may start before the text.
  const int64_t length = static_cast<int64_t>(text.size());
  std::u16string out;
  out.reserve(text.size());
  int64_t cursor = 0;
  for (const TextEdit& edit : edits) {
    const int64_t start = int64_t{edit.start_pos} - offset;
    const int64_t end = int64_t{edit.end_pos} - offset;
    // For "abcdef" at offset 10, an edit 11 to 13 with "X" writes "aX" and sets the cursor to 3.
    // An edit 12 to 14 then starts at 2 and is dropped before its range is checked, giving
    // "aXdef".
    if (start >= 0 && start < cursor) continue;  // overlaps what is already written
    if (start < 0 || start > length || end < 0 || end > length) return out_of_range(edit, offset, text.size());
    // cursor <= start here: edits come in order of start and the skip above
    // took every edit that starts before the cursor.
    out.append(text.substr(static_cast<size_t>(cursor), static_cast<size_t>(start - cursor)));
    out.append(edit.inserted_text);
    cursor = end;
  }
  out.append(text.substr(static_cast<size_t>(cursor)));
  // Runs on the joined text, so halves that meet across an edit boundary count as a pair.
  replace_unpaired_surrogates(out);
  return out;
}

void replace_unpaired_surrogates(std::u16string& text) {
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (is_high(c) && i + 1 < n && is_low(text[i + 1])) {
      ++i;
    } else if (is_high(c) || is_low(c)) {
      // One unit replaces one unit, so n and the later indices stay valid.
      text[i] = u'\uFFFD';
    }
  }
}

bool has_unpaired_surrogate(std::u16string_view text) {
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (is_high(c) && i + 1 < n && is_low(text[i + 1])) {
      ++i;
    } else if (is_high(c) || is_low(c)) {
      return true;
    }
  }
  return false;
}

}  // namespace brindle
