/*
 * Compiles selector text into a rule tree in a single left-to-right pass. The trimmed text feeds a
 * tokenizer, and the entry point at the bottom alternates between reading one compound and folding
 * it into the rule built so far. The newest compound becomes the node to match, and what stood to
 * its left moves into a relation on it. The first failure ends the parse. Name tokens are views
 * into the text, so it must stay alive until the parse returns.
 */
#include "config/rule/selector.h"

#include <string>
#include <vector>

#include "base/utf.h"
#include "config/rule/relational_rule.h"
#include "config/rule/white_space.h"
#include "core/predicates.h"

namespace brindle {
namespace {

Error selector_error(SelectorSyntaxErrorKind kind, std::string message, std::string debug) {
  return Error(std::move(message), static_cast<int>(kind)).with_debug(std::move(debug));
}

Error illegal_character(char32_t c) {
  std::string ch;
  append_utf8(c, ch);
  return selector_error(SelectorSyntaxErrorKind::kIllegalCharacter, "Illegal character " + ch + " encountered",
                        "IllegalCharacter('" + ch + "')");
}
Error unexpected_token() {
  return selector_error(SelectorSyntaxErrorKind::kUnexpectedToken, "Unexpected token", "UnexpectedToken");
}
Error missing_selector() {
  return selector_error(SelectorSyntaxErrorKind::kMissingSelector, "Missing Selector", "MissingSelector");
}
Error unsupported(std::string_view what) {
  return selector_error(SelectorSyntaxErrorKind::kUnsupported, std::string(what) + " is not supported yet",
                        "Unsupported(\"" + std::string(what) + "\")");
}
Error too_many_combinators() {
  return selector_error(SelectorSyntaxErrorKind::kTooManyCombinators,
                        "Selector has more than " + std::to_string(kMaxSelectorCombinators) + " combinators",
                        "TooManyCombinators");
}
// The cause's debug text is read before the cause is moved into the new error: debug text X gives
// InvalidKind(X), an empty one plain InvalidKind.
Error invalid_kind(Error kind_error) {
  std::string debug = "InvalidKind";
  if (!kind_error.debug().empty()) debug.append("(").append(kind_error.debug()).append(")");
  return Error("Invalid Kind", std::move(kind_error), static_cast<int>(SelectorSyntaxErrorKind::kInvalidKind))
      .with_debug(debug);
}

struct Token {
  enum class Type : uint8_t { kName, kCombinator, kDot, kColon, kOpen, kClose, kComma, kEnd };
  Type type = Type::kEnd;
  char combinator = 0;    // ' ' (descendant), '>', '+', '~'
  std::string_view name;  // kName
};

bool is_name_char(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-'; }

class Tokenizer {
 public:
  explicit Tokenizer(std::string_view text) : text_(text) {}

  // The next token without taking it.
  Result<Token> peek() {
    if (!peeked_) {
      auto token = read();
      if (!token.ok()) return std::move(token).error();
      peeked_ = *token;
    }
    return *peeked_;
  }
  // Only clears the cache, since peek has already moved pos_ past the token; without a peek before
  // it, nothing is skipped.
  void take() { peeked_.reset(); }

 private:
  char32_t char_at(size_t pos, size_t* next) const {
    *next = pos;
    return decode_utf8(text_, next);
  }
  void skip_white_space() {
    while (pos_ < text_.size()) {
      size_t next;
      if (!is_white_space(char_at(pos_, &next))) return;
      pos_ = next;
    }
  }

  Result<Token> read() {
    // The default token is kEnd and pos_ stays put, so reading again at the end gives kEnd again.
    if (pos_ >= text_.size()) return Token{};
    size_t next;
    char32_t c = char_at(pos_, &next);
    // A space counts as a combinator only when no operator follows the white space: in "a > b" it
    // is dropped and the inner read starts on '>' itself, so the recursion is one level deep.
    if (c == ' ') {
      pos_ = next;
      skip_white_space();
      if (pos_ < text_.size()) {
        char32_t after = char_at(pos_, &next);
        if (after == '+' || after == '>' || after == '~') return read();
      }
      return Token{Token::Type::kCombinator, ' ', {}};
    }
    switch (c) {
      case '+':
      case '>':
      case '~':
        pos_ = next;
        // Left in place, this white space would come out as a second combinator with no compound
        // between the two.
        skip_white_space();
        return Token{Token::Type::kCombinator, static_cast<char>(c), {}};
      case ',':
        pos_ = next;
        skip_white_space();
        return Token{Token::Type::kComma, 0, {}};
      case '(':
        pos_ = next;
        skip_white_space();
        return Token{Token::Type::kOpen, 0, {}};
      case ')':
        pos_ = next;
        return Token{Token::Type::kClose, 0, {}};
      case '.':
        pos_ = next;
        return Token{Token::Type::kDot, 0, {}};
      case ':':
        pos_ = next;
        return Token{Token::Type::kColon, 0, {}};
      default:
        break;
    }
    if (!is_name_char(c)) return illegal_character(c);
    // Name characters are ASCII, so the scan can go by bytes: those of a multi-byte character are
    // 0x80 or above and end the name.
    size_t start = pos_;
    while (pos_ < text_.size() && is_name_char(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    return Token{Token::Type::kName, 0, text_.substr(start, pos_ - start)};
  }

  std::string_view text_;
  size_t pos_ = 0;
  std::optional<Token> peeked_;
};

// A dot or colon is reported as unsupported even with no name before it, because that check
// precedes the missing-name one. Other tokens after the name are left for the caller.
Result<CompiledRule> parse_compound_selector(Tokenizer& tokens, LanguageId lang) {
  std::optional<uint16_t> kind;
  BRINDLE_TRY(first, tokens.peek());
  if (first.type == Token::Type::kName) {
    tokens.take();
    auto predicate = kind_predicate_from_name(first.name, lang);
    if (!predicate.ok()) return invalid_kind(std::move(predicate).error());
    kind = predicate->kind;
  }
  BRINDLE_TRY(after, tokens.peek());
  if (after.type == Token::Type::kDot) return unsupported("class-selector");
  if (after.type == Token::Type::kColon) return unsupported("pseudo-class-selector");
  if (!kind) return missing_selector();
  std::vector<CompiledRule> rules;
  rules.push_back(CompiledRule::kind(*kind));
  return CompiledRule::all(std::move(rules));
}

// For "a > b" the result is all[all[kind b], inside a up to the neighbor], so only b's direct
// parent is tried; '~' gives follows with end, which goes on through the earlier siblings.
CompiledRule combine(char combinator, CompiledRule left, CompiledRule right) {
  const bool ancestor = combinator == ' ' || combinator == '>';
  const bool near = combinator == '>' || combinator == '+';
  RelationalRule relation{std::move(left), near ? StopBy::neighbor() : StopBy::end(), std::nullopt};
  return all_of_two(std::move(right),
                    CompiledRule::relation(ancestor ? RuleType::kInside : RuleType::kFollows, std::move(relation)));
}

// An outer space left in the text would be read as a combinator lacking a compound on one side.
std::string_view trim_white_space(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t next = start;
    if (!is_white_space(decode_utf8(text, &next))) break;
    start = next;
  }
  size_t end = text.size();
  while (end > start) {
    // Step back to the first byte of the last character.
    size_t begin = end - 1;
    while (begin > start && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80) --begin;
    // For a three-byte character with end at 7, begin has gone 6, 5, 4, and decoding starts at 4.
    size_t next = begin;
    if (!is_white_space(decode_utf8(text, &next))) break;
    end = begin;
  }
  return text.substr(start, end - start);
}

}  // namespace

Result<CompiledRule> parse_kind_selector(std::string_view text, LanguageId lang) {
  Tokenizer tokens(trim_white_space(text));
  std::vector<CompiledRule> list;
  BRINDLE_TRY(start, tokens.peek());
  // Handled before the loop, where the compound parser would report a missing selector instead.
  if (start.type == Token::Type::kEnd) return build_any({});
  for (;;) {
    BRINDLE_TRY(left, parse_compound_selector(tokens, lang));
    for (int combinators = 0;; ++combinators) {
      BRINDLE_TRY(next, tokens.peek());
      if (next.type != Token::Type::kCombinator) break;
      // The count starts anew for each alternative. The 256th combinator arrives at count 255 and
      // is accepted, the 257th at 256 and is refused.
      if (combinators == kMaxSelectorCombinators) return too_many_combinators();
      tokens.take();
      BRINDLE_TRY(right, parse_compound_selector(tokens, lang));
      // "a b > c" first becomes b inside a, then c whose parent must match that whole rule.
      left = combine(next.combinator, std::move(left), std::move(right));
    }
    list.push_back(std::move(left));
    BRINDLE_TRY(next, tokens.peek());
    // A comma obliges another compound to follow, so "a," fails with the missing-selector error.
    if (next.type == Token::Type::kComma) {
      tokens.take();
      continue;
    }
    if (next.type != Token::Type::kEnd) return unexpected_token();
    break;
  }
  return build_any(std::move(list));
}

}  // namespace brindle
