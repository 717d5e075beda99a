/*
 * Stores and looks up what a match has bound to each meta-variable name, and applies the rule that
 * a name used twice must match equal code. Lookups and stores go through two small templates that
 * scan flat vectors, so a name occurs at most once per map. The bind functions compare with an
 * earlier binding before they store, while the plain setters overwrite. The text functions then
 * read the bindings back as UTF-16 source slices or add derived texts beside them.
 */
#include "core/capture_env.h"

#include "core/indent.h"

namespace brindle {
namespace {

// Linear scan; a const map yields a pointer to const, so the same template serves lookups and
// stores.
template <typename Map>
auto* find_in(Map& map, std::string_view name) {
  for (auto& entry : map) {
    if (entry.first == name) return &entry.second;
  }
  // The cast gives both returns one type for `auto*` deduction; `front()` sits inside decltype and
  // is never evaluated, so an empty map is fine.
  return static_cast<decltype(&map.front().second)>(nullptr);
}

template <typename Map, typename V>
void store_in(Map& map, std::string_view name, V value) {
  if (auto* slot = find_in(map, name)) {
    *slot = std::move(value);
  } else {
    // Growing the vector may move its entries, which invalidates pointers handed out by earlier
    // lookups.
    map.emplace_back(std::string(name), std::move(value));
  }
}

// Named nodes of `stored` and `fresh` pair up in order and are structurally
// equal, with no named node left over on either side.
bool same_named_nodes(const std::vector<SyntaxNode>& stored, const std::vector<SyntaxNode>& fresh) {
  size_t j = 0;
  for (const SyntaxNode& s : stored) {
    if (!s.is_named()) continue;
    while (j < fresh.size() && !fresh[j].is_named()) ++j;
    // `j` rests on the next named fresh node. With stored `a , b` and fresh `a b`, where only the
    // comma is unnamed, the comma is skipped and both pairs match.
    if (j == fresh.size() || !nodes_structurally_equal(s, fresh[j])) return false;
    ++j;
  }
  // Stored nodes have run out, so a named fresh node left here means the new list is longer.
  for (; j < fresh.size(); ++j) {
    if (fresh[j].is_named()) return false;
  }
  return true;
}

}  // namespace

const SyntaxNode* CaptureEnv::find_single(std::string_view name) const { return find_in(single_, name); }
const std::vector<SyntaxNode>* CaptureEnv::find_multi(std::string_view name) const { return find_in(multi_, name); }
const std::u16string* CaptureEnv::find_transformed(std::string_view name) const { return find_in(transformed_, name); }

void CaptureEnv::set_single(std::string_view name, SyntaxNode node) { store_in(single_, name, node); }
void CaptureEnv::set_multi(std::string_view name, std::vector<SyntaxNode> nodes) {
  store_in(multi_, name, std::move(nodes));
}
void CaptureEnv::set_transformed(std::string_view name, std::u16string text) {
  store_in(transformed_, name, std::move(text));
}

void CaptureEnv::add_secondary_node(SyntaxNode node) {
  if (auto* list = find_in(multi_, "secondary")) {
    list->push_back(node);
  } else {
    multi_.emplace_back("secondary", std::vector<SyntaxNode>{node});
  }
}

bool bind_single_capture(CaptureEnv& env, std::string_view name, SyntaxNode node) {
  if (const SyntaxNode* bound = env.find_single(name)) {
    if (!nodes_structurally_equal(*bound, node)) return false;
  }
  env.set_single(name, node);
  return true;
}

bool bind_multi_capture(CaptureView& view, std::optional<std::string_view> name, std::vector<SyntaxNode> nodes,
                        size_t trailing) {
  if (!name) return true;
  // Five nodes with `trailing` 2 keep the first three; the comparison stops the unsigned
  // subtraction from wrapping when `trailing` exceeds the size.
  nodes.resize(nodes.size() > trailing ? nodes.size() - trailing : 0);
  CaptureEnv& env = view.mut();
  if (const std::vector<SyntaxNode>* stored = env.find_multi(*name)) {
    if (!same_named_nodes(*stored, nodes)) return false;
  }
  env.set_multi(*name, std::move(nodes));
  return true;
}

std::optional<std::u16string_view> capture_text(const CaptureEnv& env, const MetaVarToken& token) {
  switch (token.kind) {
    case MetaVarKind::kNamedEllipsis: {
      const std::vector<SyntaxNode>* list = env.find_multi(token.name);
      if (list == nullptr || list->empty()) return std::nullopt;
      const SyntaxNode& first = list->front();
      const SyntaxNode& last = list->back();
      size_t start = first.start_index();
      size_t end = last.end_index();
      // Keeps `end - start` from wrapping to a huge count.
      if (end < start) end = start;
      // Slices the source in one piece, so text between the nodes is included.
      return std::u16string_view(first.doc()->source()).substr(start, end - start);
    }
    case MetaVarKind::kSingle: {
      // A bound node hides a transformed text of the same name.
      if (const SyntaxNode* node = env.find_single(token.name)) return node->text_utf16();
      if (const std::u16string* text = env.find_transformed(token.name)) return std::u16string_view(*text);
      return std::nullopt;
    }
    case MetaVarKind::kDiscard:
    case MetaVarKind::kEllipsis:
      return std::nullopt;
  }
  return std::nullopt;
}

std::vector<SyntaxNode> get_multi_capture(const CaptureEnv& env, std::string_view name) {
  const std::vector<SyntaxNode>* list = env.find_multi(name);
  return list == nullptr ? std::vector<SyntaxNode>() : *list;
}

void insert_transformed(CaptureEnv& env, const MetaVarToken& source, std::string_view name, std::u16string text) {
  std::optional<SyntaxNode> node;
  if (source.kind == MetaVarKind::kNamedEllipsis) {
    const std::vector<SyntaxNode>* list = env.find_multi(source.name);
    if (list != nullptr && !list->empty()) node = list->front();
  } else if (source.kind == MetaVarKind::kSingle) {
    if (const SyntaxNode* n = env.find_single(source.name)) node = *n;
  }
  // Single-line text, or a source with no bound node, is stored unchanged.
  if (node && text.find(newline_code_unit) != std::u16string::npos) {
    size_t indent = indent_before(node->doc()->source(), node->start_index());
    text = reindent_lines(text, indent, 0);
  }
  env.set_transformed(name, std::move(text));
}

}  // namespace brindle
