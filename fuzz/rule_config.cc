// Rule configurations with utils, constraints and transformations, read
// from one JSON object {"rule", "constraints", "transform", "utils"} and
// matched over a document.
// Input: language byte, configuration as JSON text, NUL, source text (a
// sample document of the language when empty).
#include "fuzz_support.h"

using namespace brindle;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  LanguageId lang = in.language();
  std::optional<JsonValue> config = fuzz::json_from_text(in.part());
  if (!config || !config->is_object()) return 0;
  const JsonValue* rule = config->find("rule");
  if (rule == nullptr) return 0;
  std::string_view source = in.rest();
  fuzz::run_config(*rule, config->find("constraints"), config->find("transform"), config->find("utils"), lang,
                   source.empty() ? fuzz::sample_source(lang) : source);
  return 0;
}
