/*
 * Compiles user patterns into RE2 programs and searches UTF-8 text with them. A pattern first
 * passes a nesting check, then a rewrite that replaces class escapes with explicit code point
 * ranges computed from ICU, and the result goes to RE2. The ranges are built once per process and
 * shared by later compilations. Searching uses just the finished program.
 */
#include "core/regex.h"

#include <algorithm>

#include <unicode/uniset.h>
#include <unicode/uset.h>

#include <cstdio>
#include <vector>

namespace brindle {
namespace {

// Range lists ("\x{30}-\x{39}\x{660}-...") usable both inside and outside a
// bracket expression. Surrogates are left out: RE2 matches UTF-8, where they
// cannot occur.
std::string ranges_of(const icu::UnicodeSet& set) {
  // The longest piece, two six-digit code points such as \x{10FFFF}-\x{10FFFF}, takes 21
  // characters and a terminator, so 32 bytes are enough.
  std::string out;
  char buf[32];
  for (int32_t i = 0; i < set.getRangeCount(); ++i) {
    UChar32 a = set.getRangeStart(i);
    UChar32 b = set.getRangeEnd(i);
    if (a == b) {
      std::snprintf(buf, sizeof buf, "\\x{%X}", static_cast<unsigned>(a));
    } else {
      std::snprintf(buf, sizeof buf, "\\x{%X}-\\x{%X}", static_cast<unsigned>(a), static_cast<unsigned>(b));
    }
    out.append(buf);
  }
  return out;
}

struct ClassTable {
  std::string digit, not_digit, space, not_space, word, not_word;
};

icu::UnicodeSet make_set(const char16_t* spec) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeSet set(icu::UnicodeString(spec), status);
  if (U_FAILURE(status)) set.clear();
  return set;
}

// Takes the set by value, so the caller's copy keeps its members. An ICU complement covers the
// whole code point range including surrogates, which therefore have to be removed again here.
std::string complement_ranges(icu::UnicodeSet set) {
  set.complement();
  set.remove(0xD800, 0xDFFF);
  return ranges_of(set);
}

// The function-local static is initialized once even when several threads compile their first
// pattern together, and it lives on, so the pointers class_for returns stay valid.
const ClassTable& classes() {
  static const ClassTable table = [] {
    ClassTable t;
    icu::UnicodeSet digit = make_set(u"[\\p{Nd}]");
    icu::UnicodeSet space = make_set(u"[\\p{White_Space}]");
    icu::UnicodeSet word = make_set(u"[\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\p{Join_Control}]");
    t.digit = ranges_of(digit);
    t.not_digit = complement_ranges(digit);
    t.space = ranges_of(space);
    t.not_space = complement_ranges(space);
    t.word = ranges_of(word);
    t.not_word = complement_ranges(word);
    return t;
  }();
  return table;
}

const std::string* class_for(char c) {
  const ClassTable& t = classes();
  switch (c) {
    case 'd':
      return &t.digit;
    case 'D':
      return &t.not_digit;
    case 's':
      return &t.space;
    case 'S':
      return &t.not_space;
    case 'w':
      return &t.word;
    case 'W':
      return &t.not_word;
    default:
      return nullptr;
  }
}

bool is_group_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

}  // namespace

// One pass from left to right. Each branch consumes a whole construct, so the characters inside it
// are not mistaken for syntax, and `in_class` records whether `i` stands inside brackets. For
// example, `(?<n>\d)` becomes `(?P<n>[...])` with the digit ranges in the brackets.
std::string rewrite_regex_syntax(std::string_view p) {
  std::string out;
  out.reserve(p.size());
  bool in_class = false;
  size_t i = 0;
  const size_t n = p.size();
  while (i < n) {
    char c = p[i];
    if (c == '\\') {
      if (i + 1 >= n) {
        out.push_back(c);  // a trailing backslash: RE2 reports it
        ++i;
        continue;
      }
      char d = p[i + 1];
      if (d == 'Q' && !in_class) {
        // Literal text up to \E (or the end) is copied untouched.
        size_t end = p.find("\\E", i + 2);
        size_t stop = end == std::string_view::npos ? n : end + 2;
        out.append(p.substr(i, stop - i));
        i = stop;
        continue;
      }
      // Inside brackets the bare ranges join the surrounding class. This works for \D, \S and \W
      // too, because their table entries are already complemented and need no '^' of their own.
      if (const std::string* cls = class_for(d)) {
        if (in_class) {
          out.append(*cls);
        } else {
          out.push_back('[');
          out.append(*cls);
          out.push_back(']');
        }
        i += 2;
        continue;
      }
      // The one-letter form such as \pL has no brace and falls through to the pair copy below,
      // which gives the same text.
      if ((d == 'p' || d == 'P') && i + 2 < n && p[i + 2] == '{') {
        size_t close = p.find('}', i + 3);
        size_t stop = close == std::string_view::npos ? n : close + 1;
        out.append(p.substr(i, stop - i));
        i = stop;
        continue;
      }
      // Both characters are consumed together, so an escaped bracket does not open or close a
      // class, and in `\\d` the second backslash does not start a class escape.
      out.push_back(c);
      out.push_back(d);
      i += 2;
      continue;
    }
    if (in_class) {
      // Copied whole because the ']' of `[:alpha:]` would otherwise end the class early, and a
      // following \d would then gain brackets of its own.
      if (c == '[' && i + 1 < n && p[i + 1] == ':') {
        size_t close = p.find(":]", i + 2);
        if (close != std::string_view::npos) {
          out.append(p.substr(i, close + 2 - i));
          i = close + 2;
          continue;
        }
      }
      if (c == ']') in_class = false;
      out.push_back(c);
      ++i;
      continue;
    }
    if (c == '[') {
      in_class = true;
      out.push_back(c);
      ++i;
      if (i < n && p[i] == '^') out.push_back(p[i++]);
      if (i < n && p[i] == ']') out.push_back(p[i++]);  // a leading ']' is literal
      continue;
    }
    // Requiring a name character leaves `(?<=` and `(?<!` unchanged, so RE2 rejects them as the
    // user wrote them.
    if (c == '(' && p.substr(i, 3) == "(?<" && i + 3 < n && is_group_name_start(p[i + 3])) {
      out.append("(?P<");
      i += 3;
      continue;
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

namespace {

constexpr int kMaxNesting = 250;
// RE2 gives two thirds of its budget to the compiled program and the rest to
// the search caches: a 10 MiB program with room for the 2 MiB cache.
constexpr int64_t kMaxMem = int64_t{15} << 20;

// The deepest nesting of groups, outside character classes.
int group_depth(std::string_view p) {
  // Scans the pattern as the user wrote it, skipping escaped characters: `(a(b)c)` gives 2 and
  // `\(a` gives 0.
  int depth = 0;
  int deepest = 0;
  bool in_class = false;
  for (size_t i = 0; i < p.size(); ++i) {
    char c = p[i];
    if (c == '\\') {
      ++i;
    } else if (in_class) {
      if (c == ']') in_class = false;
    } else if (c == '[') {
      in_class = true;
      if (i + 1 < p.size() && p[i + 1] == '^') ++i;
      if (i + 1 < p.size() && p[i + 1] == ']') ++i;  // a leading ']' is literal
    } else if (c == '(') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ')') {
      // Clamped at zero so that a stray ')' cannot hide later nesting: `)((` still counts 2.
      depth = std::max(0, depth - 1);
    }
  }
  return deepest;
}

}  // namespace

Result<Regex> Regex::compile(std::string_view pattern) {
  // Checked before RE2 parses anything, so a too deeply nested pattern gets its own error code.
  if (group_depth(pattern) > kMaxNesting) {
    return Error("regex nests deeper than " + std::to_string(kMaxNesting) + " levels",
                 kRegexNestingTooDeep);
  }
  re2::RE2::Options options;
  options.set_max_mem(kMaxMem);
  options.set_encoding(re2::RE2::Options::EncodingUTF8);
  options.set_log_errors(false);
  options.set_case_sensitive(true);
  options.set_dot_nl(false);
  options.set_longest_match(false);
  std::string rewritten = rewrite_regex_syntax(pattern);
  auto re = std::make_shared<const re2::RE2>(rewritten, options);
  if (!re->ok()) {
    // RE2 quotes the faulty piece; quote the user's text rather than the
    // expanded class ranges when the plain text fails the same way.
    std::string message = re->error();
    // The plain text may compile, or fail with another code, when the expanded ranges cause the
    // failure, for instance by exceeding the memory budget. The message for the rewritten text is
    // kept then, so message and code agree.
    if (rewritten != pattern) {
      re2::RE2 plain(re2::StringPiece(pattern.data(), pattern.size()), options);
      if (!plain.ok() && plain.error_code() == re->error_code()) message = plain.error();
    }
    return Error(std::move(message), static_cast<int>(re->error_code()));
  }
  return Regex(std::string(pattern), std::move(re));
}

bool Regex::search(std::string_view text) const {
  // Asking for zero submatches lets RE2 answer yes or no without locating the match.
  return re_->Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), re2::RE2::UNANCHORED, nullptr, 0);
}

bool Regex::search_from(std::string_view text, size_t start, std::string_view* groups, int n) const {
  // A start equal to the size is allowed, since an empty match can occur at the very end.
  if (start > text.size()) return false;
  std::vector<re2::StringPiece> pieces(static_cast<size_t>(n > 0 ? n : 0));
  // The whole text is passed with an offset instead of a cut-off suffix, so '^' and \b at `start`
  // still see what comes before it.
  bool ok = re_->Match(re2::StringPiece(text.data(), text.size()), start, text.size(), re2::RE2::UNANCHORED,
                       pieces.data(), n);
  if (!ok) return false;
  for (int k = 0; k < n; ++k) {
    // A null pointer marks a group that took no part, while a group that matched the empty text
    // keeps a non-null one. The views point into `text` and must not outlive it.
    groups[k] = pieces[k].data() == nullptr ? std::string_view() : std::string_view(pieces[k].data(), pieces[k].size());
  }
  return true;
}

}  // namespace brindle
