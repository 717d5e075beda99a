// SyntaxDocument and SyntaxNode: a parsed source text and light handles on
// its nodes.
//
// A document owns its text as UTF-16 code units, its LanguageId, the grammar
// it was parsed with (kept alive for as long as the document lives) and the
// tree. It never changes after parse_document built it, and may be read from
// any thread.
//
// Offsets: the tree is built over the UTF-16LE bytes of the text, so every
// tree-sitter byte offset is twice a code-unit index. Everything this header
// reports is in code units (`*_index`, `column`), rows from zero.
//
// A SyntaxNode is a copyable value that borrows its document: it is valid
// while the document lives. Navigation allocates nothing but the vectors it
// returns: parents, siblings and ancestors are found by descending from the
// root by node identity with a cursor from the thread's pool
// (core/node_walk.h), so nodes of zero width and nodes under error nodes
// have the same relatives as tree-sitter's child lists give them.
#ifndef BRINDLE_CORE_DOCUMENT_H_
#define BRINDLE_CORE_DOCUMENT_H_

#include <tree_sitter/api.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/ts_handles.h"
#include "language/grammar.h"
#include "language/language_id.h"

namespace brindle {

class SyntaxDocument;

// A flag another thread sets to stop the parses that were handed it: they
// fail as a refused parse does.
using ParseCancel = std::atomic<bool>;

Result<std::unique_ptr<SyntaxDocument>> parse_document_with(std::u16string source, LanguageId lang, GrammarPtr grammar,
                                                            const ParseCancel* cancel = nullptr);

// The bound on tree-sitter's work for one parse. Its error recovery loops
// for ever on a few broken inputs; it reports progress about every 100
// parser operations, and a parse that reports more often than this is
// refused (TreeUnavailable). Real code, intact or broken, makes one report
// per 40 code units at most (bench/parse/parse_reports.cc measures it): the
// bound leaves it a wide margin and stops a short loop within seconds.
//
// The fuzz build sets a tighter bound (fuzz/CMakeLists.txt): its inputs are
// at most a few KiB, which real code parses with a few hundred reports, and a
// looping input then costs a tenth of a second instead of seconds.
#ifndef BRINDLE_PARSE_PROGRESS_BASE
#define BRINDLE_PARSE_PROGRESS_BASE 10000
#endif
#ifndef BRINDLE_PARSE_PROGRESS_PER_CODE_UNIT
#define BRINDLE_PARSE_PROGRESS_PER_CODE_UNIT 2
#endif
inline constexpr uint64_t kParseProgressBase = BRINDLE_PARSE_PROGRESS_BASE;
inline constexpr uint64_t kParseProgressPerCodeUnit = BRINDLE_PARSE_PROGRESS_PER_CODE_UNIT;
inline uint64_t parse_progress_budget(size_t code_units) {
  return kParseProgressBase + kParseProgressPerCodeUnit * static_cast<uint64_t>(code_units);
}

// The progress reports of the last parse on this thread, refused or not
// (for measurements).
uint64_t last_parse_progress_reports();

// Kinds of TreeParseError, in this order.
enum class TreeParseErrorKind : int {
  kLanguage = 1,         // "incompatible `Language` is assigned to a `Parser`."
  kTreeUnavailable = 2,  // "general error when tree-sitter fails to parse."
};

struct Position {
  uint32_t row = 0;     // zero-based line
  uint32_t column = 0;  // code units from the start of the line
  friend bool operator==(Position, Position) = default;
};

class SyntaxNode {
 public:
  SyntaxNode() = default;
  SyntaxNode(const SyntaxDocument* doc, TSNode node) : doc_(doc), node_(node) {}

  const SyntaxDocument* doc() const { return doc_; }
  TSNode raw() const { return node_; }
  bool is_null() const { return ts_node_is_null(node_); }

  // Identity: the tree-sitter node id.
  uintptr_t id() const { return reinterpret_cast<uintptr_t>(node_.id); }
  friend bool operator==(const SyntaxNode& a, const SyntaxNode& b) { return a.node_.id == b.node_.id; }

  uint16_t kind_id() const { return ts_node_symbol(node_); }
  // "ERROR" for 65535, "_ERROR" for 65534, else the grammar's name.
  std::string_view kind() const;
  bool is_named() const { return ts_node_is_named(node_); }
  bool is_missing() const { return ts_node_is_missing(node_); }
  bool is_error() const { return ts_node_is_error(node_); }
  uint32_t child_count() const { return ts_node_child_count(node_); }
  uint32_t named_child_count() const { return ts_node_named_child_count(node_); }

  uint32_t start_index() const { return ts_node_start_byte(node_) / 2; }
  uint32_t end_index() const { return ts_node_end_byte(node_) / 2; }
  Position start_position() const;
  Position end_position() const;

  // The node's code units, borrowed from the document.
  std::u16string_view text_utf16() const;
  // The node's text as UTF-8, unpaired surrogates as U+FFFD.
  std::string text() const;

  std::optional<SyntaxNode> parent() const;
  std::optional<SyntaxNode> child(uint32_t i) const;
  std::optional<SyntaxNode> named_child(uint32_t i) const;
  std::optional<SyntaxNode> next_sibling() const;
  std::optional<SyntaxNode> prev_sibling() const;
  std::optional<SyntaxNode> next_named_sibling() const;
  std::optional<SyntaxNode> prev_named_sibling() const;
  std::optional<SyntaxNode> field_child(std::string_view field_name) const;
  std::optional<SyntaxNode> field_child(uint16_t field_id) const;
  // Children (named and anonymous) whose field id equals `field_id`, in order.
  std::vector<SyntaxNode> field_children(uint16_t field_id) const;
  // All children in order, with one tree cursor.
  std::vector<SyntaxNode> children() const;

 private:
  const SyntaxDocument* doc_ = nullptr;
  TSNode node_{};
};

class SyntaxDocument {
 public:
  // Parses UTF-8 text (re-encoded as UTF-16) with the language's grammar.
  // Errors: a TreeParseError (code TreeParseErrorKind), or the language's own
  // error when a dynamic id is stale.
  // A parse past its budget (parse_progress_budget), or one whose `cancel`
  // flag is set, fails with TreeUnavailable.
  static Result<std::unique_ptr<SyntaxDocument>> parse(std::string_view utf8, LanguageId lang,
                                                       const ParseCancel* cancel = nullptr);
  // Parses UTF-16 text, taken over without conversion.
  static Result<std::unique_ptr<SyntaxDocument>> parse_utf16(std::u16string source, LanguageId lang,
                                                             const ParseCancel* cancel = nullptr);

  SyntaxDocument(const SyntaxDocument&) = delete;
  SyntaxDocument& operator=(const SyntaxDocument&) = delete;

  const std::u16string& source() const { return source_; }
  LanguageId lang() const { return lang_; }
  const Grammar& grammar() const { return *grammar_; }
  const GrammarPtr& grammar_ptr() const { return grammar_; }
  const TSTree* tree() const { return tree_.get(); }
  SyntaxNode root() const { return SyntaxNode(this, ts_tree_root_node(tree_.get())); }

 private:
  friend Result<std::unique_ptr<SyntaxDocument>> parse_document_with(std::u16string, LanguageId, GrammarPtr,
                                                                     const ParseCancel*);
  SyntaxDocument(std::u16string source, LanguageId lang, GrammarPtr grammar, TreePtr tree)
      : source_(std::move(source)), lang_(lang), grammar_(std::move(grammar)), tree_(std::move(tree)) {}

  std::u16string source_;
  LanguageId lang_;
  GrammarPtr grammar_;  // declared before tree_: the tree goes first
  TreePtr tree_;
};

// parse_document_with (declared above) parses with a given grammar, for
// callers that hold one already.

// The nodes from `top` down to the parent of `node`, top first; empty when
// `node` is `top` or not below it.
std::vector<SyntaxNode> collect_ancestor_path(SyntaxNode node, SyntaxNode top);

// The siblings after (before) a node among its parent's children, named and
// anonymous, nearest first; empty for a node without a parent.
std::vector<SyntaxNode> following_siblings(SyntaxNode node);
std::vector<SyntaxNode> preceding_siblings(SyntaxNode node);

// Structural equality used for meta-variable consistency. Iterative: deep
// trees do not grow the native stack.
bool nodes_structurally_equal(SyntaxNode a, SyntaxNode b);

}  // namespace brindle

#endif  // BRINDLE_CORE_DOCUMENT_H_
