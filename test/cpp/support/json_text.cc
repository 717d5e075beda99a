/*
 * Turns JSON text into a JsonValue by recursive descent over one string view and one shared
 * cursor. parse_value looks at the next character and hands over to the object, array, string or
 * number routine, and the object and array routines call it again for their contents. Each routine
 * leaves the cursor just past what it consumed, and the first error ends the whole parse. The free
 * functions wrap this for tests: one returns the error, one aborts on it, and nested_not builds
 * deep values with a loop and no parsing at all.
 */
#include "support/json_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace brindle::test {

namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  Result<JsonValue> parse_document() {
    BRINDLE_TRY(v, parse_value(0));
    skip_ws();
    // A document is exactly one value: "nullx" reads null, stops at offset 4 and fails here.
    if (pos_ != s_.size()) return fail("trailing text");
    return v;
  }

 private:
  // The offset is wherever the cursor stands when the error is made, which is often just past the
  // faulty character rather than on it.
  Error fail(const std::string& what) const { return Error(what + " at offset " + std::to_string(pos_)); }

  void skip_ws() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\t' || s_[pos_] == '\r')) ++pos_;
  }

  bool eat(std::string_view word) {
    // substr throws if pos_ is beyond the end, so pos_ must never exceed the size. At the end it
    // yields an empty view, which matches none of the words passed in. On a mismatch the cursor
    // does not move, so callers can try one word after another.
    if (s_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  Result<JsonValue> parse_value(int depth) {
    skip_ws();
    if (pos_ >= s_.size()) return fail("unexpected end");
    char c = s_[pos_];
    if (c == '{' || c == '[') {
      // depth counts the containers already open around this one. The outermost is checked with 0,
      // so kMaxTestNesting nested containers pass and the next one fails before the recursion goes
      // deeper.
      if (depth >= kMaxTestNesting) return fail("too deep");
      return c == '{' ? parse_object(depth + 1) : parse_array(depth + 1);
    }
    if (c == '"') {
      BRINDLE_TRY(str, parse_string());
      return JsonValue::string(std::move(str));
    }
    if (eat("null")) return JsonValue::null();
    if (eat("true")) return JsonValue::boolean(true);
    if (eat("false")) return JsonValue::boolean(false);
    return parse_number();
  }

  Result<JsonValue> parse_object(int depth) {
    // Steps over the '{' that parse_value has seen but not consumed; parse_array and parse_string
    // start in the same way.
    ++pos_;
    JsonValue::Object members;
    skip_ws();
    // An empty object is accepted only here, before the loop. After a comma the loop insists on a
    // key, so {"a":1,} fails.
    if (eat("}")) return JsonValue::object(std::move(members));
    while (true) {
      skip_ws();
      if (pos_ >= s_.size() || s_[pos_] != '"') return fail("expected a key");
      BRINDLE_TRY(key, parse_string());
      skip_ws();
      if (!eat(":")) return fail("expected ':'");
      BRINDLE_TRY(v, parse_value(depth));
      // emplace leaves the map unchanged when the key exists, so a repeated key is an error rather
      // than a silent overwrite. The key is passed without a move because the message still needs
      // it.
      if (!members.emplace(key, std::move(v)).second) return fail("duplicate key " + key);
      skip_ws();
      if (eat("}")) return JsonValue::object(std::move(members));
      if (!eat(",")) return fail("expected ',' or '}'");
    }
  }

  Result<JsonValue> parse_array(int depth) {
    ++pos_;
    JsonValue::Array elements;
    skip_ws();
    if (eat("]")) return JsonValue::array(std::move(elements));
    while (true) {
      BRINDLE_TRY(v, parse_value(depth));
      elements.push_back(std::move(v));
      skip_ws();
      if (eat("]")) return JsonValue::array(std::move(elements));
      if (!eat(",")) return fail("expected ',' or ']'");
    }
  }

  Result<uint32_t> hex4() {
    // Checked once up front so that the loop can read four characters without testing for the end
    // each time.
    if (pos_ + 4 > s_.size()) return fail("short \\u escape");
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      char c = s_[pos_++];
      // Each digit shifts the earlier ones up by four bits: "00e9" ends as 0xE9.
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        v |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        v |= static_cast<uint32_t>(c - 'A' + 10);
      else
        return fail("bad \\u escape");
    }
    return v;
  }

  // Appends one code point as one to four UTF-8 bytes. U+00E9 takes the two-byte branch: 0xE9 >> 6
  // is 3, giving 0xC3, and its low six bits are 0x29, giving 0xA9. Surrogates are not rejected
  // here, so the caller must replace them first.
  static void put_utf8(uint32_t cp, std::string& out) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  Result<std::string> parse_string() {
    ++pos_;
    std::string out;
    while (true) {
      if (pos_ >= s_.size()) return fail("unterminated string");
      char c = s_[pos_++];
      if (c == '"') return out;
      if (c != '\\') {
        // Bytes outside escapes are copied unchanged, so UTF-8 in the input passes through without
        // being decoded.
        out.push_back(c);
        continue;
      }
      if (pos_ >= s_.size()) return fail("unterminated escape");
      char e = s_[pos_++];
      switch (e) {
        case '"':
          out.push_back('"');
          break;
        case '\\':
          out.push_back('\\');
          break;
        case '/':
          out.push_back('/');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          BRINDLE_TRY(cp, hex4());
          if (cp >= 0xD800 && cp < 0xDC00 && s_.substr(pos_, 2) == "\\u") {
            pos_ += 2;
            BRINDLE_TRY(lo, hex4());
            if (lo >= 0xDC00 && lo < 0xE000) {
              // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
              // 0x1F600.
              cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            } else {
              put_utf8(0xFFFD, out);
              cp = lo;
            }
          }
          if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;  // as JavaScript's UTF-8 read does
          put_utf8(cp, out);
          break;
        }
        default:
          return fail("bad escape");
      }
    }
  }

  Result<JsonValue> parse_number() {
    // Takes the longest run of characters that can occur in a number and leaves the judgement to
    // strtod. Letters other than e and E end the run, so strtod never sees "inf", "nan" or hex.
    size_t start = pos_;
    while (pos_ < s_.size() && std::string_view("+-0123456789.eE").find(s_[pos_]) != std::string_view::npos) ++pos_;
    if (start == pos_) return fail("unexpected character");
    // strtod needs a terminating NUL, which a string_view does not promise.
    std::string text(s_.substr(start, pos_ - start));
    char* end = nullptr;
    double d = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so for "1-2" end points at the '-' and
    // the text is refused.
    if (end != text.c_str() + text.size()) return fail("bad number " + text);
    // trunc(d) == d tests for a whole number, and the range is checked before the cast so that the
    // cast cannot overflow. -0 compares equal to 0 and lands here as unsigned 0.
    if (std::trunc(d) == d && d >= 0 && d <= 4294967295.0) return JsonValue::unsigned_int(static_cast<uint64_t>(d));
    if (std::trunc(d) == d && d >= -2147483648.0 && d <= -1) return JsonValue::signed_int(static_cast<int64_t>(d));
    return JsonValue::floating(d);
  }

  // A view, not a copy: the text must outlive the parser.
  std::string_view s_;
  size_t pos_ = 0;
};

}  // namespace

Result<JsonValue> parse_json_text(std::string_view text) { return Parser(text).parse_document(); }

JsonValue json(std::string_view text) {
  Result<JsonValue> r = parse_json_text(text);
  if (!r.ok()) {
    // Printed with an explicit length because the view need not end in a NUL.
    std::fprintf(stderr, "bad JSON test literal: %s\n%.*s\n", r.error().message().c_str(),
                 static_cast<int>(text.size()), text.data());
    std::abort();
  }
  return std::move(r).value();
}

JsonValue nested_not(int depth) {
  // Built from the inside out: the innermost {} comes first and each round wraps it once more, so
  // depth 2 gives {"not": {"not": {}}} and depth 0 gives {}.
  JsonValue v = JsonValue::object({});
  for (int i = 0; i < depth; ++i) {
    JsonValue::Object o;
    o.emplace("not", std::move(v));
    v = JsonValue::object(std::move(o));
  }
  return v;
}

}  // namespace brindle::test
