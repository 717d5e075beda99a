#include "walk/glob_set.h"

#include <re2/set.h>

#include "walk/glob.h"

namespace brindle::walk {

struct GlobSet::SetHolder {
  explicit SetHolder(const RE2::Options& options) : set(options, RE2::ANCHOR_BOTH) {}
  RE2::Set set;
};

GlobSet::GlobSet() = default;
GlobSet::~GlobSet() = default;
GlobSet::GlobSet(GlobSet&&) noexcept = default;
GlobSet& GlobSet::operator=(GlobSet&&) noexcept = default;

Result<GlobSet> GlobSet::build(const std::vector<std::string>& globs) {
  GlobSet out;
  RE2::Options options;
  options.set_log_errors(false);
  // File names are bytes; a large budget keeps big sets of globs compiling.
  options.set_max_mem(int64_t{64} << 20);
  std::unique_ptr<SetHolder> holder;
  for (const std::string& glob : globs) {
    // Every glob is checked, the fast ones too, so that a bad one always fails.
    BRINDLE_TRY(regex, glob_to_regex(glob));
    std::string_view suffix = glob_literal_suffix(glob);
    if (!suffix.empty()) {
      out.suffixes_.emplace(suffix);
      continue;
    }
    if (!holder) holder = std::make_unique<SetHolder>(options);
    std::string error;
    if (holder->set.Add(regex, &error) < 0) {
      return Error("error parsing glob '" + glob + "': " + error, static_cast<int>(GlobErrorKind::kRegex));
    }
  }
  if (holder) {
    if (!holder->set.Compile()) {
      return Error("error parsing glob '" + globs.front() + "': the glob set is too large",
                   static_cast<int>(GlobErrorKind::kRegex));
    }
    out.set_ = std::move(holder);
  }
  return out;
}

bool GlobSet::matches(std::string_view text) const {
  if (!suffixes_.empty()) {
    // Every suffix that starts at a '.'.
    for (size_t dot = text.find('.'); dot != std::string_view::npos; dot = text.find('.', dot + 1)) {
      if (suffixes_.find(text.substr(dot)) != suffixes_.end()) {
        // The star never spans a '/'.
        if (text.substr(0, dot).find('/') == std::string_view::npos) return true;
        break;
      }
    }
  }
  return set_ && set_->set.Match(re2::StringPiece(text.data(), text.size()), nullptr);
}

}  // namespace brindle::walk
