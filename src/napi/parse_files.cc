#include "napi/entry_points.h"
#include "napi/not_built.h"

namespace brindle::napi {

BRINDLE_NOT_BUILT(JsParseFiles, "parseFiles")

}  // namespace brindle::napi
