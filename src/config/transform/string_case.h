// String cases and word splitting for the convert transformation.
//
// `StringCase` names the target case of `toCase`, `CaseSeparator` the ways a
// text may be cut into words (`separatedBy`). `CaseSplitter` cuts a UTF-8
// text into words: at separator characters and, when case splitting is on,
// where the letter case changes (a lower-case run followed by a capital
// splits before the capital; a run of capitals followed by a lower-case
// letter keeps its last capital for the next word; digits and other
// characters act like capitals inside runs).
//
// Case mappings are Unicode's full mappings (one character may become
// several, as ß becomes SS), lower case with the final-sigma rule; the
// Uppercase and Lowercase properties classify non-ASCII letters. All of it
// comes from ICU's root locale, so results do not depend on the process
// locale.
//
// Everything here is a pure function of its arguments; thread-safe.
#ifndef BRINDLE_CONFIG_TRANSFORM_STRING_CASE_H_
#define BRINDLE_CONFIG_TRANSFORM_STRING_CASE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brindle::config::transform {

// The values of `toCase`.
enum class StringCase : uint8_t {
  kLowerCase = 0,   // "lowerCase"
  kUpperCase = 1,   // "upperCase"
  kCapitalize = 2,  // "capitalize"
  kCamelCase = 3,   // "camelCase"
  kSnakeCase = 4,   // "snakeCase"
  kKebabCase = 5,   // "kebabCase"
  kPascalCase = 6,  // "pascalCase"
};

// The elements of `separatedBy`.
enum class CaseSeparator : uint8_t {
  kCaseChange = 0,  // "caseChange": a change of letter case
  kDash = 1,        // "dash": '-'
  kDot = 2,         // "dot": '.'
  kSlash = 3,       // "slash": '/'
  kSpace = 4,       // "space": ' '
  kUnderscore = 5,  // "underscore": '_'
};

// Exact, case-sensitive lookups of the names above; none for any other text.
std::optional<StringCase> string_case_from_name(std::string_view name);
std::optional<CaseSeparator> case_separator_from_name(std::string_view name);
std::string_view string_case_name(StringCase c);
std::string_view case_separator_name(CaseSeparator s);

// The names in declaration order, for "expected one of ..." messages.
std::span<const std::string_view> string_case_names();
std::span<const std::string_view> case_separator_names();

// Character classes of the splitter: A-Z or a non-ASCII Uppercase character;
// a-z or a non-ASCII Lowercase character.
bool is_upper_char(char32_t c);
bool is_lower_char(char32_t c);
// The Unicode White_Space property.
bool is_white_space(char32_t c);

// Full case mappings of a UTF-8 text (root locale). Lower case applies the
// final-sigma rule to a capital sigma that ends a word.
std::string to_lower_full(std::string_view text);
std::string to_upper_full(std::string_view text);
// The first character by the full uppercase mapping, the rest unchanged.
std::string capitalize_text(std::string_view text);

// One word splitter over one text. Positions are UTF-8 byte offsets.
class CaseSplitter {
 public:
  enum class State : uint8_t { kLower, kSingle, kRun, kDisabled };

  // The separators of `separated_by` and case splitting when it holds
  // caseChange; without a list, the five separators and case splitting.
  static CaseSplitter from_separators(const std::optional<std::vector<CaseSeparator>>& separated_by);

  // Starts a new text; the splitter keeps only positions, the caller keeps
  // the text alive while it calls next_word.
  void reset();

  // The next non-empty word of `text` (a slice of it), or none at its end.
  // REQUIRES: the same `text` on every call since reset().
  std::optional<std::string_view> next_word(std::string_view text);

  // One character of the state machine: `ch` starts at byte `pos` and ends
  // at `next`. Returns the word emitted by this step (possibly empty).
  std::optional<std::string_view> step(std::string_view text, char32_t ch, size_t pos, size_t next);

  bool is_separator(char32_t ch) const;
  State state() const { return state_; }

 private:
  std::u32string separators_;  // each one of "-./ _"
  bool case_split_ = true;
  State state_ = State::kLower;
  size_t run_char_pos_ = 0;  // byte offset of c in Run(c)
  size_t start_ = 0;
  size_t end_ = 0;
  size_t cursor_ = 0;  // next byte to read
  bool finished_ = false;
};

// Free-function names of the splitter's operations.
inline CaseSplitter case_splitter_from_separators(const std::optional<std::vector<CaseSeparator>>& s) {
  return CaseSplitter::from_separators(s);
}
inline std::optional<std::string_view> next_case_word(CaseSplitter& splitter, std::string_view text) {
  return splitter.next_word(text);
}
inline std::optional<std::string_view> case_splitter_step(CaseSplitter& splitter, std::string_view text, char32_t ch,
                                                          size_t pos, size_t next) {
  return splitter.step(text, ch, pos, next);
}

// All words of `text`, in order.
std::vector<std::string_view> split_case_words(std::string_view text,
                                               const std::optional<std::vector<CaseSeparator>>& separated_by);

// Each word by the full lowercase mapping, joined by `sep`.
std::string join_lowercase_words(const std::vector<std::string_view>& words, std::string_view sep);

// The convert transformation on a UTF-8 text.
std::string convert_case(std::string_view text, StringCase to_case,
                         const std::optional<std::vector<CaseSeparator>>& separated_by);

}  // namespace brindle::config::transform

#endif  // BRINDLE_CONFIG_TRANSFORM_STRING_CASE_H_
