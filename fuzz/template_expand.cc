// Template expansion: a fix or rewrite template parsed and filled from the
// bindings of real matches.
// Input: marker byte, template text, NUL, JavaScript source.
#include <array>
#include <string>

#include "core/pattern.h"
#include "core/template.h"
#include "fuzz_support.h"
#include "language/language.h"

using namespace brindle;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr std::array<char32_t, 3> kMarkers = {U'$', U'\u00b5', U'_'};
  fuzz::Input in(data, size);
  // Taking the byte modulo the three markers maps any input byte to a valid one, for example byte
  // 4 to U+00B5.
  char32_t marker = kMarkers[in.byte() % kMarkers.size()];
  std::string_view text = in.part();
  std::string_view source = in.rest();
  if (source.empty()) source = "f(a, b\n  + c);\nif (x) {\n    g(\n      y)\n}\n";

  const std::string names[] = {"T", "ARGS"};
  ReplacementTemplate tpl = parse_template(text, marker, names);
  // Holes sit between fragments, so two holes need three fragments, some of them possibly empty.
  // Only a template without holes may have no fragment at all.
  FUZZ_CHECK(tpl.fragments.size() == tpl.holes.size() + 1 || (tpl.holes.empty() && tpl.fragments.size() <= 1));
  (void)to_string(tpl);

  LanguageId lang = LanguageId::builtin(BuiltinLanguage::JavaScript);
  Result<CompiledPattern> pattern = compile_pattern("$F($$$ARGS)", lang);
  FUZZ_CHECK(pattern.ok());
  auto doc = fuzz::parse_or_die(source, lang);
  if (!doc) return 0;
  MatchIterator<CompiledPattern> it(doc->root(), pattern.value(), nullptr);
  size_t budget = 16;
  while (auto m = it.next()) {
    // The pattern binds F and ARGS but not T, so T must be stored on each match before expansion.
    // Its value spans two lines to exercise indentation.
    m->env.set_transformed("T", u"t1\n  t2");
    (void)expand_template(tpl, m->env);
    // The count drops after the expansion, so the sixteenth match is still expanded.
    if (--budget == 0) break;
  }
  // With nothing bound, expansion meets names that have no value.
  CaptureEnv empty;
  (void)expand_template(tpl, empty);
  return 0;
}
