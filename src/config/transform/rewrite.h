// The rewrite transformation: rewriters (configured rules with one fixer,
// found by id in the rewriter table) are applied over the subtrees of the
// nodes a meta-variable captured, and their edits are spliced into the
// captured text, or joined on their own when the rewrite has joinBy.
//
// Edits come in walk order: each captured node's subtree in pre-order, the
// node first, named and anonymous nodes alike; at each node the first
// rewriter that matches gives one edit, and the walk goes on into the
// node's children either way. Splicing drops an edit that starts before the
// end of one already put in, so an outer node's edit wins over those inside
// it.
//
// Rewriters match with a fresh copy-on-write view of the enclosing match's
// environment (the context's outer environment), which is also their outer
// environment: the enclosing captures are bound when a rewriter's rule runs
// and its template can use them.
//
// Nesting: a rewriter's own transformations may rewrite again. Past
// kMaxRewriteDepth nested rewrites on one thread a rewrite makes no edit,
// so rewriters that reach each other without end cost bounded stack.
//
// Thread-safety: reads the rewriters and the outer environment, changes
// only the context's environment.
#ifndef BRINDLE_CONFIG_TRANSFORM_REWRITE_H_
#define BRINDLE_CONFIG_TRANSFORM_REWRITE_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "config/rule/deserialize_env.h"
#include "config/transform/trans.h"
#include "core/capture_env.h"
#include "core/document.h"

namespace brindle::config::transform {

inline constexpr int kMaxRewriteDepth = 64;

// One rewritten piece, in code units of the document.
struct RewriteEdit {
  std::u16string inserted_text;
  size_t position = 0;        // where the replaced range starts
  size_t deleted_length = 0;  // 0 when the range's end lies before its start
};

// Enters `rule` under `id` in `table`, replacing an earlier rewriter of
// that id. Error: FixerDefError kInvalidRewriter (config/fixer.h) when the
// rule does not have exactly one fixer; the table is then unchanged.
// Nothing in this build calls it but tests: no rewriter can come from
// JavaScript.
Status register_rewriter(RewriterTable& table, std::string id, ConfiguredRule rule);

// The rewriters of `ids` in that order; ids without an entry (and, should
// one be registered, a rule without a fixer) are left out.
std::vector<const ConfiguredRule*> find_rewriters(const RewriterTable* table, const std::vector<std::string>& ids);

// The edits of `rewriters` over the subtrees of `nodes`, in walk order.
// `outer` is the enclosing match's environment.
// REQUIRES: the documents of `nodes` and of `outer` are alive.
std::vector<RewriteEdit> apply_rewriters(const std::vector<SyntaxNode>& nodes,
                                         const std::vector<const ConfiguredRule*>& rewriters, const CaptureEnv& outer);

// `base` (the captured text, starting at document offset `base_offset`)
// with the edits put in; with `join_by`, the kept edits' texts alone joined
// by it.
std::u16string splice_rewrite_edits(std::u16string_view base, size_t base_offset, const std::vector<RewriteEdit>& edits,
                                    const std::string* join_by);

// Applies a rewrite under `name` (apply_transform's common steps included:
// the empty text first, the result through insert_transformed).
void apply_rewrite(const BasicRewrite<MetaVarToken>& rewrite, std::string_view name, TransformContext& ctx);

}  // namespace brindle::config::transform

#endif  // BRINDLE_CONFIG_TRANSFORM_REWRITE_H_
