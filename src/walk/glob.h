// File-name globs, translated to RE2 syntax so that many of them can be
// matched at once by one RE2::Set in time linear in the name.
//
// Syntax: `*` (any run of characters but '/'), `?` (one character but '/'),
// `[...]`, `[!...]` and `[^...]` classes with ranges (a leading ']' and a
// leading or trailing '-' are literal), `{a,b}` alternates (nestable),
// `**` as a whole path component (`**/x`, `x/**`, `x/**/y`, `**`: any number
// of components; elsewhere it is a plain `*`) and `\` escaping the next
// character. Case-sensitive.
//
// Pure functions; thread-safe.
#ifndef BRINDLE_WALK_GLOB_H_
#define BRINDLE_WALK_GLOB_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace brindle::walk {

// Kinds of glob syntax errors; each has one fixed reason text.
enum class GlobErrorKind : int {
  kUnclosedClass = 1,   // "unclosed character class; missing ']'"
  kInvalidRange,        // "invalid range; '{start}' > '{end}'"
  kUnopenedAlternates,  // "unopened alternate group; missing '{' (maybe escape '}' with '[}]'?)"
  kUnclosedAlternates,  // "unclosed alternate group; missing '}' (maybe escape '{' with '[{]'?)"
  kDanglingEscape,      // "dangling '\\'"
  kRegex,               // the translated expression was refused by RE2
};

// The RE2 expression (without anchors; match it against the whole text) of
// `glob`. Error: message "error parsing glob '{glob}': {reason}", code a
// GlobErrorKind.
Result<std::string> glob_to_regex(std::string_view glob);

// When `glob` is "*" followed by a plain literal that begins with '.' and
// holds no '/' (the common "*.ts"), that literal (".ts"); else empty.
std::string_view glob_literal_suffix(std::string_view glob);

// The file-name part of a path: what follows the last '/'. Empty when the
// path is empty or ends with '/', "." or "..", which name no file.
std::string_view file_name_of(std::string_view path);

// Appends an RE2 character class of the code point ranges (inclusive),
// never matching '/'; an empty positive class matches nothing. Shared with
// the ignore-pattern translation.
void append_class_regex(const std::vector<std::pair<char32_t, char32_t>>& ranges, bool negated, std::string& out);

}  // namespace brindle::walk

#endif  // BRINDLE_WALK_GLOB_H_
