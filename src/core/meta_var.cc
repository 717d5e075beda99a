/*
 * Turns the text of a node into a MetaVarToken, or nullopt when it is not a meta-variable. The
 * UTF-8 and UTF-16 entry points both decode to code points and reject text that does not start
 * with the marker, then share one grammar in parse_chars, so the two encodings follow the same
 * rules.
 */
#include "core/meta_var.h"

#include <vector>

#include "base/utf.h"
#include "language/language.h"

namespace brindle {
namespace {

bool is_name_char(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }
bool is_name_start(char32_t c) { return (c >= 'A' && c <= 'Z') || c == '_'; }

// The name characters of cs[from..] as ASCII text, or nullopt when one of
// them is not a name character.
std::optional<std::string> name_from(const std::vector<char32_t>& cs, size_t from) {
  std::string name;
  name.reserve(cs.size() - from);
  for (size_t i = from; i < cs.size(); ++i) {
    if (!is_name_char(cs[i])) return std::nullopt;
    // The cast loses nothing, since is_name_char has let through ASCII only.
    name.push_back(static_cast<char>(cs[i]));
  }
  return name;
}

std::optional<MetaVarToken> parse_chars(const std::vector<char32_t>& cs, char32_t m) {
  const size_t n = cs.size();
  // Three markers must be tested before the shorter sigils, which would read the third marker as a
  // bad name start.
  if (n >= 3 && cs[0] == m && cs[1] == m && cs[2] == m) {
    if (n == 3) return MetaVarToken::ellipsis();
    auto name = name_from(cs, 3);
    if (!name) return std::nullopt;
    // The name is not empty here because n > 3. Unlike a single, it may start with a digit: with
    // marker $, $$$1 is a named ellipsis but $1 is nothing.
    if ((*name)[0] == '_') return MetaVarToken::ellipsis();
    return MetaVarToken::named_ellipsis(std::move(*name));
  }
  if (n == 0 || cs[0] != m) return std::nullopt;
  size_t sigil = (n >= 2 && cs[1] == m) ? 2 : 1;
  bool named_only = sigil == 1;
  // The length test comes first: a lone $ or $$ has no cs[sigil] to read.
  if (n <= sigil || !is_name_start(cs[sigil])) return std::nullopt;
  auto name = name_from(cs, sigil);
  if (!name) return std::nullopt;
  if ((*name)[0] == '_') return MetaVarToken::discard(named_only);
  return MetaVarToken::single(std::move(*name), named_only);
}

}  // namespace

std::optional<MetaVarToken> parse_meta_variable_with(std::string_view text, char32_t marker) {
  size_t pos = 0;
  if (text.empty() || decode_utf8(text, &pos) != marker) return std::nullopt;
  std::vector<char32_t> cs;
  cs.reserve(text.size());
  pos = 0;
  while (pos < text.size()) cs.push_back(decode_utf8(text, &pos));
  return parse_chars(cs, marker);
}

std::optional<MetaVarToken> parse_meta_variable_with(std::u16string_view text, char32_t marker) {
  std::vector<char32_t> cs;
  cs.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // For example, D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (cs.empty() && c != marker) return std::nullopt;
    cs.push_back(c);
  }
  return parse_chars(cs, marker);
}

std::optional<MetaVarToken> parse_meta_variable(std::string_view text, LanguageId lang) {
  return parse_meta_variable_with(text, expando_char(lang));
}

std::string to_string(const MetaVarToken& t) {
  switch (t.kind) {
    case MetaVarKind::kSingle:
      return "Single(" + t.name + (t.named_only ? ", named_only)" : ")");
    case MetaVarKind::kDiscard:
      return t.named_only ? "Discard(named_only)" : "Discard";
    case MetaVarKind::kEllipsis:
      return "Ellipsis";
    case MetaVarKind::kNamedEllipsis:
      return "NamedEllipsis(" + t.name + ")";
  }
  return "?";
}

}  // namespace brindle
