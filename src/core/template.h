// ReplacementTemplate: the text of a fix or of a rewriter's fix, parsed once
// into text fragments and meta-variable holes, and expanded for each match.
//
// With M the language's meta-variable character ('$' for built-in
// languages, the registered one for dynamic languages; never the expando,
// since a template is not parsed as code):
//   M NAME, M M NAME  a single hole, or a transformed hole when NAME is one
//                     of the rule's transformation names
//   M M M NAME        a multi hole
// NAME is a run of A-Z, 0-9 and '_' (a digit may come first). Text that
// forms no hole stays in the fragments, so parsing never fails.
//
// Each hole remembers the indentation of the template line it starts on;
// a multi-line capture put into it is moved from the indentation of its
// own first line to that one.
//
// A parsed template is immutable; expansion only reads it and the
// environment, so one template may be expanded from several threads.
#ifndef BRINDLE_CORE_TEMPLATE_H_
#define BRINDLE_CORE_TEMPLATE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/capture_env.h"
#include "language/language_id.h"

namespace brindle {

// Which map of the CaptureEnv a hole is filled from.
enum class TemplateVarKind : uint8_t {
  kSingle = 0,
  kMulti = 1,
  kTransformed = 2,
};

struct TemplateVar {
  TemplateVarKind kind = TemplateVarKind::kSingle;
  std::string name;   // without markers
  size_t indent = 0;  // spaces that begin the template line the hole is on

  friend bool operator==(const TemplateVar&, const TemplateVar&) = default;
};

// PlainText when `holes` is empty (then `fragments` is the whole text);
// otherwise WithHoles: fragments[0], holes[0], fragments[1], ..., with
// fragments.size() == holes.size() + 1. Fragments are kept as UTF-16, the
// form expansion produces, and may be empty.
struct ReplacementTemplate {
  std::vector<std::u16string> fragments;
  std::vector<TemplateVar> holes;

  bool is_plain_text() const { return holes.empty(); }
};

// The hole that starts at text[0], which is expected to be `marker`, with its
// length in bytes (markers plus name); none when no name follows the
// counted markers (at most three). The indent of the result is 0: only
// parse_template knows the line it stands on.
std::optional<std::pair<TemplateVar, size_t>> scan_template_var(std::string_view text, char32_t marker,
                                                                std::span<const std::string> transform_names);

// Parses a UTF-8 template text. `transform_names` are the names of the
// configuration's transformations (empty when it has no transform map).
ReplacementTemplate parse_template(std::string_view text, char32_t marker,
                                   std::span<const std::string> transform_names);

// The meta-variable character of fix and rewrite templates for `lang`: '$'
// for a built-in language, the registered character for a dynamic one ('$'
// when the id is stale: the build that asks fails elsewhere anyway).
char32_t template_meta_char(LanguageId lang);

// The template with every hole filled from `env`, as UTF-16:
//   single       the node bound under the name; when there is none, the
//                transformed text of that name (as capture_text reads $A)
//   multi        the document text from the first bound node's start to the
//                last one's end; nothing for an empty list
//   transformed  the transformed text of that name
// An unbound hole gives the empty text. A multi-line node text is
// re-indented from the indentation of the line its first node starts on to
// the hole's indent; a transformed text was stored at indentation 0
// (insert_transformed) and is re-indented from there.
// REQUIRES: the documents of the bound nodes are alive.
std::u16string expand_template(const ReplacementTemplate& tpl, const CaptureEnv& env);

// Debug dump for tests: fragments quoted, holes as Single(A@4), Multi(ARGS@0),
// Transformed(NEW@0), e.g. `"foo(\n    " Multi(ARGS@4) ")"`.
std::string to_string(const ReplacementTemplate& tpl);

}  // namespace brindle

#endif  // BRINDLE_CORE_TEMPLATE_H_
