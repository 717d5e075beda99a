/*
 * Parses UTF-16 text with tree-sitter into a document that owns the text, the grammar and the
 * tree, and steps between the nodes of that tree. Both public parse functions end in
 * parse_document_with, which checks the grammar's ABI version, feeds the text in through
 * read_utf16 and lets on_progress stop the run. Offsets in tree-sitter's points are halved on the
 * way out, because a code unit takes two bytes. Steps down to a child ask tree-sitter directly;
 * steps up and sideways go through the walkers of core/node_walk.h.
 */
#include "core/document.h"

#include <algorithm>
#include <string>

#include "base/utf.h"
#include "core/cursor_pool.h"
#include "core/node_walk.h"
#include "language/language.h"

namespace brindle {
namespace {

constexpr uint32_t kMinAbi = TREE_SITTER_MIN_COMPATIBLE_LANGUAGE_VERSION;  // 13
constexpr uint32_t kMaxAbi = TREE_SITTER_LANGUAGE_VERSION;                 // 15

struct ReadPayload {
  // Borrowed from parse_document_with, which moves the string into the document only after the
  // parse has returned.
  const std::u16string* source;
};

// Hands tree-sitter the rest of the text in one chunk that points into the
// document's own code units: no copy.
const char* read_utf16(void* payload, uint32_t byte_index, TSPoint, uint32_t* bytes_read) {
  const std::u16string& s = *static_cast<ReadPayload*>(payload)->source;
  // With 10 units of text, byte_index 6 gives unit 3 and a chunk of 14 bytes; byte_index 20 gives
  // unit 10, and a chunk of zero bytes tells the parser that the text has ended.
  const size_t unit = byte_index / 2;
  if (unit >= s.size()) {
    *bytes_read = 0;
    return "";
  }
  *bytes_read = static_cast<uint32_t>((s.size() - unit) * 2);
  return reinterpret_cast<const char*>(s.data() + unit);
}

// Kept per thread, so parses running side by side do not mix their counts. A parse refused for its
// ABI version leaves the earlier value in place.
thread_local uint64_t tl_last_reports = 0;

struct ProgressPayload {
  uint64_t reports = 0;
  uint64_t budget = 0;
  const ParseCancel* cancel = nullptr;
};

// tree-sitter's progress report: true stops the parse.
bool on_progress(TSParseState* state) {
  auto* p = static_cast<ProgressPayload*>(state->payload);
  ++p->reports;
  // The count is raised before the test: a budget of 10000 lets 10000 reports pass and stops the
  // parse at the next one. Cancelling takes effect at the next report, not at once. Relaxed order
  // is enough, as only the flag's own value is read here.
  return p->reports > p->budget || (p->cancel != nullptr && p->cancel->load(std::memory_order_relaxed));
}

// Nests the version range as the cause under the general message. The error code is the enum
// value, which lets a caller tell this failure from kTreeUnavailable.
Error language_error(uint32_t version) {
  Error cause("Incompatible language version " + std::to_string(version) + ". Expected minimum " +
              std::to_string(kMinAbi) + ", maximum " + std::to_string(kMaxAbi));
  return Error("incompatible `Language` is assigned to a `Parser`.", std::move(cause),
               static_cast<int>(TreeParseErrorKind::kLanguage))
      .with_debug("Language(LanguageError { version: " + std::to_string(version) + " })");
}

}  // namespace

uint64_t last_parse_progress_reports() { return tl_last_reports; }

// Every parse of the module comes through here, patterns included.
Result<std::unique_ptr<SyntaxDocument>> parse_document_with(std::u16string source, LanguageId lang,
                                                            GrammarPtr grammar, const ParseCancel* cancel) {
  const uint32_t abi = ts_language_abi_version(grammar->ts);
  if (abi < kMinAbi || abi > kMaxAbi) return language_error(abi);
  ParserPtr parser(ts_parser_new());
  // The parser can still refuse the grammar after the range check, and both refusals give the same
  // error.
  if (!ts_parser_set_language(parser.get(), grammar->ts)) return language_error(abi);
  ReadPayload payload{&source};
  TSInput input{&payload, read_utf16, TSInputEncodingUTF16LE, nullptr};
  // With the default bounds, a text of 500 units gets 10000 + 2 * 500 = 11000 reports.
  ProgressPayload progress{0, parse_progress_budget(source.size()), cancel};
  TSParseOptions options{&progress, on_progress};
  // The null old tree makes this a parse from scratch. The result is null when on_progress stopped
  // the run, so a spent budget and a set cancel flag both end in the error below.
  TreePtr tree(ts_parser_parse_with_options(parser.get(), nullptr, input, options));
  tl_last_reports = progress.reports;
  if (!tree) {
    return Error("general error when tree-sitter fails to parse.",
                 static_cast<int>(TreeParseErrorKind::kTreeUnavailable))
        .with_debug("TreeUnavailable");
  }
  // The source may be moved only now: until the parse returned, the payload pointed at this local
  // string.
  return std::unique_ptr<SyntaxDocument>(
      new SyntaxDocument(std::move(source), lang, std::move(grammar), std::move(tree)));
}

Result<std::unique_ptr<SyntaxDocument>> SyntaxDocument::parse_utf16(std::u16string source, LanguageId lang,
                                                                     const ParseCancel* cancel) {
  BRINDLE_TRY(grammar, grammar_for(lang));
  return parse_document_with(std::move(source), lang, std::move(grammar), cancel);
}

Result<std::unique_ptr<SyntaxDocument>> SyntaxDocument::parse(std::string_view utf8, LanguageId lang,
                                                              const ParseCancel* cancel) {
  return parse_utf16(utf8_to_utf16(utf8), lang, cancel);
}

std::string_view SyntaxNode::kind() const {
  // A string_view must not be built from a null pointer, hence the empty view for a null type.
  const char* t = ts_node_type(node_);
  return t == nullptr ? std::string_view() : std::string_view(t);
}

Position SyntaxNode::start_position() const {
  TSPoint p = ts_node_start_point(node_);
  // The column counts bytes, so 8 becomes 4 code units; the row counts lines and stays as it is.
  return Position{p.row, p.column / 2};
}

Position SyntaxNode::end_position() const {
  TSPoint p = ts_node_end_point(node_);
  return Position{p.row, p.column / 2};
}

std::u16string_view SyntaxNode::text_utf16() const {
  const std::u16string& s = doc_->source();
  // Clamping start first and then holding end between start and the size keeps substr from
  // throwing on a start past the text, and keeps the length from wrapping below zero.
  size_t start = std::min<size_t>(start_index(), s.size());
  size_t end = std::min<size_t>(std::max<size_t>(end_index(), start), s.size());
  return std::u16string_view(s).substr(start, end - start);
}

std::string SyntaxNode::text() const { return utf16_to_utf8(text_utf16()); }

namespace {
std::optional<SyntaxNode> wrap(const SyntaxDocument* doc, TSNode n) {
  // tree-sitter reports a missing relative as a null node; callers here see nullopt instead.
  if (ts_node_is_null(n)) return std::nullopt;
  return SyntaxNode(doc, n);
}
}  // namespace

// The steps between relatives place the node by identity (core/node_walk.h):
// tree-sitter's own parent and sibling steps go by position and lose their
// way among zero-width tokens and under nested error nodes.
std::optional<SyntaxNode> SyntaxNode::parent() const {
  // The search starts at the root of the whole tree, and on success locate_parent leaves the
  // cursor standing on the parent.
  PooledCursor pooled(ts_tree_root_node(node_.tree));
  if (!locate_parent(pooled.cursor(), node_)) return std::nullopt;
  return SyntaxNode(doc_, pooled.cursor().node());
}
std::optional<SyntaxNode> SyntaxNode::child(uint32_t i) const {
  if (i >= child_count()) return std::nullopt;
  return wrap(doc_, ts_node_child(node_, i));
}
std::optional<SyntaxNode> SyntaxNode::named_child(uint32_t i) const {
  if (i >= named_child_count()) return std::nullopt;
  return wrap(doc_, ts_node_named_child(node_, i));
}

namespace {

// The nearest sibling after `node` that `accept` takes.
template <typename Accept>
std::optional<SyntaxNode> following_sibling(const SyntaxDocument* doc, TSNode node, Accept accept) {
  std::optional<SyntaxNode> out;
  // The visitor's result steers the walk: true goes on to the next sibling, false ends it, so
  // `out` keeps the first node accepted.
  walk_following_siblings(node, [&](TSNode n) {
    if (!accept(n)) return true;
    out = SyntaxNode(doc, n);
    return false;
  });
  return out;
}

// The nearest sibling before `node` that `accept` takes.
template <typename Accept>
std::optional<SyntaxNode> preceding_sibling(const SyntaxDocument* doc, TSNode node, Accept accept) {
  PooledCursor pooled(ts_tree_root_node(node.tree));
  if (!locate_parent(pooled.cursor(), node)) return std::nullopt;
  return wrap(doc, nearest_preceding_sibling(pooled.cursor(), node, accept));
}

bool any_node(TSNode) { return true; }
bool named_node(TSNode n) { return ts_node_is_named(n); }

}  // namespace

std::optional<SyntaxNode> SyntaxNode::next_sibling() const { return following_sibling(doc_, node_, any_node); }
std::optional<SyntaxNode> SyntaxNode::prev_sibling() const { return preceding_sibling(doc_, node_, any_node); }
std::optional<SyntaxNode> SyntaxNode::next_named_sibling() const { return following_sibling(doc_, node_, named_node); }
std::optional<SyntaxNode> SyntaxNode::prev_named_sibling() const { return preceding_sibling(doc_, node_, named_node); }
std::optional<SyntaxNode> SyntaxNode::field_child(std::string_view field_name) const {
  return wrap(doc_, ts_node_child_by_field_name(node_, field_name.data(), static_cast<uint32_t>(field_name.size())));
}
std::optional<SyntaxNode> SyntaxNode::field_child(uint16_t field_id) const {
  // Field id 0 means "no field" in tree-sitter.
  if (field_id == 0) return std::nullopt;
  return wrap(doc_, ts_node_child_by_field_id(node_, field_id));
}

std::vector<SyntaxNode> SyntaxNode::field_children(uint16_t field_id) const {
  std::vector<SyntaxNode> out;
  walk_field_children(node_, field_id, [&](TSNode n) {
    out.emplace_back(doc_, n);
    return true;
  });
  return out;
}

std::vector<SyntaxNode> SyntaxNode::children() const {
  std::vector<SyntaxNode> out;
  out.reserve(child_count());
  walk_children(node_, [&](TSNode n) {
    out.emplace_back(doc_, n);
    return true;
  });
  return out;
}

std::vector<SyntaxNode> collect_ancestor_path(SyntaxNode node, SyntaxNode top) {
  std::vector<SyntaxNode> path;
  // Starting the cursor at `top` bounds the climb below: a tree cursor cannot leave the node it
  // was started on, so `top` is the last node added.
  PooledCursor pooled(top.raw());
  TreeCursor& cursor = pooled.cursor();
  if (!locate_node(cursor, node.raw())) return path;
  // The cursor's way down is the path; it is read upwards, then turned.
  while (cursor.goto_parent()) path.emplace_back(node.doc(), cursor.node());
  std::reverse(path.begin(), path.end());
  return path;
}

std::vector<SyntaxNode> following_siblings(SyntaxNode node) {
  std::vector<SyntaxNode> out;
  walk_following_siblings(node.raw(), [&](TSNode n) {
    out.emplace_back(node.doc(), n);
    return true;
  });
  return out;
}

std::vector<SyntaxNode> preceding_siblings(SyntaxNode node) {
  std::vector<SyntaxNode> out;
  // Siblings arrive in document order, with k as the distance from `node`. The first call
  // therefore has the largest k and sizes the list: with three siblings k runs 2, 1, 0, and the
  // nearest one lands in slot 0.
  walk_preceding_siblings_in_order(node.raw(), [&](TSNode n, uint32_t k) {
    if (out.empty()) out.resize(k + 1);
    out[k] = SyntaxNode(node.doc(), n);
    return true;
  });
  return out;
}

bool nodes_structurally_equal(SyntaxNode a, SyntaxNode b) {
  // Explicit stack of pairs still to compare: deep trees must not overflow.
  std::vector<std::pair<TSNode, TSNode>> stack;
  stack.emplace_back(a.raw(), b.raw());
  while (!stack.empty()) {
    auto [x, y] = stack.back();
    stack.pop_back();
    // The same id means the same node, so its whole subtree is skipped.
    if (x.id == y.id) continue;
    // Kinds and child counts are compared only when both sides have named children. Otherwise the
    // text alone decides, so two leaves of different kinds but equal text count as equal.
    if (ts_node_named_child_count(x) > 0 && ts_node_named_child_count(y) > 0) {
      if (ts_node_symbol(x) != ts_node_symbol(y)) return false;
      uint32_t n = ts_node_child_count(x);
      // Equal counts let the two cursors below run out together, leaving no child without a
      // partner.
      if (n != ts_node_child_count(y)) return false;
      // Children are walked with cursors (indexed access is linear per
      // call) and the pushed segment reversed so pairs pop in order.
      const size_t base = stack.size();
      TreeCursor cx(x);
      TreeCursor cy(y);
      if (cx.goto_first_child() && cy.goto_first_child()) {
        do {
          stack.emplace_back(cx.node(), cy.node());
        } while (cx.goto_next_sibling() && cy.goto_next_sibling());
      }
      std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(base), stack.end());
      continue;
    }
    // Unnamed tokens are pushed like other children, so `a + b` and `a - b` differ here, at the
    // operator pair. Each side reads its text from its own document, since the two nodes may come
    // from different ones.
    if (SyntaxNode(a.doc(), x).text_utf16() != SyntaxNode(b.doc(), y).text_utf16()) return false;
  }
  return true;
}

}  // namespace brindle
