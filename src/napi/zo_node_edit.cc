#include "napi/entry_points.h"
#include "napi/not_built.h"

namespace brindle::napi {

BRINDLE_NOT_BUILT(JsCommitEdits, "commitEdits")
BRINDLE_NOT_BUILT(JsReplace, "replace")

}  // namespace brindle::napi
