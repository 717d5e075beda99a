// Regex: a compiled regular expression on RE2, shared by the regex rule key
// and the replace transformation.
//
// Syntax is RE2's Perl-like dialect (linear time: no look-around, no
// back-references), made closer to a Unicode-aware engine before compiling:
//   - \d \s \w and \D \S \W mean the Unicode classes (decimal digits,
//     White_Space, and letters, marks, decimal digits, connector punctuation
//     and the join controls), both outside and inside brackets; RE2 alone
//     reads them as ASCII;
//   - named groups may be written (?<name>...) as well as (?P<name>...).
// What stays different: \b and \B are ASCII word boundaries.
//
// Options: UTF-8, case-sensitive, '^' and '$' only at the ends of the text,
// '.' not matching "\n", leftmost-first (Perl) semantics.
//
// A Regex is an immutable value (copies share the compiled program) and may
// be searched from several threads at once; all per-search state lives in
// the caller's locals.
#ifndef BRINDLE_CORE_REGEX_H_
#define BRINDLE_CORE_REGEX_H_

#include <re2/re2.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace brindle {

// Code of the error for groups nested deeper than 250 levels (RE2's own
// error codes are all below it).
inline constexpr int kRegexNestingTooDeep = 1000;

class Regex {
 public:
  // Compiles `pattern` (UTF-8). Error: RE2's message for the syntax problem,
  // with RE2's ErrorCode as the code; "regex nests deeper than 250 levels";
  // a program over the memory budget (10 MiB program, 2 MiB cache) fails
  // with RE2's "pattern too large" error.
  static Result<Regex> compile(std::string_view pattern);

  // The pattern as the user wrote it, and as handed to RE2 after rewriting.
  const std::string& pattern() const { return pattern_; }
  const std::string& rewritten() const { return re_->pattern(); }

  // Whether a match occurs anywhere in `text` (not anchored).
  bool search(std::string_view text) const;

  // The leftmost match starting at or after byte `start` of `text`, filling
  // `groups[0..n)` (group 0 is the whole match; an unset group is a null
  // view). Returns false when there is none. REQUIRES: n <= num_groups() + 1.
  bool search_from(std::string_view text, size_t start, std::string_view* groups, int n) const;

  // Number of capturing groups (group 0 not counted).
  int num_groups() const { return re_->NumberOfCapturingGroups(); }
  // Group names to indices, and back.
  const std::map<std::string, int>& named_groups() const { return re_->NamedCapturingGroups(); }
  const std::map<int, std::string>& group_names() const { return re_->CapturingGroupNames(); }

  const re2::RE2& re2() const { return *re_; }

 private:
  Regex(std::string pattern, std::shared_ptr<const re2::RE2> re) : pattern_(std::move(pattern)), re_(std::move(re)) {}

  std::string pattern_;
  std::shared_ptr<const re2::RE2> re_;
};

// The pattern text handed to RE2: the class escapes and named-group syntax
// rewritten as described above, everything else unchanged. Exposed for
// tests.
std::string rewrite_regex_syntax(std::string_view pattern);

}  // namespace brindle

#endif  // BRINDLE_CORE_REGEX_H_
