// GlobSet: many file-name globs matched at once.
//
// "*.ext" globs (a star and a literal suffix that begins with '.') go to a
// hash set of suffixes, probed once per '.' of the name; all other globs are
// compiled together into one anchored RE2::Set, so a lookup costs one pass
// over the name whatever the number of globs. Matching allocates nothing.
//
// Immutable after `build`; safe to share between threads (RE2::Set matching
// is thread-safe).
#ifndef BRINDLE_WALK_GLOB_SET_H_
#define BRINDLE_WALK_GLOB_SET_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/error.h"

namespace re2 {
class RE2;
}

namespace brindle::walk {

class GlobSet {
 public:
  GlobSet();
  ~GlobSet();
  GlobSet(GlobSet&&) noexcept;
  GlobSet& operator=(GlobSet&&) noexcept;

  // Compiles the globs. Error: the first glob's "error parsing glob ..."
  // error, or an RE2 set failure with the same form.
  static Result<GlobSet> build(const std::vector<std::string>& globs);

  // Whether `text` matches any glob as a whole.
  bool matches(std::string_view text) const;
  bool empty() const { return suffixes_.empty() && !set_; }

 private:
  struct SetHolder;
  struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_set<std::string, StringHash, std::equal_to<>> suffixes_;  // ".ts", ".d.ts", ...
  std::unique_ptr<SetHolder> set_;
};

}  // namespace brindle::walk

#endif  // BRINDLE_WALK_GLOB_SET_H_
