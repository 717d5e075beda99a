/*
 * Turns snippet text into an element tree that can be read without the parsed document.
 * compile_pattern parses the text, picks one node, either the first of the selector's kind or the
 * one reached by stepping down through wrappers, and passes it to finish, which builds the
 * elements and then checks their depth. The document has to stay alive until finish returns,
 * because nodes point into it. The tree walks use explicit stacks or a cursor, so a deeply nested
 * snippet does not use up the call stack here. Failures carry a numeric kind, a message and a
 * debug text.
 */
#include "core/pattern.h"

#include <tree_sitter/api.h>

#include <utility>

#include "base/utf.h"
#include "language/language.h"

namespace brindle {
namespace {

Error build_error(PatternBuildErrorKind kind, std::string message, std::string debug) {
  return Error(std::move(message), static_cast<int>(kind)).with_debug(std::move(debug));
}

// Escapes double quotes and backslashes alone, so a"b becomes "a\"b" while a newline passes
// through as it is.
std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// Depth of the element tree (a lone element is 1), without recursion.
size_t element_depth(const PatternElement& root) {
  size_t deepest = 0;
  // Each entry carries its own level, so the maximum does not depend on the order of visits.
  std::vector<std::pair<const PatternElement*, size_t>> stack{{&root, 1}};
  while (!stack.empty()) {
    auto [e, depth] = stack.back();
    stack.pop_back();
    if (depth > deepest) deepest = depth;
    for (const PatternElement& c : e->children) stack.emplace_back(&c, depth + 1);
  }
  return deepest;
}

// Measures depth after building, which is enough because build_pattern_element stops expanding
// past the limit: a tree of 256 levels passes, and any deeper one measures exactly 257 and is
// refused. root_kind is set for contextual patterns and empty otherwise.
Result<CompiledPattern> finish(SyntaxNode node, std::optional<uint16_t> root_kind) {
  CompiledPattern pattern;
  pattern.root = build_pattern_element(node);
  pattern.root_kind = root_kind;
  if (element_depth(pattern.root) > kMaxPatternDepth) {
    std::string reason = "pattern nests deeper than " + std::to_string(kMaxPatternDepth) + " levels";
    return build_error(PatternBuildErrorKind::kParse, "Fails to parse the pattern query: `" + reason + "`",
                       "Parse(" + quoted(reason) + ")");
  }
  return pattern;
}

}  // namespace

std::optional<StrictnessLevel> strictness_from_name(std::string_view name) {
  static constexpr std::pair<std::string_view, StrictnessLevel> kNames[] = {
      {"cst", StrictnessLevel::kCst},
      {"smart", StrictnessLevel::kSmart},
      {"ast", StrictnessLevel::kAst},
      {"relaxed", StrictnessLevel::kRelaxed},
      {"signature", StrictnessLevel::kSignature},
      {"template", StrictnessLevel::kTemplate},
  };
  for (const auto& [n, level] : kNames) {
    if (n == name) return level;
  }
  return std::nullopt;
}

// Not a full inverse of strictness_from_name: kUnset gives "unset", a name which that function
// does not accept.
std::string_view strictness_name(StrictnessLevel level) {
  switch (level) {
    case StrictnessLevel::kCst:
      return "cst";
    case StrictnessLevel::kSmart:
      return "smart";
    case StrictnessLevel::kAst:
      return "ast";
    case StrictnessLevel::kRelaxed:
      return "relaxed";
    case StrictnessLevel::kSignature:
      return "signature";
    case StrictnessLevel::kTemplate:
      return "template";
    case StrictnessLevel::kUnset:
      break;
  }
  return "unset";
}

// Looks at the root element alone; the children do not narrow the set. Under kTemplate the root's
// kind is no restriction, so that test comes before the switch.
std::optional<KindSet> CompiledPattern::matchable_kinds() const {
  if (strictness == StrictnessLevel::kTemplate) return std::nullopt;
  switch (root.type) {
    case PatternElement::Type::kBranch:
    case PatternElement::Type::kLeaf:
      // An error element accepts a node of any kind, so it restricts none.
      if (root.kind == kErrorKind) return std::nullopt;
      return KindSet::of(root.kind);
    case PatternElement::Type::kMetaVar:
      // A meta-variable has no kind of its own. In a contextual pattern the selected node's kind
      // still limits the matches, so it is used when present.
      if (root_kind) return KindSet::of(*root_kind);
      return std::nullopt;
  }
  return std::nullopt;
}

bool is_single_root(SyntaxNode node) {
  uint32_t n = node.child_count();
  if (n == 1) return true;
  if (n != 2) return false;
  // Exactly two children exist here, so child(1) can be dereferenced.
  SyntaxNode second = *node.child(1);
  return second.is_missing() || second.kind().empty();
}

PatternElement build_pattern_element(SyntaxNode top) {
  const SyntaxDocument* doc = top.doc();
  const char32_t marker = expando_char(doc->lang());
  PatternElement root;
  // Each entry fills one element; a Branch's children vector is sized before
  // pointers into it are pushed, so they stay valid.
  struct Entry {
    TSNode raw;
    PatternElement* out;
    size_t depth;  // the root is 1
  };
  std::vector<Entry> stack{{top.raw(), &root, 1}};
  std::vector<TSNode> kids;
  while (!stack.empty()) {
    auto [raw, out, depth] = stack.back();
    stack.pop_back();
    SyntaxNode node(doc, raw);
    // The meta-variable test comes before any look at children, so the topmost node whose whole
    // text is a meta-variable becomes the element, and the nodes below it are not visited. Its
    // kind stays 0.
    if (auto meta = parse_meta_variable_with(node.text_utf16(), marker)) {
      out->type = PatternElement::Type::kMetaVar;
      out->meta = std::move(*meta);
      continue;
    }
    // Missing children are counted here although they are dropped below, so a node whose children
    // are all missing becomes a Branch with no children rather than a Leaf.
    uint32_t count = ts_node_child_count(raw);
    out->kind = node.kind_id();
    if (count == 0) {
      out->type = PatternElement::Type::kLeaf;
      out->is_named = node.is_named();
      out->text = std::u16string(node.text_utf16());
      continue;
    }
    out->type = PatternElement::Type::kBranch;
    // A branch this deep is refused by compile_pattern; what lies below is
    // left out, as destroying a tree that deep would recurse as deep.
    if (depth > kMaxPatternDepth) continue;
    kids.clear();
    for (uint32_t i = 0; i < count; ++i) {
      TSNode child = ts_node_child(raw, i);
      if (!ts_node_is_missing(child)) kids.push_back(child);
    }
    out->children.resize(kids.size());
    // Pushed last to first so that children are popped in source order. The result does not depend
    // on it, since each entry writes to its own slot.
    for (size_t i = kids.size(); i > 0; --i) stack.push_back({kids[i - 1], &out->children[i - 1], depth + 1});
  }
  return root;
}

Result<CompiledPattern> compile_pattern(std::string_view text, LanguageId lang,
                                        std::optional<std::string_view> selector) {
  auto parsed = SyntaxDocument::parse(text, lang);
  if (!parsed.ok()) {
    const std::string& reason = parsed.error().message();
    return build_error(PatternBuildErrorKind::kParse, "Fails to parse the pattern query: `" + reason + "`",
                       "Parse(" + quoted(reason) + ")");
  }
  // Owns the tree that root and all nodes taken from it refer to, so it must outlive the finish
  // calls below.
  std::unique_ptr<SyntaxDocument> doc = std::move(parsed).value();
  SyntaxNode root = doc->root();

  if (selector) {
    // Kind 0 stands for a name the language does not know. It is rejected before the walk, which
    // keeps a bad name apart from a valid kind that is absent from this text.
    uint16_t kind = kind_id_for_name(lang, *selector);
    if (kind == 0) {
      return build_error(PatternBuildErrorKind::kInvalidKind, "Kind `" + std::string(*selector) + "` is invalid.",
                         "InvalidKind(InvalidKindName(" + quoted(*selector) + "))");
    }
    // Pre-order walk: test the node, go down if possible, otherwise climb until some ancestor has
    // a next sibling. The cursor cannot climb above the node it was created on, so a failed
    // goto_parent means the tree is exhausted and more stays false.
    TSTreeCursor cursor = ts_tree_cursor_new(root.raw());
    std::optional<SyntaxNode> found;
    while (true) {
      TSNode n = ts_tree_cursor_current_node(&cursor);
      if (ts_node_symbol(n) == kind) {
        found = SyntaxNode(doc.get(), n);
        break;
      }
      if (ts_tree_cursor_goto_first_child(&cursor)) continue;
      bool more = false;
      while (!(more = ts_tree_cursor_goto_next_sibling(&cursor))) {
        if (!ts_tree_cursor_goto_parent(&cursor)) break;
      }
      if (!more) break;
    }
    // Both ways out of the loop pass through here, so the cursor is freed before any return. The
    // found node belongs to the document, not to the cursor, and stays usable.
    ts_tree_cursor_delete(&cursor);
    if (!found) {
      return build_error(PatternBuildErrorKind::kNoSelectorInContext,
                         "Fails to create Contextual pattern: selector `" + std::string(*selector) +
                             "` matches no node in the context `" + std::string(text) + "`.",
                         "NoSelectorInContext { context: " + quoted(text) + ", selector: " + quoted(*selector) + " }");
    }
    return finish(*found, found->kind_id());
  }

  // Tested before is_single_root, which is also false for zero children and would report empty
  // input as multiple nodes.
  if (root.child_count() == 0) {
    return build_error(PatternBuildErrorKind::kNoContent,
                       "No AST root is detected. Please check the pattern source `" + std::string(text) + "`.",
                       "NoContent(" + quoted(text) + ")");
  }
  if (!is_single_root(root)) {
    return build_error(PatternBuildErrorKind::kMultipleNode,
                       "Multiple AST nodes are detected. Please check the pattern source `" + std::string(text) + "`.",
                       "MultipleNode(" + quoted(text) + ")");
  }
  // Steps down through wrappers to the first node that is a leaf or has several real children. For
  // example, a root holding a statement that holds an identifier and a missing semicolon ends at
  // the identifier, so the pattern can match that identifier in other places than a statement.
  SyntaxNode node = root;
  while (is_single_root(node)) node = *node.child(0);
  return finish(node, std::nullopt);
}

void collect_pattern_vars(const PatternElement& root, std::unordered_set<std::string>& names) {
  std::vector<const PatternElement*> stack{&root};
  while (!stack.empty()) {
    const PatternElement* e = stack.back();
    stack.pop_back();
    if (e->is_meta()) {
      // Other meta-variable kinds are skipped. The set absorbs repeats, so a name used twice is
      // reported once.
      if (e->meta.kind == MetaVarKind::kSingle || e->meta.kind == MetaVarKind::kNamedEllipsis) {
        names.insert(e->meta.name);
      }
      continue;
    }
    for (const PatternElement& c : e->children) stack.push_back(&c);
  }
}

std::string dump_pattern(const PatternElement& root, LanguageId lang) {
  auto grammar = grammar_for(lang);
  // Without a grammar the dump still works: kind_name falls back to the numeric id.
  const TSLanguage* ts = grammar.ok() ? (*grammar)->ts : nullptr;
  auto kind_name = [&](uint16_t kind) -> std::string {
    if (kind == kErrorKind) return "ERROR";
    const char* name = ts != nullptr ? ts_language_symbol_name(ts, kind) : nullptr;
    return name != nullptr ? name : std::to_string(kind);
  };
  std::string out;
  // Explicit stack of (element, or nullptr for a closing parenthesis).
  std::vector<std::pair<const PatternElement*, bool>> stack{{&root, true}};
  while (!stack.empty()) {
    auto [e, first] = stack.back();
    stack.pop_back();
    if (e == nullptr) {
      out.push_back(')');
      continue;
    }
    if (!first) out.push_back(' ');
    switch (e->type) {
      case PatternElement::Type::kMetaVar:
        out.append(to_string(e->meta));
        break;
      case PatternElement::Type::kLeaf:
        if (e->is_named) out.append(kind_name(e->kind));
        out.push_back('"');
        append_utf16_as_utf8(e->text, out);
        out.push_back('"');
        break;
      case PatternElement::Type::kBranch:
        out.append(kind_name(e->kind)).push_back('(');
        // The closing parenthesis goes on the stack first so that it is popped after all the
        // children. They are pushed in reverse to print in source order, and i == 1 marks the
        // first child, which gets no space before it.
        stack.emplace_back(nullptr, false);
        for (size_t i = e->children.size(); i > 0; --i) stack.emplace_back(&e->children[i - 1], i == 1);
        break;
    }
  }
  return out;
}

}  // namespace brindle
