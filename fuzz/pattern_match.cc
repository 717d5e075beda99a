// Pattern compile, then match over a parsed source.
// Input: language byte, pattern text, NUL, source text.
#include "config/file_condition.h"
#include "core/pattern.h"
#include "fuzz_support.h"
#include "language/language.h"

using namespace brindle;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  LanguageId lang = in.language();
  std::string_view pattern_text = in.part();
  std::string_view source = in.rest();

  Result<std::string> expanded = prepare_pattern_text(lang, pattern_text);
  if (!expanded.ok()) return 0;
  Result<CompiledPattern> pattern = compile_pattern(expanded.value(), lang);
  if (!pattern.ok()) {
    FUZZ_CHECK(!pattern.error().message().empty());
    return 0;
  }
  (void)dump_pattern(pattern.value().root, lang);
  auto doc = fuzz::parse_or_die(source, lang);
  if (!doc) return 0;
  std::optional<KindSet> kinds = pattern.value().matchable_kinds();
  size_t with_filter = fuzz::visit_matches(*doc, pattern.value(), kinds ? &*kinds : nullptr);
  // The kind pre-filter only skips nodes that cannot match.
  FUZZ_CHECK(with_filter == fuzz::visit_matches(*doc, pattern.value(), nullptr));
  // The file search's pre-filter may skip a file only when it holds no match.
  if (with_filter > 0) FUZZ_CHECK(FileCondition(pattern_formula(pattern.value())).may_match(source));
  for (StrictnessLevel level : {StrictnessLevel::kCst, StrictnessLevel::kAst, StrictnessLevel::kRelaxed,
                                StrictnessLevel::kSignature, StrictnessLevel::kTemplate}) {
    CompiledPattern p = pattern.value();
    p.strictness = level;
    if (fuzz::visit_matches(*doc, p, nullptr) > 0) FUZZ_CHECK(FileCondition(pattern_formula(p)).may_match(source));
  }
  return 0;
}
