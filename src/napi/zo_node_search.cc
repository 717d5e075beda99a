#include "napi/entry_points.h"
#include "napi/not_built.h"

namespace brindle::napi {

BRINDLE_NOT_BUILT(JsFollows, "follows")
BRINDLE_NOT_BUILT(JsGetMatch, "getMatch")
BRINDLE_NOT_BUILT(JsGetMultipleMatches, "getMultipleMatches")
BRINDLE_NOT_BUILT(JsGetTransformed, "getTransformed")
BRINDLE_NOT_BUILT(JsHas, "has")
BRINDLE_NOT_BUILT(JsInside, "inside")
BRINDLE_NOT_BUILT(JsMatches, "matches")
BRINDLE_NOT_BUILT(JsPrecedes, "precedes")
BRINDLE_NOT_BUILT(JsFind, "find")
BRINDLE_NOT_BUILT(JsFindAll, "findAll")

}  // namespace brindle::napi
