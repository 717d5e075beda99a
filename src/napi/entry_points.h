// Every function and method reachable from JavaScript. Each starts by reading
// (and distrusting) its arguments and its receiver.
#ifndef BRINDLE_NAPI_ENTRY_POINTS_H_
#define BRINDLE_NAPI_ENTRY_POINTS_H_

#include <node_api.h>

#include "base/error.h"

namespace brindle::napi {

// Module functions. The namespace forms receive their BuiltinLanguage as the
// callback data (a null data pointer means the module form, language first).
napi_value JsParse(napi_env env, napi_callback_info info);
napi_value JsParseAsync(napi_env env, napi_callback_info info);
napi_value JsKind(napi_env env, napi_callback_info info);
napi_value JsPattern(napi_env env, napi_callback_info info);
napi_value JsFindInFiles(napi_env env, napi_callback_info info);
napi_value JsRegisterDynamicLanguage(napi_env env, napi_callback_info info);
napi_value JsParseFiles(napi_env env, napi_callback_info info);
Result<napi_value> create_lang_enum(napi_env env);

// ZoRoot.
napi_value JsRootFilename(napi_env env, napi_callback_info info);
napi_value JsRootRoot(napi_env env, napi_callback_info info);

// ZoNode, block 1: search and matching results.
napi_value JsFollows(napi_env env, napi_callback_info info);
napi_value JsGetMatch(napi_env env, napi_callback_info info);
napi_value JsGetMultipleMatches(napi_env env, napi_callback_info info);
napi_value JsGetTransformed(napi_env env, napi_callback_info info);
napi_value JsHas(napi_env env, napi_callback_info info);
napi_value JsInside(napi_env env, napi_callback_info info);
napi_value JsMatches(napi_env env, napi_callback_info info);
napi_value JsPrecedes(napi_env env, napi_callback_info info);
// Block 2: navigation (find and findAll belong to search).
napi_value JsAncestors(napi_env env, napi_callback_info info);
napi_value JsChild(napi_env env, napi_callback_info info);
napi_value JsChildren(napi_env env, napi_callback_info info);
napi_value JsField(napi_env env, napi_callback_info info);
napi_value JsFieldChildren(napi_env env, napi_callback_info info);
napi_value JsFind(napi_env env, napi_callback_info info);
napi_value JsFindAll(napi_env env, napi_callback_info info);
napi_value JsGetRoot(napi_env env, napi_callback_info info);
napi_value JsId(napi_env env, napi_callback_info info);
napi_value JsNext(napi_env env, napi_callback_info info);
napi_value JsNextAll(napi_env env, napi_callback_info info);
napi_value JsParent(napi_env env, napi_callback_info info);
napi_value JsPrev(napi_env env, napi_callback_info info);
napi_value JsPrevAll(napi_env env, napi_callback_info info);
// Block 3: inspection. `kind` and the getter `kindToRefine` share JsNodeKind.
napi_value JsIs(napi_env env, napi_callback_info info);
napi_value JsIsLeaf(napi_env env, napi_callback_info info);
napi_value JsIsNamed(napi_env env, napi_callback_info info);
napi_value JsIsNamedLeaf(napi_env env, napi_callback_info info);
napi_value JsNodeKind(napi_env env, napi_callback_info info);
napi_value JsRange(napi_env env, napi_callback_info info);
napi_value JsText(napi_env env, napi_callback_info info);
// Block 4: edits.
napi_value JsCommitEdits(napi_env env, napi_callback_info info);
napi_value JsReplace(napi_env env, napi_callback_info info);

}  // namespace brindle::napi

#endif  // BRINDLE_NAPI_ENTRY_POINTS_H_
