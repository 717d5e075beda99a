/*
 * Builds the matcher that tells by file name whether a path is of a selected type. Adding checks
 * the type name and selecting checks nothing; both only record, so they may come in any order, and
 * build then resolves the selection and hands the gathered globs to GlobSet.
 */
#include "walk/file_types.h"

#include <re2/re2.h>

#include "walk/glob.h"

namespace brindle::walk {

bool is_valid_type_name(std::string_view name) {
  if (name.empty() || name == "all") return false;
  // Letters and digits of any script: RE2's Unicode classes, compiled once.
  static const RE2* const kName = new RE2("[\\p{L}\\p{N}]+");
  return RE2::FullMatch(re2::StringPiece(name.data(), name.size()), *kName);
}

bool FileTypes::matches_path(std::string_view path) const {
  std::string_view name = file_name_of(path);
  // The glob "*" translates to an expression that also matches empty text, so a path such as
  // "src/" has to be turned away first.
  return !name.empty() && set_.matches(name);
}

Status FileTypesBuilder::add(std::string_view type_name, std::string_view glob) {
  if (!is_valid_type_name(type_name)) {
    return Error(kInvalidTypeNameMessage, static_cast<int>(FileTypeErrorKind::kInvalidName));
  }
  definitions_.push_back({std::string(type_name), std::string(glob)});
  return Ok{};
}

void FileTypesBuilder::select(std::string_view type_name) { selected_.emplace_back(type_name); }

Result<std::shared_ptr<const FileTypes>> FileTypesBuilder::build() const {
  std::vector<std::string> globs;
  for (const std::string& name : selected_) {
    bool found = false;
    // The scan goes on after a hit because a type may have several globs.
    for (const Definition& d : definitions_) {
      if (d.name == name) {
        globs.push_back(d.glob);
        found = true;
      }
    }
    // Runs before the globs are compiled, so an unknown type is reported ahead of a bad glob.
    if (!found) return Error(kUnknownTypeMessage, static_cast<int>(FileTypeErrorKind::kUnknownType));
  }
  // Globs of unselected types are compiled too: a bad glob fails the build
  // wherever it was added.
  for (const Definition& d : definitions_) {
    BRINDLE_TRY(unused, glob_to_regex(d.glob));
    (void)unused;
  }
  BRINDLE_TRY(set, GlobSet::build(globs));
  auto types = std::make_shared<FileTypes>();
  types->set_ = std::move(set);
  return std::shared_ptr<const FileTypes>(std::move(types));
}

}  // namespace brindle::walk
