// IgnoreFile: one parsed ignore file (.gitignore, .ignore, info/exclude, the
// global excludes file) in git's pattern language, and its matcher.
//
// Lines (as gitignore(5) and git's dir.c / wildmatch.c define them): blank
// lines and lines starting with '#' are skipped ("\#" is a literal '#');
// trailing spaces are dropped unless escaped with '\'; a leading '!' negates
// ("\!" is literal); a trailing '/' limits the pattern to directories; a
// pattern with a '/' at its start or middle is anchored to the ignore file's
// directory (a leading '/' is dropped), any other is matched against the
// last component at every depth; `*` and `?` never match '/', `[...]` with
// `!`/`^`, ranges and [:class:] names never matches '/'; `**` as a whole
// component spans directories; other runs of stars are one `*`; '\' escapes
// the next character. A pattern git would refuse to match (an unclosed
// bracket, an unknown class name, a trailing '\') never matches. A UTF-8 BOM
// at the start is skipped. Matching is case-sensitive.
//
// Precedence: the last matching line decides.
//
// Lookup: literal names, literal anchored paths and "*.ext" names come from
// hash tables; the remaining patterns sit in one RE2::Set that says whether
// any of them matches, and only then are they tried one by one from the last.
// Matching allocates nothing.
//
// Immutable after parsing; safe to share between threads.
#ifndef BRINDLE_WALK_IGNORE_FILE_H_
#define BRINDLE_WALK_IGNORE_FILE_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace re2 {
class RE2;
}

namespace brindle::walk {

enum class IgnoreDecision { kNone, kIgnore, kAllow };

class IgnoreFile {
 public:
  IgnoreFile();
  ~IgnoreFile();
  IgnoreFile(IgnoreFile&&) noexcept;
  IgnoreFile& operator=(IgnoreFile&&) noexcept;

  // Parses the text of an ignore file. Never fails: lines that cannot match
  // are kept as lines that never match.
  static IgnoreFile parse(std::string_view contents);

  // Reads and parses the file at `path`; nullptr when it does not exist or
  // cannot be read (an unreadable ignore file is skipped, as git does).
  static std::shared_ptr<const IgnoreFile> read(const std::string& path);

  // The decision of the last line that matches `rel_path` (relative to the
  // file's directory, components joined by '/', no leading or trailing '/').
  IgnoreDecision match(std::string_view rel_path, bool is_dir) const;

  size_t pattern_count() const { return patterns_.size(); }

 private:
  struct Pattern {
    bool negated = false;
    bool dir_only = false;
  };
  // Index of the last matching line for files and for directories.
  struct Best {
    int any = -1;  // lines that match files and directories
    int dir = -1;  // lines that match directories only
  };
  struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Table = std::unordered_map<std::string, Best, StringHash, std::equal_to<>>;
  struct RegexSet;

  void add_line(std::string_view line);
  static void note(Table& table, std::string_view key, int index, bool dir_only);
  int last_match(std::string_view rel_path, bool is_dir) const;

  std::vector<Pattern> patterns_;
  Table names_;     // literal last components
  Table paths_;     // literal anchored paths
  Table suffixes_;  // "*.ext": the suffix, dot included
  std::unique_ptr<RegexSet> regexes_;
};

}  // namespace brindle::walk

#endif  // BRINDLE_WALK_IGNORE_FILE_H_
