#include "napi/entry_points.h"
#include "napi/not_built.h"

namespace brindle::napi {

BRINDLE_NOT_BUILT(JsRegisterDynamicLanguage, "registerDynamicLanguage")

}  // namespace brindle::napi
