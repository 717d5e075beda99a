// Rule objects read from JSON text, compiled and evaluated over a document.
// Input: language byte, rule object as JSON text, NUL, source text (a
// sample document of the language when empty).
#include "fuzz_support.h"

using namespace brindle;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  LanguageId lang = in.language();
  std::optional<JsonValue> rule = fuzz::json_from_text(in.part());
  if (!rule) return 0;
  std::string_view source = in.rest();
  fuzz::run_config(*rule, nullptr, nullptr, nullptr, lang, source.empty() ? fuzz::sample_source(lang) : source);
  return 0;
}
