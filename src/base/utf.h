// UTF-8 / UTF-16 conversion. Documents keep their text as UTF-16 code units
// (what JavaScript holds); the rest of the engine speaks UTF-8.
//
// Decoding replaces every ill-formed sequence with U+FFFD: an unpaired
// surrogate in UTF-16 input, or an invalid byte sequence in UTF-8 input.
#ifndef BRINDLE_BASE_UTF_H_
#define BRINDLE_BASE_UTF_H_

#include <string>
#include <string_view>

namespace brindle {

// Appends the UTF-16 form of `utf8` to `out`.
void append_utf8_as_utf16(std::string_view utf8, std::u16string& out);
std::u16string utf8_to_utf16(std::string_view utf8);

// Appends the UTF-8 form of `utf16` to `out`, unpaired surrogates as U+FFFD.
void append_utf16_as_utf8(std::u16string_view utf16, std::string& out);
std::string utf16_to_utf8(std::u16string_view utf16);

// Appends one scalar value as UTF-8.
void append_utf8(char32_t c, std::string& out);

// Whether `bytes` is well-formed UTF-8 (no surrogates, no overlongs).
bool is_valid_utf8(std::string_view bytes);

// Decodes the scalar value starting at `*pos` and advances `*pos` past it;
// an invalid sequence yields U+FFFD and advances one byte.
char32_t decode_utf8(std::string_view s, size_t* pos);

// Number of UTF-16 code units of a UTF-8 text.
size_t utf16_length(std::string_view utf8);

}  // namespace brindle

#endif  // BRINDLE_BASE_UTF_H_
