/*
 * Parses replacement text into literal fragments and holes, then fills the holes from captured
 * nodes or transformed strings. parse_template finds each marker, lets scan_with decide whether a
 * variable follows, and records the indentation of the line the hole stands on. expand_template
 * later interleaves fragments and bound values, shifting multi-line values to that indentation.
 * Both sides rely on fragment i standing before hole i, with one fragment more than there are
 * holes. Parsing works on UTF-8 bytes, while fragments and expansion use UTF-16.
 */
#include "core/template.h"

#include <algorithm>

#include "base/utf.h"
#include "core/indent.h"
#include "language/language.h"

namespace brindle {
namespace {

// Lowercase letters end a name, so $Ab is the hole A followed by the literal b. A digit may come
// first.
bool is_name_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

bool is_transform_name(std::string_view name, std::span<const std::string> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string marker_bytes(char32_t marker) {
  std::string out;
  append_utf8(marker, out);
  return out;
}

// Expects text to begin with the marker and returns the variable with the number of bytes it takes
// up. With $ as marker, $$$ARGS) gives a Multi named ARGS and length 7. Two markers count as one,
// so $$A is a Single of length 3. No more than three are consumed: in $$$$A the fourth is not a
// name character, so the scan fails there.
std::optional<std::pair<TemplateVar, size_t>> scan_with(std::string_view text, std::string_view marker,
                                                        std::span<const std::string> transform_names) {
  size_t pos = 0;
  int markers = 0;
  while (markers < 3 && text.substr(pos).starts_with(marker)) {
    pos += marker.size();
    ++markers;
  }
  if (markers == 0) return std::nullopt;
  size_t name_start = pos;
  while (pos < text.size() && is_name_char(text[pos])) ++pos;
  if (pos == name_start) return std::nullopt;
  TemplateVar var;
  var.name = std::string(text.substr(name_start, pos - name_start));
  // Three markers win over a transform of the same name; the transform list is consulted for one
  // or two markers.
  if (markers == 3) {
    var.kind = TemplateVarKind::kMulti;
  } else if (is_transform_name(var.name, transform_names)) {
    var.kind = TemplateVarKind::kTransformed;
  } else {
    var.kind = TemplateVarKind::kSingle;
  }
  return std::make_pair(std::move(var), pos);
}

// Text of `nodes` as one span: the first node's start to the last one's end.
std::u16string_view span_text(const SyntaxNode& first, const SyntaxNode& last) {
  size_t start = first.start_index();
  // Clamped so that a last node ending before the first one starts gives an empty span instead of
  // an underflowing length.
  size_t end = std::max<size_t>(last.end_index(), start);
  return std::u16string_view(first.doc()->source()).substr(start, end - start);
}

// Text without a newline is appended as it is, because there are no following lines to shift.
void append_reindented(std::u16string& out, std::u16string_view text, size_t current, size_t target) {
  if (current == target || text.find(newline_code_unit) == std::u16string_view::npos) {
    out.append(text);
  } else {
    out.append(reindent_lines(text, current, target));
  }
}

void append_node_span(std::u16string& out, const SyntaxNode& first, const SyntaxNode& last, size_t target) {
  std::u16string_view text = span_text(first, last);
  // For single-line text the current indentation is set equal to the target, which saves looking
  // it up in the source and leads to a plain append.
  size_t current = text.find(newline_code_unit) == std::u16string_view::npos
                       ? target
                       : indent_before(first.doc()->source(), first.start_index());
  append_reindented(out, text, current, target);
}

void append_escaped(std::string& out, std::u16string_view text) {
  out.push_back('"');
  for (char c : utf16_to_utf8(text)) {
    if (c == '\n') {
      out.append("\\n");
    } else if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
}

}  // namespace

std::optional<std::pair<TemplateVar, size_t>> scan_template_var(std::string_view text, char32_t marker,
                                                                std::span<const std::string> transform_names) {
  return scan_with(text, marker_bytes(marker), transform_names);
}

// For a$B c with marker $, the hole is found at 1 and takes 2 bytes, giving the fragments "a" and
// " c" around the hole B. Adjacent holes, or a hole at either end, produce empty fragments, which
// keeps the count one above the holes.
ReplacementTemplate parse_template(std::string_view text, char32_t marker,
                                   std::span<const std::string> transform_names) {
  const std::string m = marker_bytes(marker);
  ReplacementTemplate tpl;
  size_t fragment_start = 0;  // end of the previous hole
  size_t search = 0;
  while (true) {
    size_t at = text.find(m, search);
    if (at == std::string_view::npos) break;
    auto hole = scan_with(text.substr(at), m, transform_names);
    if (!hole) {
      // Not a variable: the search moves past this marker but fragment_start stays, so the marker
      // remains literal text. In $$$$A this makes the first $ literal and the retry finds $$$A.
      search = at + m.size();
      continue;
    }
    tpl.fragments.push_back(utf8_to_utf16(text.substr(fragment_start, at - fragment_start)));
    // Measured on all the text before the hole, not just the current fragment, so a second hole on
    // a line still sees that line's indentation.
    hole->first.indent = last_line_indent(text.substr(0, at));
    tpl.holes.push_back(std::move(hole->first));
    fragment_start = search = at + hole->second;
  }
  tpl.fragments.push_back(utf8_to_utf16(text.substr(fragment_start)));
  return tpl;
}

// Built-in languages use $ without a grammar lookup; the same character is the fallback when the
// lookup fails.
char32_t template_meta_char(LanguageId lang) {
  if (lang.is_builtin()) return '$';
  auto grammar = grammar_for(lang);
  return grammar.ok() ? (*grammar)->meta_char : U'$';
}

// A hole with no binding adds nothing, and the fragments around it are joined directly.
std::u16string expand_template(const ReplacementTemplate& tpl, const CaptureEnv& env) {
  std::u16string out = tpl.fragments.empty() ? std::u16string() : tpl.fragments[0];
  for (size_t i = 0; i < tpl.holes.size(); ++i) {
    const TemplateVar& hole = tpl.holes[i];
    switch (hole.kind) {
      case TemplateVarKind::kSingle:
        // A captured node takes precedence over a transformed string of the same name. Transformed
        // text is treated as starting from indentation 0.
        if (const SyntaxNode* node = env.find_single(hole.name)) {
          append_node_span(out, *node, *node, hole.indent);
        } else if (const std::u16string* text = env.find_transformed(hole.name)) {
          append_reindented(out, *text, 0, hole.indent);
        }
        break;
      case TemplateVarKind::kMulti:
        // Copies the source from the first node to the last, so what lies between them is kept:
        // captures a and b from a, b expand to a, b with the comma. An empty list has no front or
        // back and is skipped.
        if (const std::vector<SyntaxNode>* list = env.find_multi(hole.name); list != nullptr && !list->empty()) {
          append_node_span(out, list->front(), list->back(), hole.indent);
        }
        break;
      case TemplateVarKind::kTransformed:
        if (const std::u16string* text = env.find_transformed(hole.name)) {
          append_reindented(out, *text, 0, hole.indent);
        }
        break;
    }
    if (i + 1 < tpl.fragments.size()) out.append(tpl.fragments[i + 1]);
  }
  return out;
}

std::string to_string(const ReplacementTemplate& tpl) {
  std::string out;
  for (size_t i = 0; i < tpl.fragments.size(); ++i) {
    if (i > 0) {
      // Hole i - 1 sits before fragment i, so a$B prints as "a" Single(B@0) "", where the number
      // after @ is the hole's indentation.
      const TemplateVar& hole = tpl.holes[i - 1];
      out.append(hole.kind == TemplateVarKind::kSingle  ? " Single("
                 : hole.kind == TemplateVarKind::kMulti ? " Multi("
                                                        : " Transformed(");
      out.append(hole.name).append("@").append(std::to_string(hole.indent)).append(") ");
    }
    append_escaped(out, tpl.fragments[i]);
  }
  return out;
}

}  // namespace brindle
