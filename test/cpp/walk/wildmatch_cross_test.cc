// Random ignore patterns checked against a direct transcription of git's
// wildmatch algorithm (WM_PATHNAME): the RE2 translation must agree with
// the backtracking reference on every pattern and path.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "walk/ignore_file.h"

namespace brindle::walk {
namespace {

// kMatch is 0, so results must be compared with it and not tested for truth. kNoMatch lets a star
// try the next text position, kAbortAll says no later position can help, and kAbortToStarStar says
// only a star that may cross slashes can go on.
enum { kMatch = 0, kNoMatch = 1, kAbortAll = -1, kAbortToStarStar = -2 };

bool class_match(const char* name, size_t len, unsigned char c) {
  // The name points into the pattern and does not end at len, so lengths are compared first.
  // Without that, "al" would pass as "alnum".
  auto is = [&](const char* n) { return std::strlen(n) == len && std::strncmp(name, n, len) == 0; };
  if (is("alnum")) return std::isalnum(c);
  if (is("alpha")) return std::isalpha(c);
  if (is("blank")) return c == ' ' || c == '\t';
  if (is("cntrl")) return std::iscntrl(c);
  if (is("digit")) return std::isdigit(c);
  if (is("graph")) return std::isgraph(c);
  if (is("lower")) return std::islower(c);
  if (is("print")) return std::isprint(c);
  if (is("punct")) return std::ispunct(c);
  if (is("space")) return std::isspace(c);
  if (is("upper")) return std::isupper(c);
  if (is("xdigit")) return std::isxdigit(c);
  return false;
}

// Tells an unknown class from a byte outside a known one: the first makes dowild give up, the
// second just leaves the bracket unmatched so far.
bool known_class(const char* name, size_t len) {
  for (const char* n :
       {"alnum", "alpha", "blank", "cntrl", "digit", "graph", "lower", "print", "punct", "space", "upper", "xdigit"}) {
    if (std::strlen(n) == len && std::strncmp(name, n, len) == 0) return true;
  }
  return false;
}

// git's dowild with WM_PATHNAME, ASCII only.
int dowild(const unsigned char* pattern, const unsigned char* p, const unsigned char* text) {
  // Pattern and text advance together here, so each case must leave p on the last character of the
  // element it consumed.
  for (; *p; text++, p++) {
    unsigned char p_ch = *p;
    unsigned char t_ch = *text;
    // With the text used up, only a star can still match, by taking nothing.
    if (t_ch == 0 && p_ch != '*') return kAbortAll;
    switch (p_ch) {
      case '\\':
        p_ch = *++p;
        if (p_ch == 0) return kAbortAll;
        if (t_ch != p_ch) return kNoMatch;
        continue;
      default:
        if (t_ch != p_ch) return kNoMatch;
        continue;
      case '?':
        if (t_ch == '/') return kNoMatch;
        continue;
      case '*': {
        bool match_slash;
        if (*++p == '*') {
          // p is on the second star, so p - 2 is the character before the first. It lies below
          // pattern when the stars open the pattern, which is why recursive calls pass the
          // original start along.
          const unsigned char* prev_p = p - 2;
          while (*++p == '*') {
          }
          if ((prev_p < pattern || *prev_p == '/') && (*p == 0 || *p == '/' || (p[0] == '\\' && p[1] == '/'))) {
            if (p[0] == '/' && dowild(pattern, p + 1, text) == kMatch) return kMatch;
            match_slash = true;
          } else {
            match_slash = false;
          }
        } else {
          match_slash = false;
        }
        if (*p == 0) {
          if (!match_slash && std::strchr(reinterpret_cast<const char*>(text), '/')) return kNoMatch;
          return kMatch;
        } else if (!match_slash && *p == '/') {
          // A single star before a slash can only end at the next slash, so the search jumps there
          // instead of trying each position.
          const char* slash = std::strchr(reinterpret_cast<const char*>(text), '/');
          if (slash == nullptr) return kNoMatch;
          text = reinterpret_cast<const unsigned char*>(slash);
          break;  // the '/' of the pattern matches it next
        }
        while (true) {
          if (t_ch == 0) break;
          // Tries the rest of the pattern here, first with the star taking nothing, then with one
          // more character each round.
          int matched = dowild(pattern, p, text);
          if (matched != kNoMatch) {
            if (!match_slash || matched != kAbortToStarStar) return matched;
          } else if (!match_slash && t_ch == '/') {
            return kAbortToStarStar;
          }
          t_ch = *++text;
        }
        return kAbortAll;
      }
      case '[': {
        p_ch = *++p;
        bool negated = false;
        if (p_ch == '!' || p_ch == '^') {
          negated = true;
          p_ch = *++p;
        }
        // Zero means that no range can start here. It is set again after a range or class, so the
        // second dash in "[a-c-e]" is a plain character.
        unsigned char prev_ch = 0;
        bool matched = false;
        do {
          // The body runs before the first test for the closing bracket, so in "[]a]" the first ]
          // is a member. A bracket left open ends here.
          if (!p_ch) return kAbortAll;
          if (p_ch == '\\') {
            p_ch = *++p;
            if (!p_ch) return kAbortAll;
            if (t_ch == p_ch) matched = true;
          } else if (p_ch == '-' && prev_ch && p[1] && p[1] != ']') {
            p_ch = *++p;
            if (p_ch == '\\') {
              p_ch = *++p;
              if (!p_ch) return kAbortAll;
            }
            // Both ends are included, and a reversed range such as c-a matches nothing.
            if (t_ch <= p_ch && t_ch >= prev_ch) matched = true;
            p_ch = 0;
          } else if (p_ch == '[' && p[1] == ':') {
            const unsigned char* s = p += 2;
            for (; (p_ch = *p) && p_ch != ']'; p++) {
            }
            if (!p_ch) return kAbortAll;
            // Length of the name without its closing colon: for "[:alpha:]" p is 6 past s, which
            // gives 5.
            long i = p - s - 1;
            if (i < 0 || p[-1] != ':') {
              // Not a class after all: go back to the [ and take it as a plain member. The
              // continue still runs the loop condition, which steps on to the colon.
              p = s - 2;
              p_ch = '[';
              if (t_ch == p_ch) matched = true;
              continue;
            }
            if (!known_class(reinterpret_cast<const char*>(s), static_cast<size_t>(i))) return kAbortAll;
            if (class_match(reinterpret_cast<const char*>(s), static_cast<size_t>(i), t_ch)) matched = true;
            p_ch = 0;
          } else if (t_ch == p_ch) {
            matched = true;
          }
        } while (prev_ch = p_ch, (p_ch = *++p) != ']');
        // A slash fails even when the bracket lists it or is negated, so "[!a]" does not match
        // one.
        if (matched == negated || t_ch == '/') return kNoMatch;
        continue;
      }
    }
  }
  // Text left over is kNoMatch and not an abort, so an enclosing star can still retry further
  // along.
  return *text ? kNoMatch : kMatch;
}

bool wildmatch(const std::string& pattern, const std::string& text) {
  auto* p = reinterpret_cast<const unsigned char*>(pattern.c_str());
  return dowild(p, p, reinterpret_cast<const unsigned char*>(text.c_str())) == kMatch;
}

TEST(WildmatchCrossTest, TranslationAgreesWithGitsAlgorithm) {
  // The fixed seed repeats the same patterns on each run with a given standard library, so a
  // reported failure can be reproduced.
  std::mt19937 rng(20261221);
  const std::vector<std::string> pattern_tokens = {"a", "b", "/",  "*", "**",        "?",        "[",   "]",   "!",
                                                   "^", "-", "\\", ":", "[:alpha:]", "[:nope:]", "**/", "/**", "ab"};
  const std::string text_chars = "ab/-]![:^*?\\";
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  int compared = 0;
  for (int iter = 0; iter < 6000; ++iter) {
    std::string body;
    for (size_t n = 1 + pick(7); n > 0; --n) body += pattern_tokens[pick(pattern_tokens.size())];
    // Anchored ("x/" in front), ending in a plain letter: what is compared is
    // the wildcard translation, not the line syntax around it.
    const std::string pattern = "x/" + body + "e";
    IgnoreFile file = IgnoreFile::parse(pattern);
    for (int t = 0; t < 25; ++t) {
      std::string text;
      if (t % 2 == 0) {
        for (size_t n = pick(8); n > 0; --n) text += text_chars[pick(text_chars.size())];
      } else {
        // Near the pattern, so that many paths match: wildcards and
        // brackets become short runs of likely characters.
        const std::vector<std::string> fill = {"", "a", "b", "a/", "/b", "-", "ab/a", "]"};
        // Every special character gets its own fill: "a?b" may become "aab" or "a/bb", and the two
        // stars of "**" are filled separately.
        for (char c : body) {
          if (std::strchr("*?[]\\:", c)) {
            text += fill[pick(fill.size())];
          } else {
            text += c;
          }
        }
      }
      const std::string path = "x/" + text + "e";
      const bool expected = wildmatch(pattern, path);
      const bool actual = file.match(path, false) == IgnoreDecision::kIgnore;
      if (expected != actual) {
        ADD_FAILURE() << "pattern " << pattern << " path " << path << " git " << expected << " ours " << actual;
        // Counts disagreements only; the test stops at the 21st to keep the output readable.
        if (++compared > 20) return;
      }
    }
  }
}

}  // namespace
}  // namespace brindle::walk
