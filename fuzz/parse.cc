// Parsing alone, on random and mutated sources: every parse ends with a
// tree or with the refusal of a parse that passed its budget, and never
// takes more of tree-sitter's progress reports than that budget allows.
// Input: language byte, source text.
#include "fuzz_support.h"

using namespace brindle;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  LanguageId lang = in.language();
  std::string_view source = in.rest();
  auto doc = SyntaxDocument::parse(source, lang);
  const uint64_t reports = last_parse_progress_reports();
  if (!doc.ok()) {
    // The one way a parse of a built-in language may fail: tree-sitter's
    // work ran past the budget.
    FUZZ_CHECK(doc.error().code() == static_cast<int>(TreeParseErrorKind::kTreeUnavailable));
    FUZZ_CHECK(doc.error().message() == "general error when tree-sitter fails to parse.");
    return 0;
  }
  const SyntaxDocument& d = *doc.value();
  FUZZ_CHECK(d.tree() != nullptr);
  FUZZ_CHECK(reports <= parse_progress_budget(d.source().size()));
  SyntaxNode root = d.root();
  FUZZ_CHECK(root.end_index() <= d.source().size());
  return 0;
}
