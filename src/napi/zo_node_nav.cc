#include "napi/entry_points.h"
#include "napi/not_built.h"

namespace brindle::napi {

BRINDLE_NOT_BUILT(JsAncestors, "ancestors")
BRINDLE_NOT_BUILT(JsChild, "child")
BRINDLE_NOT_BUILT(JsChildren, "children")
BRINDLE_NOT_BUILT(JsField, "field")
BRINDLE_NOT_BUILT(JsFieldChildren, "fieldChildren")
BRINDLE_NOT_BUILT(JsGetRoot, "getRoot")
BRINDLE_NOT_BUILT(JsId, "id")
BRINDLE_NOT_BUILT(JsNext, "next")
BRINDLE_NOT_BUILT(JsNextAll, "nextAll")
BRINDLE_NOT_BUILT(JsParent, "parent")
BRINDLE_NOT_BUILT(JsPrev, "prev")
BRINDLE_NOT_BUILT(JsPrevAll, "prevAll")
BRINDLE_NOT_BUILT(JsIs, "is")
BRINDLE_NOT_BUILT(JsIsLeaf, "isLeaf")
BRINDLE_NOT_BUILT(JsIsNamed, "isNamed")
BRINDLE_NOT_BUILT(JsIsNamedLeaf, "isNamedLeaf")
BRINDLE_NOT_BUILT(JsNodeKind, "kind")
BRINDLE_NOT_BUILT(JsRange, "range")
BRINDLE_NOT_BUILT(JsText, "text")

}  // namespace brindle::napi
