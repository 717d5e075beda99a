// LanguageId: names a language everywhere in the engine.
//
// Two 32-bit words. Built-in: the first word is 0x110000 (one past the last
// Unicode scalar value, so it never equals a character) and the second holds
// the BuiltinLanguage index. Dynamic: the first word is the language's
// expando character and the second the slot of its grammar in the
// DynamicLanguageRegistry (slots are never reused, so an id from a replaced
// registry keeps naming its own grammar, or none once that is released).
//
// A plain value; owns nothing.
#ifndef BRINDLE_LANGUAGE_LANGUAGE_ID_H_
#define BRINDLE_LANGUAGE_LANGUAGE_ID_H_

#include <cstdint>

#include "language/builtin_language.h"

namespace brindle {

struct LanguageId {
  static constexpr uint32_t kBuiltinMarker = 0x110000;

  uint32_t ch = kBuiltinMarker;
  uint32_t index = 0;

  static constexpr LanguageId builtin(BuiltinLanguage lang) {
    return LanguageId{kBuiltinMarker, static_cast<uint32_t>(lang)};
  }
  static constexpr LanguageId dynamic(char32_t expando, uint32_t index) {
    return LanguageId{static_cast<uint32_t>(expando), index};
  }

  constexpr bool is_builtin() const { return ch == kBuiltinMarker; }
  constexpr BuiltinLanguage builtin_language() const {
    return static_cast<BuiltinLanguage>(index & 0xFF);
  }
  constexpr uint64_t bits() const { return (uint64_t{index} << 32) | ch; }

  friend constexpr bool operator==(LanguageId a, LanguageId b) {
    return a.ch == b.ch && a.index == b.index;
  }
};

}  // namespace brindle

#endif  // BRINDLE_LANGUAGE_LANGUAGE_ID_H_
