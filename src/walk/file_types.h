// File types: named sets of file-name globs, and the matcher built from the
// selected ones.
//
// A builder collects (type name, glob) definitions and a selection of type
// names; `build` compiles the globs of the selected types into one
// `FileTypes`, which answers whether a file name matches any of them. Globs
// of the form "*.ext" are answered from a suffix table, every other glob by
// one RE2::Set, so the cost per name does not grow with the number of globs.
//
// `FileTypes` is immutable and safe to share between threads.
#ifndef BRINDLE_WALK_FILE_TYPES_H_
#define BRINDLE_WALK_FILE_TYPES_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "walk/glob_set.h"

namespace brindle::walk {

// Kinds of file-type errors (besides a glob's own GlobErrorKind).
enum class FileTypeErrorKind : int {
  kInvalidName = 100,  // "file pattern must compile": a name that is not letters and digits, or "all"
  kUnknownType = 101,  // "file type must be valid": a selected name without any glob
};

inline constexpr char kInvalidTypeNameMessage[] = "file pattern must compile";
inline constexpr char kUnknownTypeMessage[] = "file type must be valid";

// Whether `name` may name a file type: one or more Unicode letters or digits
// (no '-', '_', '.', space), and not "all".
bool is_valid_type_name(std::string_view name);

class FileTypes {
 public:
  FileTypes() = default;
  // Whether the file name (not a path) matches a glob of a selected type.
  bool matches_name(std::string_view file_name) const { return set_.matches(file_name); }
  // Whether the file name of `path` matches; a path without a file name
  // (empty, or ending with '/', "." or "..") matches nothing.
  bool matches_path(std::string_view path) const;

 private:
  friend class FileTypesBuilder;
  GlobSet set_;
};

class FileTypesBuilder {
 public:
  // Adds `glob` under `type_name`. Only the name is checked here (the glob
  // is compiled by `build`). Error: kInvalidName.
  Status add(std::string_view type_name, std::string_view glob);
  // Selects a type for the matcher; checked by `build`.
  void select(std::string_view type_name);
  // The matcher over the globs of the selected types. Errors: kUnknownType
  // for a selected name without globs; a glob's "error parsing glob ..."
  // error.
  Result<std::shared_ptr<const FileTypes>> build() const;

 private:
  struct Definition {
    std::string name;
    std::string glob;
  };
  std::vector<Definition> definitions_;
  std::vector<std::string> selected_;
};

}  // namespace brindle::walk

#endif  // BRINDLE_WALK_FILE_TYPES_H_
