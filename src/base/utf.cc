/*
 * Converts text between UTF-8 and UTF-16 and checks or measures UTF-8, without keeping any state.
 * UTF-8 input goes through one decoder, which conversion, validation and length counting share, so
 * they agree on where a bad sequence ends. That decoder consumes one byte on an error, which
 * guarantees progress and lets decoding resume at the next byte. In the other direction surrogate
 * pairs are joined first and then encoded by the scalar encoder.
 */
#include "base/utf.h"

namespace brindle {

// `*pos` must be inside `s`, since the first byte is read unchecked. For E2 82 AC the lead byte
// leaves 2, the next gives 0x82 and the last 0x20AC, and `*pos` moves by three.
char32_t decode_utf8(std::string_view s, size_t* pos) {
  size_t i = *pos;
  unsigned char b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    *pos = i + 1;
    return b0;
  }
  int len;
  char32_t c;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    *pos = i + 1;
    return 0xFFFD;
  }
  if (i + len > s.size()) {
    *pos = i + 1;
    return 0xFFFD;
  }
  for (int k = 1; k < len; ++k) {
    unsigned char b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      *pos = i + 1;
      return 0xFFFD;
    }
    c = (c << 6) | (b & 0x3F);
  }
  // Bits alone do not make a scalar value: C0 80 decodes to 0, below the two-byte minimum 0x80,
  // and ED A0 80 decodes to the surrogate 0xD800. Both are refused.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    *pos = i + 1;
    return 0xFFFD;
  }
  *pos = i + len;
  return c;
}

void append_utf8_as_utf16(std::string_view utf8, std::u16string& out) {
  // One UTF-8 byte yields at most one UTF-16 unit, so this reservation suffices.
  out.reserve(out.size() + utf8.size());
  size_t i = 0;
  const size_t n = utf8.size();
  while (i < n) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {  // ASCII fast path: most source text
      out.push_back(b);
      ++i;
      continue;
    }
    char32_t c = decode_utf8(utf8, &i);
    if (c >= 0x10000) {
      // For U+1F600 the remainder is 0xF600: its upper bits 0x3D give D83D and its lower ten bits
      // 0x200 give DE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
}

std::u16string utf8_to_utf16(std::string_view utf8) {
  std::u16string out;
  append_utf8_as_utf16(utf8, out);
  return out;
}

// The value is not checked here: callers must pass a scalar value, and replace surrogates
// beforehand.
void append_utf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void append_utf16_as_utf8(std::u16string_view s, std::string& out) {
  out.reserve(out.size() + s.size());
  const size_t n = s.size();
  for (size_t i = 0; i < n; ++i) {
    char32_t u = s[i];
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
      continue;
    }
    if (u >= 0xD800 && u <= 0xDBFF) {
      // The bound is tested before the next unit is read, so a high surrogate at the end of the
      // text is replaced too.
      if (i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        char32_t c = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00);
        append_utf8(c, out);
        ++i;
      } else {
        append_utf8(0xFFFD, out);  // the next unit is decoded on its own
      }
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      append_utf8(0xFFFD, out);
    } else {
      append_utf8(u, out);
    }
  }
}

std::string utf16_to_utf8(std::u16string_view utf16) {
  std::string out;
  append_utf16_as_utf8(utf16, out);
  return out;
}

bool is_valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t before = i;
    char32_t c = decode_utf8(s, &i);
    if (c == 0xFFFD && i == before + 1) return false;
    if (c == 0xFFFD) {
      // A literal U+FFFD is three bytes; a replacement advances one.
      if (i - before != 3) return false;
    }
  }
  return true;
}

size_t utf16_length(std::string_view utf8) {
  size_t n = 0;
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t c = decode_utf8(utf8, &i);
    // A replaced byte counts as one unit, so the total equals the length `append_utf8_as_utf16`
    // would add.
    n += c >= 0x10000 ? 2 : 1;
  }
  return n;
}

}  // namespace brindle
