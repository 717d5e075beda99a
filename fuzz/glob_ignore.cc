// Globs and ignore-file lines matched against paths.
// Input: a mode byte (unused bits are free for the mutator), pattern lines,
// NUL, path lines.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "walk/glob.h"
#include "walk/glob_set.h"
#include "walk/ignore_file.h"

using namespace brindle;
using namespace brindle::walk;

namespace {

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    out.push_back(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  (void)in.byte();
  std::string_view patterns = in.part();
  std::vector<std::string_view> lines = lines_of(patterns);
  std::vector<std::string_view> paths = lines_of(in.rest());
  if (lines.size() > 64 || paths.size() > 64) return 0;

  // Globs: the set matches a name exactly when one of its globs does alone.
  std::vector<std::string> globs;
  std::vector<GlobSet> singles;
  for (std::string_view line : lines) {
    Result<std::string> regex = glob_to_regex(line);
    (void)glob_literal_suffix(line);
    Result<GlobSet> one = GlobSet::build({std::string(line)});
    FUZZ_CHECK(regex.ok() || !one.ok());
    if (!one.ok()) continue;
    globs.emplace_back(line);
    singles.push_back(std::move(one).value());
  }
  Result<GlobSet> set = GlobSet::build(globs);
  FUZZ_CHECK(set.ok());
  for (std::string_view path : paths) {
    (void)file_name_of(path);
    bool any = false;
    for (const GlobSet& s : singles) any = any || s.matches(path);
    FUZZ_CHECK(set.value().matches(path) == any);
  }

  // Ignore lines: the last line that matches decides. A byte-order mark is
  // skipped only at the start of the file, so a later line that begins with
  // one reads differently alone.
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].starts_with("\xEF\xBB\xBF")) return 0;
  }
  IgnoreFile whole = IgnoreFile::parse(patterns);
  std::vector<IgnoreFile> each;
  for (std::string_view line : lines) each.push_back(IgnoreFile::parse(line));
  for (std::string_view path : paths) {
    for (bool is_dir : {false, true}) {
      IgnoreDecision expected = IgnoreDecision::kNone;
      for (const IgnoreFile& f : each) {
        IgnoreDecision d = f.match(path, is_dir);
        if (d != IgnoreDecision::kNone) expected = d;
      }
      FUZZ_CHECK(whole.match(path, is_dir) == expected);
    }
  }
  return 0;
}
