#include "config/transform/rewrite.h"

#include <utility>

#include "base/utf.h"
#include "config/configured_rule.h"
#include "config/fixer.h"
#include "core/indent.h"
#include "core/match_iterator.h"
#include "core/template.h"

namespace brindle::config::transform {
namespace {

// Counts the apply_rewriters calls now active on this thread; only RewriteDepth changes it.
thread_local int rewrite_depth = 0;

// Raises the counter for the lifetime of a scope, so every way out of the scope lowers it again.
// Copying is deleted because a copy would lower the counter without having raised it.
class RewriteDepth {
 public:
  RewriteDepth() { ++rewrite_depth; }
  ~RewriteDepth() { --rewrite_depth; }
  RewriteDepth(const RewriteDepth&) = delete;
  RewriteDepth& operator=(const RewriteDepth&) = delete;
  // The constructor has already counted the current call, so calls 1 to 64 pass and the 65th is
  // refused.
  bool exceeded() const { return rewrite_depth > kMaxRewriteDepth; }
};

// The edit of `rewriter`'s fixer at `node`, matched with `env`.
RewriteEdit make_edit(const Fixer& fixer, SyntaxNode node, const CaptureEnv& env) {
  FixerRange range = fixer_range(fixer, node, env);
  // The template is written at column 0; its lines after the first move to
  // the column of the node's line.
  std::u16string text = expand_template(fixer.template_, env);
  size_t indent = indent_before(node.doc()->source(), node.start_index());
  if (indent != 0) text = reindent_lines(text, 0, indent);
  // The lengths are unsigned, so a range ending before its start is clamped to 0 instead of
  // wrapping to a huge deletion.
  return RewriteEdit{std::move(text), range.start, range.end > range.start ? range.end - range.start : 0};
}

// The captured nodes of a rewrite's source: the single binding, or the
// multi list; empty when the name is bound to no node.
std::vector<SyntaxNode> captured_nodes(const CaptureEnv& env, const MetaVarToken& source) {
  // The nodes are copied out, so the caller's list does not depend on later changes to the
  // environment.
  if (source.kind == MetaVarKind::kSingle) {
    if (const SyntaxNode* node = env.find_single(source.name)) return {*node};
  } else if (source.kind == MetaVarKind::kNamedEllipsis) {
    if (const std::vector<SyntaxNode>* list = env.find_multi(source.name)) return *list;
  }
  return {};
}

}  // namespace

Status register_rewriter(RewriterTable& table, std::string id, ConfiguredRule rule) {
  if (rule.fixers().size() != 1) return invalid_rewriter_error();
  table.insert_or_assign(std::move(id), std::make_shared<const ConfiguredRule>(std::move(rule)));
  return Ok{};
}

// The pointers are borrowed from the table's shared_ptr entries and hold only while those entries
// stay. Skipping rules without a fixer is what lets apply_rewriters call fixers().front()
// unchecked. A repeated id gives a repeated pointer.
std::vector<const ConfiguredRule*> find_rewriters(const RewriterTable* table, const std::vector<std::string>& ids) {
  std::vector<const ConfiguredRule*> out;
  if (table == nullptr) return out;
  for (const std::string& id : ids) {
    auto it = table->find(std::string_view(id));
    if (it == table->end() || it->second == nullptr || it->second->fixers().empty()) continue;
    out.push_back(it->second.get());
  }
  return out;
}

std::vector<RewriteEdit> apply_rewriters(const std::vector<SyntaxNode>& nodes,
                                         const std::vector<const ConfiguredRule*>& rewriters, const CaptureEnv& outer) {
  std::vector<RewriteEdit> edits;
  if (rewriters.empty()) return edits;
  RewriteDepth depth;
  if (depth.exceeded()) return edits;
  for (const SyntaxNode& captured : nodes) {
    SubtreeWalk walk(captured);
    while (std::optional<SyntaxNode> node = walk.next()) {
      for (const ConfiguredRule* rewriter : rewriters) {
        // A new view for each attempt keeps the captures of a failed rewriter away from the next
        // one.
        CaptureView view(outer);
        if (!match_configured_rule_with_env(*rewriter, *node, view, &outer)) continue;
        edits.push_back(make_edit(rewriter->fixers().front(), *node, view.env()));
        // One edit per node: the order of `rewriters` is their priority.
        break;
      }
    }
  }
  return edits;
}

// Example: base `abcdef` at offset 10, with edits X at 11 deleting 2, Z at 12, and Y at 14
// deleting 1. X moves the cursor to 3, Z at 2 is dropped, and Y follows the untouched `d`, giving
// `aXdYf`. Joined by a comma the result is `X,Y`.
std::u16string splice_rewrite_edits(std::u16string_view base, size_t base_offset, const std::vector<RewriteEdit>& edits,
                                    const std::string* join_by) {
  std::u16string out;
  const std::u16string separator = join_by != nullptr ? utf8_to_utf16(*join_by) : std::u16string();
  size_t cursor = 0;  // in `base`; may run past its end after an expansion
  bool first = true;
  for (const RewriteEdit& edit : edits) {
    // An edit before the base (a leading expansion) or inside a piece
    // already put in is dropped.
    if (edit.position < base_offset || edit.position - base_offset < cursor) continue;
    // Cannot wrap, because edits before `base_offset` were skipped above.
    size_t p = edit.position - base_offset;
    if (join_by != nullptr) {
      if (!first) out.append(separator);
    } else if (cursor < base.size()) {
      // The surrounding test keeps substr from throwing when an expanded edit has moved the cursor
      // past the end of `base`.
      out.append(base.substr(cursor, p - cursor));
    }
    out.append(edit.inserted_text);
    cursor = p + edit.deleted_length;
    // A flag is used rather than testing `out` for emptiness, so an empty first piece still gets
    // its separator.
    first = false;
  }
  if (join_by == nullptr && cursor < base.size()) out.append(base.substr(cursor));
  return out;
}

void apply_rewrite(const BasicRewrite<MetaVarToken>& rewrite, std::string_view name, TransformContext& ctx) {
  insert_transformed(ctx.env, rewrite.source, name, std::u16string());
  ctx.stored = 0;
  std::vector<SyntaxNode> nodes = captured_nodes(ctx.env, rewrite.source);
  if (nodes.empty()) return;
  const SyntaxNode& first = nodes.front();
  const size_t base_offset = first.start_index();
  const size_t base_end = std::max<size_t>(nodes.back().end_index(), base_offset);
  std::u16string_view base = std::u16string_view(first.doc()->source()).substr(base_offset, base_end - base_offset);

  // Without an enclosing match the rewriters see this one.
  const CaptureEnv& outer = ctx.outer != nullptr ? *ctx.outer : ctx.env;
  std::vector<RewriteEdit> edits = apply_rewriters(nodes, find_rewriters(ctx.rewriters, rewrite.rewriters), outer);
  std::u16string text = splice_rewrite_edits(base, base_offset, edits, rewrite.join_by ? &*rewrite.join_by : nullptr);
  if (text.size() > ctx.budget) return;  // past its budget: no value
  ctx.stored = text.size();
  insert_transformed(ctx.env, rewrite.source, name, std::move(text));
}

}  // namespace brindle::config::transform
