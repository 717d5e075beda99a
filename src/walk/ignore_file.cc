/*
 * Turns the text of an ignore file into lookup structures and finds which line decides for a path.
 * Parsing strips each line's markers and sends the rest to a hash table, when it is a plain name,
 * a plain path or a star-dot suffix, or else to a translated RE2 pattern. Kept lines share one
 * numbering, their index in patterns_, so hits from different structures can be compared and the
 * highest index wins. The regex set must be compiled after the last line is added and before the
 * first lookup, which parse sees to.
 */
#include "walk/ignore_file.h"

#include <re2/re2.h>
#include <re2/set.h>

#include <optional>

#include "base/utf.h"
#include "walk/glob.h"
#include "walk/read_file.h"

namespace brindle::walk {
namespace {

using Ranges = std::vector<std::pair<char32_t, char32_t>>;

// The ASCII ranges of a [:name:] class (git's ctype is ASCII-only); false
// for an unknown name, which makes git's matcher give up on the pattern.
bool add_posix_class(std::string_view name, Ranges& out) {
  auto r = [&](char32_t a, char32_t b) { out.emplace_back(a, b); };
  if (name == "alnum") {
    r('0', '9');
    r('A', 'Z');
    r('a', 'z');
  } else if (name == "alpha") {
    r('A', 'Z');
    r('a', 'z');
  } else if (name == "blank") {
    r(' ', ' ');
    r('\t', '\t');
  } else if (name == "cntrl") {
    r(0, 0x1F);
    r(0x7F, 0x7F);
  } else if (name == "digit") {
    r('0', '9');
  } else if (name == "graph") {
    r(0x21, 0x7E);
  } else if (name == "lower") {
    r('a', 'z');
  } else if (name == "print") {
    r(0x20, 0x7E);
  } else if (name == "punct") {
    r('!', '/');
    r(':', '@');
    r('[', '`');
    r('{', '~');
  } else if (name == "space") {
    r('\t', '\r');
    r(' ', ' ');
  } else if (name == "upper") {
    r('A', 'Z');
  } else if (name == "xdigit") {
    r('0', '9');
    r('A', 'F');
    r('a', 'f');
  } else
    return false;
  return true;
}

// Translates a bracket expression starting at pat[*i] == '[' the way git's
// wildmatch reads it; advances *i past the closing ']'. nullopt when git
// would abort the match (no closing ']', a bad class name, a dangling '\').
std::optional<std::string> translate_bracket(std::string_view pat, size_t* i) {
  // *i is written only on success; on nullopt the caller gives up the whole pattern.
  size_t p = *i + 1;
  bool negated = false;
  if (p < pat.size() && (pat[p] == '!' || pat[p] == '^')) {
    negated = true;
    ++p;
  }
  Ranges ranges;
  char32_t prev = 0;  // previous single character, 0 after a range or class
  bool first = true;
  while (true) {
    if (p >= pat.size()) return std::nullopt;
    // A ']' in first place, also after '!' or '^', is an ordinary member: "[]a]" holds ']' and
    // 'a'.
    if (pat[p] == ']' && !first) {
      ++p;
      break;
    }
    first = false;
    char32_t c = 0;
    if (pat[p] == '\\') {
      ++p;
      if (p >= pat.size()) return std::nullopt;
      c = decode_utf8(pat, &p);
      ranges.emplace_back(c, c);
      prev = c;
    } else if (pat[p] == '-' && prev != 0 && p + 1 < pat.size() && pat[p + 1] != ']') {
      // Here '-' joins two ends. In "[a-]" it stays literal because ']' follows, and "[a-c-e]"
      // holds a to c, '-' and 'e', because prev is cleared after the first range.
      ++p;
      if (pat[p] == '\\') {
        ++p;
        if (p >= pat.size()) return std::nullopt;
      }
      char32_t hi = decode_utf8(pat, &p);
      if (prev <= hi) ranges.emplace_back(prev, hi);  // a reversed range adds nothing
      prev = 0;
    } else if (pat[p] == '[' && p + 1 < pat.size() && pat[p + 1] == ':') {
      size_t s = p + 2;
      size_t close = pat.find(']', s);
      if (close == std::string_view::npos) return std::nullopt;
      // The length test keeps the opening ':' from also serving as the closing one: "[[:]" is a
      // class of '[' and ':'.
      if (close < s + 1 || pat[close - 1] != ':') {
        // No ":]": an ordinary '['.
        ranges.emplace_back('[', '[');
        prev = '[';
        ++p;
        continue;
      }
      if (!add_posix_class(pat.substr(s, close - 1 - s), ranges)) return std::nullopt;
      p = close + 1;
      prev = 0;
    } else {
      c = decode_utf8(pat, &p);
      ranges.emplace_back(c, c);
      prev = c;
    }
  }
  *i = p;
  std::string out;
  append_class_regex(ranges, negated, out);
  return out;
}

// The RE2 body of a wildmatch pattern (WM_PATHNAME semantics), or nullopt
// for a pattern that can never match.
std::optional<std::string> translate_pattern(std::string_view pat) {
  std::string out;
  std::string literal;
  // Literal text is collected and quoted in one piece. Each branch that emits regex syntax must
  // flush first, or the pieces would come out in the wrong order: "a.b?" becomes "a\.b[^/]".
  auto flush = [&] {
    if (!literal.empty()) {
      out.append(RE2::QuoteMeta(literal));
      literal.clear();
    }
  };
  size_t i = 0;
  while (i < pat.size()) {
    const char c = pat[i];
    if (c == '\\') {
      if (i + 1 >= pat.size()) return std::nullopt;  // git: a trailing '\' never matches
      size_t pos = i + 1;
      decode_utf8(pat, &pos);
      literal.append(pat.substr(i + 1, pos - i - 1));
      i = pos;
    } else if (c == '?') {
      flush();
      out.append("[^/]");
      ++i;
    } else if (c == '*') {
      flush();
      size_t j = i;
      while (j < pat.size() && pat[j] == '*') ++j;
      const bool component = j - i >= 2 && (i == 0 || pat[i - 1] == '/');
      if (component && j < pat.size() && pat[j] == '/') {
        out.append("(?:.*/)?");
        i = j + 1;
      } else if (component && j + 1 < pat.size() && pat[j] == '\\' && pat[j + 1] == '/') {
        // git spans directories here too, but always wants the '/'.
        out.append(".*/");
        i = j + 2;
      } else if (component && j == pat.size()) {
        out.append(".*");
        i = j;
      } else {
        out.append("[^/]*");
        i = j;
      }
    } else if (c == '[') {
      flush();
      auto cls = translate_bracket(pat, &i);
      if (!cls) return std::nullopt;
      out.append(*cls);
    } else {
      size_t pos = i;
      decode_utf8(pat, &pos);
      literal.append(pat.substr(i, pos - i));
      i = pos;
    }
  }
  flush();
  return out;
}

// The backslash counts too, so that escaped lines reach translate_pattern, which removes the
// escapes; the hash tables compare text as it stands.
bool has_wildcards(std::string_view s) { return s.find_first_of("*?[\\") != std::string_view::npos; }

// git's trim_trailing_spaces: drop the trailing run of spaces unless the
// first of them is escaped.
std::string_view trim_trailing_spaces(std::string_view line) {
  size_t last_space = std::string_view::npos;
  for (size_t p = 0; p < line.size(); ++p) {
    if (line[p] == ' ') {
      if (last_space == std::string_view::npos) last_space = p;
    } else if (line[p] == '\\') {
      ++p;
      if (p >= line.size()) return line;
      last_space = std::string_view::npos;
    } else {
      last_space = std::string_view::npos;
    }
  }
  return last_space == std::string_view::npos ? line : line.substr(0, last_space);
}

}  // namespace

// The set and the single matchers use the same options and both match the whole path (ANCHOR_BOTH
// here, FullMatch in last_match), so the set can stand in for trying each pattern.
struct IgnoreFile::RegexSet {
  RegexSet() : set(options(), RE2::ANCHOR_BOTH) {}
  static RE2::Options options() {
    RE2::Options o;
    o.set_log_errors(false);
    // File names may contain a newline; '.' has to match it for ".*" to span such names.
    o.set_dot_nl(true);
    o.set_max_mem(int64_t{32} << 20);
    return o;
  }
  RE2::Set set;
  bool compiled = false;
  // Line index and matcher of every pattern in the set, in line order.
  std::vector<std::pair<int, std::unique_ptr<RE2>>> lines;
};

// Defined here, where RegexSet is complete, because unique_ptr needs the full type to destroy it.
IgnoreFile::IgnoreFile() = default;
IgnoreFile::~IgnoreFile() = default;
IgnoreFile::IgnoreFile(IgnoreFile&&) noexcept = default;
IgnoreFile& IgnoreFile::operator=(IgnoreFile&&) noexcept = default;

// Indices only grow during parsing, so overwriting the slot leaves the last line for that key.
// Directory-only lines have their own slot, so "build/" after "build" does not hide the earlier
// line from files.
void IgnoreFile::note(Table& table, std::string_view key, int index, bool dir_only) {
  auto it = table.find(key);
  if (it == table.end()) it = table.emplace(std::string(key), Best{}).first;
  (dir_only ? it->second.dir : it->second.any) = index;
}

void IgnoreFile::add_line(std::string_view line) {
  // Goes before the trimming: a '\r' at the end would otherwise shield the spaces in front of it.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty() || line[0] == '#') return;
  line = trim_trailing_spaces(line);
  Pattern pattern;
  if (!line.empty() && line[0] == '!') {
    pattern.negated = true;
    line.remove_prefix(1);
  }
  if (!line.empty() && line.back() == '/') {
    pattern.dir_only = true;
    line.remove_suffix(1);
  }
  if (line.empty()) return;
  // Tested after the trailing '/' is gone, so "build/" still matches at every depth while
  // "src/build" is anchored.
  const bool anchored = line.find('/') != std::string_view::npos;
  if (anchored && line[0] == '/') line.remove_prefix(1);
  // Reached with nothing left by a line such as "//", which loses one slash as the directory
  // marker and one as the anchor.
  if (line.empty()) return;

  // Every path that keeps the line pushes exactly one Pattern, so this index stays valid; a
  // dropped line uses no number.
  const int index = static_cast<int>(patterns_.size());
  if (!has_wildcards(line)) {
    patterns_.push_back(pattern);
    note(anchored ? paths_ : names_, line, index, pattern.dir_only);
    return;
  }
  if (!anchored && line.size() >= 2 && line[0] == '*' && line[1] == '.' && !has_wildcards(line.substr(1))) {
    patterns_.push_back(pattern);
    note(suffixes_, line.substr(1), index, pattern.dir_only);
    return;
  }
  std::optional<std::string> body = translate_pattern(line);
  if (!body) return;  // never matches
  std::string regex = anchored ? "(?:" + *body + ")" : "(?:.*/)?(?:" + *body + ")";
  if (!regexes_) regexes_ = std::make_unique<RegexSet>();
  auto re = std::make_unique<RE2>(regex, RegexSet::options());
  if (!re->ok() || regexes_->set.Add(regex, nullptr) < 0) return;
  patterns_.push_back(pattern);
  regexes_->lines.emplace_back(index, std::move(re));
}

IgnoreFile IgnoreFile::parse(std::string_view contents) {
  IgnoreFile out;
  if (contents.substr(0, 3) == "\xEF\xBB\xBF") contents.remove_prefix(3);
  size_t start = 0;
  // The "<=" lets a last line without a newline through; start then becomes size + 1 and the loop
  // ends.
  while (start <= contents.size()) {
    size_t nl = contents.find('\n', start);
    if (nl == std::string_view::npos) nl = contents.size();
    out.add_line(contents.substr(start, nl - start));
    start = nl + 1;
  }
  if (out.regexes_) {
    if (out.regexes_->lines.empty() || !out.regexes_->set.Compile()) {
      // Without a usable prefilter every pattern is tried on its own.
      out.regexes_->compiled = false;
    } else {
      out.regexes_->compiled = true;
    }
    // add_line creates the set before it knows that RE2 accepts the pattern, so the set can be
    // left without lines.
    if (out.regexes_->lines.empty()) out.regexes_.reset();
  }
  return out;
}

std::shared_ptr<const IgnoreFile> IgnoreFile::read(const std::string& path) {
  auto data = read_whole_file(path);
  if (!data.ok()) return nullptr;
  return std::make_shared<const IgnoreFile>(parse(*data));
}

int IgnoreFile::last_match(std::string_view rel_path, bool is_dir) const {
  int best = -1;
  // Only ever raises best, so the order of the table lookups does not matter.
  auto take = [&](const Table& table, std::string_view key) {
    auto it = table.find(key);
    if (it == table.end()) return;
    if (it->second.any > best) best = it->second.any;
    if (is_dir && it->second.dir > best) best = it->second.dir;
  };
  const size_t slash = rel_path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? rel_path : rel_path.substr(slash + 1);
  if (!names_.empty()) take(names_, name);
  if (!paths_.empty()) take(paths_, rel_path);
  if (!suffixes_.empty()) {
    // Tries the suffix at every dot, since "*" may cover earlier ones: "a.tar.gz" looks up
    // ".tar.gz" and then ".gz".
    for (size_t dot = name.find('.'); dot != std::string_view::npos; dot = name.find('.', dot + 1)) {
      take(suffixes_, name.substr(dot));
    }
  }
  if (regexes_) {
    const re2::StringPiece text(rel_path.data(), rel_path.size());
    if (!regexes_->compiled || regexes_->set.Match(text, nullptr)) {
      for (auto it = regexes_->lines.rbegin(); it != regexes_->lines.rend(); ++it) {
        // Indices fall from here on, so no remaining regex can beat a hit that the tables already
        // gave.
        if (it->first <= best) break;
        if (patterns_[it->first].dir_only && !is_dir) continue;
        if (RE2::FullMatch(text, *it->second)) {
          best = it->first;
          break;
        }
      }
    }
  }
  return best;
}

IgnoreDecision IgnoreFile::match(std::string_view rel_path, bool is_dir) const {
  const int index = last_match(rel_path, is_dir);
  if (index < 0) return IgnoreDecision::kNone;
  return patterns_[index].negated ? IgnoreDecision::kAllow : IgnoreDecision::kIgnore;
}

}  // namespace brindle::walk
