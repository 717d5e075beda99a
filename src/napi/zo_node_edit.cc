// ZoNode edits: `replace` describes the replacement of the node's span as an
// Edit object, `commitEdits` applies Edit objects to the node's own text.
// Neither touches the document or its tree.
#include <utility>

#include "core/text_edit.h"
#include "napi/convert.h"
#include "napi/entry_points.h"
#include "napi/errors.h"
#include "napi/positions.h"
#include "napi/zo_objects.h"

namespace brindle::napi {

napi_value JsReplace(napi_env env, napi_callback_info info) {
  return finish(env, [&]() -> Result<napi_value> {
    BRINDLE_TRY(args, get_args(env, info));
    BRINDLE_TRY(node, unwrap_zonode(env, args.this_arg));
    // Read as UTF-8 like every string argument (a lone surrogate becomes
    // U+FFFD), then handed back as a string of its own.
    BRINDLE_TRY(text, read_string(env, args[0]));
    BRINDLE_TRY(inserted, make_string(env, text));
    const SyntaxNode& n = node->syntax();
    return edit_to_js(env, n.start_index(), n.end_index(), inserted);
  }());
}

// Out-of-range edits fail with InvalidArg and a message naming the edit and
// the node's span; no text is made.
napi_value JsCommitEdits(napi_env env, napi_callback_info info) {
  return finish(env, [&]() -> Result<napi_value> {
    BRINDLE_TRY(args, get_args(env, info));
    BRINDLE_TRY(node, unwrap_zonode(env, args.this_arg));
    BRINDLE_TRY(edits, edits_from_js(env, args[0]));
    const SyntaxNode& n = node->syntax();
    auto text = apply_edits(n.text_utf16(), n.start_index(), edits);
    if (!text.ok()) return invalid_arg(text.error().message());
    return make_string_utf16(env, *text);
  }());
}

}  // namespace brindle::napi
