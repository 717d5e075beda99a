// MetaVarToken: a meta-variable as read from a node's text or from a
// transformation source.
//
// With M the marker character (the language's expando character):
//   Single         M NAME (named nodes only) or M M NAME (any node)
//   Discard        M _... or M M _...  (bound nowhere)
//   Ellipsis       M M M alone or M M M _...
//   NamedEllipsis  M M M NAME (a node list)
// Name characters are A-Z, 0-9 and '_'; after a single or doubled sigil the
// first one is A-Z or '_'.
//
// A plain value.
#ifndef BRINDLE_CORE_META_VAR_H_
#define BRINDLE_CORE_META_VAR_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "language/language_id.h"

namespace brindle {

enum class MetaVarKind : uint8_t {
  kSingle,
  kDiscard,
  kEllipsis,
  kNamedEllipsis,
};

struct MetaVarToken {
  MetaVarKind kind = MetaVarKind::kEllipsis;
  std::string name;         // Single and NamedEllipsis; empty otherwise
  bool named_only = false;  // Single and Discard: the sigil was not doubled

  static MetaVarToken single(std::string name, bool named_only) {
    return MetaVarToken{MetaVarKind::kSingle, std::move(name), named_only};
  }
  static MetaVarToken discard(bool named_only) { return MetaVarToken{MetaVarKind::kDiscard, {}, named_only}; }
  static MetaVarToken ellipsis() { return MetaVarToken{MetaVarKind::kEllipsis, {}, false}; }
  static MetaVarToken named_ellipsis(std::string name) {
    return MetaVarToken{MetaVarKind::kNamedEllipsis, std::move(name), false};
  }

  bool is_ellipsis() const { return kind == MetaVarKind::kEllipsis || kind == MetaVarKind::kNamedEllipsis; }

  friend bool operator==(const MetaVarToken&, const MetaVarToken&) = default;
};

// Reads `text` (UTF-8) as a meta-variable marked by `marker`; nullopt when it
// is not one.
std::optional<MetaVarToken> parse_meta_variable_with(std::string_view text, char32_t marker);
std::optional<MetaVarToken> parse_meta_variable_with(std::u16string_view text, char32_t marker);

// The same with the expando character of `lang`.
std::optional<MetaVarToken> parse_meta_variable(std::string_view text, LanguageId lang);

// Debug text, e.g. "Single(A, named_only)", used by test dumps.
std::string to_string(const MetaVarToken& token);

}  // namespace brindle

#endif  // BRINDLE_CORE_META_VAR_H_
