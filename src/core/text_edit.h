// Applying a list of edits to a node's text, and the repair of unpaired
// surrogates that a boundary inside a surrogate pair leaves behind.
//
// Offsets are UTF-16 code units from the start of the document (what
// JavaScript's `index` counts), not from the edited text.
//
// Thread-safety: plain functions on values.
#ifndef BRINDLE_CORE_TEXT_EDIT_H_
#define BRINDLE_CORE_TEXT_EDIT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace brindle {

// Error kinds of apply_edits.
enum class TextEditErrorKind : int {
  kOutOfRange = 1,  // an applied edit reaches outside the edited text
};

struct TextEdit {
  uint32_t start_pos = 0;  // first replaced unit
  uint32_t end_pos = 0;    // one past the last replaced unit
  std::u16string inserted_text;
};

// The text `text`, which starts at document offset `offset`, with `edits`
// applied. The edits are sorted stably by start (so `edits` is reordered);
// an edit that starts inside text already replaced or copied is skipped,
// every other one must lie within [offset, offset + text.size()]: else the
// error kOutOfRange, whose message names the edit's positions and the span,
// and no text. An edit whose end lies before its start moves the copy point
// back, so the units between them are copied again. Unpaired surrogates in
// the result are replaced with U+FFFD.
Result<std::u16string> apply_edits(std::u16string_view text, uint32_t offset, std::vector<TextEdit>& edits);

// Replaces every unpaired surrogate in `text` with U+FFFD.
void replace_unpaired_surrogates(std::u16string& text);

// Whether `text` holds an unpaired surrogate.
bool has_unpaired_surrogate(std::u16string_view text);

}  // namespace brindle

#endif  // BRINDLE_CORE_TEXT_EDIT_H_
