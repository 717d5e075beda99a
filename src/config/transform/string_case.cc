/*
 * Classifies and maps letters through ICU, and cuts identifiers into words with a
 * one-character-at-a-time state machine. convert_case ties the two together: three of the cases
 * map the text as a whole, the other four split it first and then rebuild it word by word. The
 * splitter stores byte offsets and hands out slices of the caller's text, so words live no longer
 * than that text. Names and enum values are converted by array index, which binds the tables to
 * the order of the enums.
 */
#include "config/transform/string_case.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>
#include <unicode/uchar.h>

#include <array>

#include "base/utf.h"

namespace brindle::config::transform {
namespace {

// Indexed by StringCase in both directions: the lookup casts an index to the enum and
// string_case_name casts it back. A new case must be added at the same position in both places.
constexpr std::array<std::string_view, 7> kStringCaseNames = {
    "lowerCase", "upperCase", "capitalize", "camelCase", "snakeCase", "kebabCase", "pascalCase",
};
// Same order as CaseSeparator, and as the character table below, which is indexed by the same
// values.
constexpr std::array<std::string_view, 6> kCaseSeparatorNames = {
    "caseChange", "dash", "dot", "slash", "space", "underscore",
};
// The character of each separator; caseChange has none.
constexpr std::array<char32_t, 6> kSeparatorChars = {0, U'-', U'.', U'/', U' ', U'_'};

enum class Mapping { kLower, kUpper };

// Adds the mapped text to the end of `out`, which lets callers build a result from several words
// in one buffer. Empty text leaves `out` as it is.
void map_case(std::string_view text, Mapping mapping, std::string& out) {
  if (text.empty()) return;
  // The size is a capacity hint for the sink, not a limit. The mapped text may be longer: ŉ takes
  // two bytes, its uppercase form three.
  icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(text.size()));
  UErrorCode status = U_ZERO_ERROR;
  icu::StringPiece piece(text.data(), static_cast<int32_t>(text.size()));
  // The root locale (""), so no Turkish or Lithuanian tailoring applies.
  if (mapping == Mapping::kLower) {
    icu::CaseMap::utf8ToLower("", 0, piece, sink, nullptr, status);
  } else {
    icu::CaseMap::utf8ToUpper("", 0, piece, sink, nullptr, status);
  }
  // ICU fails only on allocation failure or absurd lengths; keep the text.
  if (U_FAILURE(status)) out.assign(text);
}

void append_capitalized(std::string_view text, std::string& out) {
  if (text.empty()) return;
  size_t pos = 0;
  // Called for its effect on `pos`, which becomes the byte length of the first character. For "éa"
  // that is 2, so é is mapped as a unit and "a" is copied, giving "Éa".
  decode_utf8(text, &pos);
  map_case(text.substr(0, pos), Mapping::kUpper, out);
  out.append(text.substr(pos));
}

}  // namespace

std::optional<StringCase> string_case_from_name(std::string_view name) {
  for (size_t i = 0; i < kStringCaseNames.size(); ++i) {
    if (kStringCaseNames[i] == name) return static_cast<StringCase>(i);
  }
  return std::nullopt;
}

std::optional<CaseSeparator> case_separator_from_name(std::string_view name) {
  for (size_t i = 0; i < kCaseSeparatorNames.size(); ++i) {
    if (kCaseSeparatorNames[i] == name) return static_cast<CaseSeparator>(i);
  }
  return std::nullopt;
}

std::string_view string_case_name(StringCase c) { return kStringCaseNames[static_cast<size_t>(c)]; }
std::string_view case_separator_name(CaseSeparator s) { return kCaseSeparatorNames[static_cast<size_t>(s)]; }

std::span<const std::string_view> string_case_names() { return kStringCaseNames; }
std::span<const std::string_view> case_separator_names() { return kCaseSeparatorNames; }

bool is_upper_char(char32_t c) {
  if (c < 0x80) return c >= U'A' && c <= U'Z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

bool is_lower_char(char32_t c) {
  if (c < 0x80) return c >= U'a' && c <= U'z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}

bool is_white_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

std::string to_lower_full(std::string_view text) {
  std::string out;
  map_case(text, Mapping::kLower, out);
  return out;
}

std::string to_upper_full(std::string_view text) {
  std::string out;
  map_case(text, Mapping::kUpper, out);
  return out;
}

std::string capitalize_text(std::string_view text) {
  std::string out;
  append_capitalized(text, out);
  return out;
}

CaseSplitter CaseSplitter::from_separators(const std::optional<std::vector<CaseSeparator>>& separated_by) {
  CaseSplitter s;
  // A missing list and an empty one differ. Missing means all five separators plus case splitting;
  // empty means neither, so the whole text comes out as one word.
  if (!separated_by.has_value()) {
    s.separators_ = U"-./ _";
    s.case_split_ = true;
  } else {
    s.case_split_ = false;
    for (CaseSeparator sep : *separated_by) {
      if (sep == CaseSeparator::kCaseChange) {
        s.case_split_ = true;
      } else {
        s.separators_.push_back(kSeparatorChars[static_cast<size_t>(sep)]);
      }
    }
  }
  // Must follow the settings above, because reset picks the starting state from `case_split_`.
  s.reset();
  return s;
}

void CaseSplitter::reset() {
  state_ = case_split_ ? State::kLower : State::kDisabled;
  run_char_pos_ = start_ = end_ = cursor_ = 0;
  finished_ = false;
}

bool CaseSplitter::is_separator(char32_t ch) const { return separators_.find(ch) != std::u32string::npos; }

// The pending word is always the bytes from `start_` to `end_`, where `end_` is the end of the
// last character accepted. Each branch that emits slices the word before moving those offsets.
std::optional<std::string_view> CaseSplitter::step(std::string_view text, char32_t ch, size_t pos, size_t next) {
  std::optional<std::string_view> word;
  if (is_separator(ch)) {
    // The word is empty after a leading or doubled separator, and next_word skips it. Both offsets
    // then move past the separator, so it belongs to no word.
    word = text.substr(start_, end_ - start_);
    start_ = end_ = next;
    state_ = state_ == State::kDisabled ? State::kDisabled : State::kLower;
    return word;
  }
  const bool upper = is_upper_char(ch);
  const bool lower = !upper && is_lower_char(ch);
  switch (state_) {
    // A capital cuts before itself: in "fooBar" the B at byte 3 emits "foo" and starts the next
    // word there. A digit changes the state without cutting, so "a1" stays together.
    case State::kLower:
      if (upper) {
        word = text.substr(start_, end_ - start_);
        start_ = pos;
        state_ = State::kSingle;
      } else if (!lower) {
        state_ = State::kSingle;
      }
      break;
    // One capital or other non-lower character has been seen. A lower-case letter continues the
    // same word, as in "Foo"; anything else opens a run.
    case State::kSingle:
      if (lower) {
        state_ = State::kLower;
      } else {
        state_ = State::kRun;
        run_char_pos_ = pos;
      }
      break;
    // `run_char_pos_` trails the latest character of the run, since that one may turn out to start
    // the next word. In "XMLHttp" it is 3 when the first t arrives, so "XML" is emitted and the
    // pending word restarts at H.
    case State::kRun:
      if (lower) {
        word = text.substr(start_, run_char_pos_ - start_);
        start_ = run_char_pos_;
        state_ = State::kLower;
      } else {
        run_char_pos_ = pos;
      }
      break;
    case State::kDisabled:
      break;
  }
  // Done after the switch, because the kLower branch still needs the old `end_` to leave the
  // current character out of the emitted word.
  end_ = next;
  return word;
}

std::optional<std::string_view> CaseSplitter::next_word(std::string_view text) {
  while (cursor_ < text.size()) {
    // Saved before decoding, which moves `cursor_` to the next character; step needs both ends.
    size_t pos = cursor_;
    char32_t ch = decode_utf8(text, &cursor_);
    std::optional<std::string_view> word = step(text, ch, pos, cursor_);
    if (word.has_value() && !word->empty()) return word;
  }
  // The last word has no character after it to trigger a cut, so it is emitted here, once. With
  // "foo-" the offsets are equal at this point and nothing is left to return.
  if (finished_) return std::nullopt;
  finished_ = true;
  if (end_ > start_) return text.substr(start_, end_ - start_);
  return std::nullopt;
}

std::vector<std::string_view> split_case_words(std::string_view text,
                                               const std::optional<std::vector<CaseSeparator>>& separated_by) {
  CaseSplitter splitter = CaseSplitter::from_separators(separated_by);
  std::vector<std::string_view> words;
  while (std::optional<std::string_view> w = splitter.next_word(text)) words.push_back(*w);
  return words;
}

// Words are mapped one at a time, so ICU sees each word's end as the end of its text, and a
// capital sigma there can take its final form even when another word follows.
std::string join_lowercase_words(const std::vector<std::string_view>& words, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out.append(sep);
    map_case(words[i], Mapping::kLower, out);
  }
  return out;
}

std::string convert_case(std::string_view text, StringCase to_case,
                         const std::optional<std::vector<CaseSeparator>>& separated_by) {
  // These three cases work on the uncut text and ignore `separated_by`.
  switch (to_case) {
    case StringCase::kLowerCase:
      return to_lower_full(text);
    case StringCase::kUpperCase:
      return to_upper_full(text);
    case StringCase::kCapitalize:
      return capitalize_text(text);
    default:
      break;
  }
  std::vector<std::string_view> words = split_case_words(text, separated_by);
  std::string out;
  switch (to_case) {
    case StringCase::kCamelCase:
      // The first word is lowered whole, later ones have just their first character raised and
      // keep the rest. "XMLHttp" becomes "xmlHttp", while "fooBAR" stays "fooBAR".
      for (size_t i = 0; i < words.size(); ++i) {
        if (i == 0) {
          map_case(words[i], Mapping::kLower, out);
        } else {
          append_capitalized(words[i], out);
        }
      }
      return out;
    case StringCase::kSnakeCase:
      return join_lowercase_words(words, "_");
    case StringCase::kKebabCase:
      return join_lowercase_words(words, "-");
    case StringCase::kPascalCase:
      // No lowering takes place, so runs of capitals survive: "XMLHttp" stays as it is, where
      // snakeCase gives "xml_http".
      for (std::string_view w : words) append_capitalized(w, out);
      return out;
    default:
      return out;
  }
}

}  // namespace brindle::config::transform
