/*
 * Translates a glob into one RE2 expression in a single left-to-right pass: plain characters
 * collect in a buffer that is quoted and written out before each operator, and bracket classes
 * become code point ranges written by a shared helper. The finished expression is compiled once as
 * a check before it is returned. GlobSet runs the translation on every glob, even those whose
 * literal suffix then lets them bypass the regex set. Nothing is kept between calls.
 */
#include "walk/glob.h"

#include <re2/re2.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "base/utf.h"

namespace brindle::walk {
namespace {

Error glob_error(std::string_view glob, GlobErrorKind kind, std::string reason) {
  return Error("error parsing glob '" + std::string(glob) + "': " + reason, static_cast<int>(kind));
}

// The hex form keeps characters such as ']', '^' and '-' from being read as class syntax: '-' is
// written as \x{2D}.
void append_code_point(char32_t c, std::string& out) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\x{%X}", static_cast<unsigned>(c));
  out.append(buf);
}

}  // namespace

void append_class_regex(const std::vector<std::pair<char32_t, char32_t>>& ranges, bool negated, std::string& out) {
  if (negated) {
    out.append("[^/");
    for (auto [lo, hi] : ranges) {
      append_code_point(lo, out);
      if (hi != lo) {
        out.push_back('-');
        append_code_point(hi, out);
      }
    }
    out.push_back(']');
    return;
  }
  std::string body;
  for (auto [lo, hi] : ranges) {
    // Split around '/'.
    std::pair<char32_t, char32_t> parts[2] = {{lo, hi}, {1, 0}};
    // A positive class has to be cut, since RE2 cannot subtract '/' from it: '+' to '9' becomes
    // '+' to '.' and '0' to '9'. For a range of '/' alone both parts come out reversed and are
    // skipped below.
    if (lo <= U'/' && U'/' <= hi) {
      parts[0] = {lo, U'/' - 1};
      parts[1] = {U'/' + 1, hi};
    }
    for (auto [a, b] : parts) {
      if (a > b) continue;
      append_code_point(a, body);
      if (b != a) {
        body.push_back('-');
        append_code_point(b, body);
      }
    }
  }
  // Reached for "[/]", for example; writing "[]" would not be a valid expression.
  if (body.empty()) {
    out.append("[^\\x{0}-\\x{10FFFF}]");  // matches nothing
  } else {
    out.append("[").append(body).append("]");
  }
}

namespace {

std::string char_text(std::string_view glob, size_t start, size_t end) {
  return std::string(glob.substr(start, end - start));
}

}  // namespace

Result<std::string> glob_to_regex(std::string_view glob) {
  // The s flag lets the '.' written for "**" match a newline too, as file names may contain one.
  std::string out = "(?s:";
  std::string literal;
  // Must run before an operator is appended to `out`, or the pending text would land behind it and
  // change the order of the pattern.
  auto flush = [&] {
    if (!literal.empty()) {
      out.append(RE2::QuoteMeta(literal));
      literal.clear();
    }
  };
  int depth = 0;  // open alternate groups
  auto starts_component = [&](size_t i) {
    if (i == 0) return true;
    char p = glob[i - 1];
    return p == '/' || (depth > 0 && (p == '{' || p == ','));
  };
  size_t i = 0;
  while (i < glob.size()) {
    const char c = glob[i];
    switch (c) {
      case '\\': {
        if (i + 1 >= glob.size()) return glob_error(glob, GlobErrorKind::kDanglingEscape, "dangling '\\'");
        // Steps over the whole code point, so an escaped multibyte character is copied complete.
        // Going into `literal`, an escaped '*' is later quoted and loses its special meaning.
        size_t pos = i + 1;
        decode_utf8(glob, &pos);
        literal.append(glob.substr(i + 1, pos - (i + 1)));
        i = pos;
        break;
      }
      case '?':
        flush();
        out.append("[^/]");
        ++i;
        break;
      case '*': {
        flush();
        size_t j = i;
        while (j < glob.size() && glob[j] == '*') ++j;
        // Two or more stars cross '/' only as a whole component; "a**" and "**a" both fall through
        // to the plain star.
        const bool recursive = j - i >= 2 && starts_component(i);
        const bool at_end = j == glob.size() || (depth > 0 && (glob[j] == '}' || glob[j] == ','));
        if (recursive && j < glob.size() && glob[j] == '/') {
          out.append("(?:.*/)?");
          i = j + 1;
        } else if (recursive && at_end) {
          out.append(".*");
          i = j;
        } else {
          out.append("[^/]*");
          i = j;
        }
        break;
      }
      case '[': {
        flush();
        size_t j = i + 1;
        bool negated = false;
        if (j < glob.size() && (glob[j] == '!' || glob[j] == '^')) {
          negated = true;
          ++j;
        }
        std::vector<std::pair<char32_t, char32_t>> ranges;
        bool first = true;
        bool closed = false;
        while (j < glob.size()) {
          // A ']' in first place is a member, also after '!' or '^': "[]a]" holds ']' and 'a',
          // while "[]" is unclosed.
          if (glob[j] == ']' && !first) {
            closed = true;
            ++j;
            break;
          }
          first = false;
          size_t lo_start = j;
          if (glob[j] == '\\' && j + 1 < glob.size()) ++j;
          size_t pos = j;
          char32_t lo = decode_utf8(glob, &pos);
          size_t lo_end = pos;
          j = pos;
          // A '-' right before the closing ']' starts no range, so "[a-]" holds 'a' and '-'.
          if (j + 1 < glob.size() && glob[j] == '-' && glob[j + 1] != ']') {
            size_t hi_start = j + 1;
            size_t k = hi_start;
            if (glob[k] == '\\' && k + 1 < glob.size()) ++k;
            size_t hpos = k;
            char32_t hi = decode_utf8(glob, &hpos);
            if (hi < lo) {
              return glob_error(glob, GlobErrorKind::kInvalidRange,
                                "invalid range; '" + char_text(glob, lo_start, lo_end) + "' > '" +
                                    char_text(glob, hi_start, hpos) + "'");
            }
            ranges.emplace_back(lo, hi);
            j = hpos;
          } else {
            ranges.emplace_back(lo, lo);
          }
        }
        if (!closed) {
          return glob_error(glob, GlobErrorKind::kUnclosedClass, "unclosed character class; missing ']'");
        }
        append_class_regex(ranges, negated, out);
        i = j;
        break;
      }
      case '{':
        flush();
        out.append("(?:");
        ++depth;
        ++i;
        break;
      case '}':
        if (depth == 0) {
          return glob_error(glob, GlobErrorKind::kUnopenedAlternates,
                            "unopened alternate group; missing '{' (maybe escape '}' with '[}]'?)");
        }
        flush();
        out.push_back(')');
        --depth;
        ++i;
        break;
      case ',':
        if (depth > 0) {
          flush();
          out.push_back('|');
        } else {
          literal.push_back(',');
        }
        ++i;
        break;
      default: {
        size_t pos = i;
        decode_utf8(glob, &pos);
        literal.append(glob.substr(i, pos - i));
        i = pos;
        break;
      }
    }
  }
  if (depth > 0) {
    return glob_error(glob, GlobErrorKind::kUnclosedAlternates,
                      "unclosed alternate group; missing '}' (maybe escape '{' with '[{]'?)");
  }
  flush();
  out.push_back(')');
  RE2::Options options;
  // A refusal is reported through the returned error alone, not also logged by RE2.
  options.set_log_errors(false);
  RE2 check(out, options);
  if (!check.ok()) return glob_error(glob, GlobErrorKind::kRegex, check.error());
  return out;
}

std::string_view glob_literal_suffix(std::string_view glob) {
  if (glob.size() < 2 || glob[0] != '*' || glob[1] != '.') return {};
  std::string_view rest = glob.substr(1);
  // One special character rules out the suffix table: "*.d.ts" gives ".d.ts", but "*.{ts,js}"
  // gives an empty view and is matched by regex. The result points into `glob`, which must outlive
  // it.
  for (char c : rest) {
    switch (c) {
      case '*':
      case '?':
      case '[':
      case ']':
      case '{':
      case '}':
      case ',':
      case '\\':
      case '/':
        return {};
      default:
        break;
    }
  }
  return rest;
}

std::string_view file_name_of(std::string_view path) {
  size_t slash = path.rfind('/');
  // With a trailing '/', the substring starts at the end of `path` and is empty. The view returned
  // borrows from `path`.
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "." || name == "..") return {};
  return name;
}

}  // namespace brindle::walk
