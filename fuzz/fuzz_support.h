// Helpers shared by the libFuzzer targets: cutting an input into parts,
// picking a language from a byte, reading JSON text into a JsonValue and
// running a matcher over a document.
//
// A target's findings are crashes, sanitizer reports, timeouts and failed
// invariants (check() aborts); an Error returned by the engine is an
// ordinary outcome.
#ifndef BRINDLE_FUZZ_FUZZ_SUPPORT_H_
#define BRINDLE_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "config/configured_rule.h"
#include "config/value/json_value.h"
#include "core/capture_env.h"
#include "core/document.h"
#include "core/match_iterator.h"
#include "language/language_id.h"

namespace brindle::fuzz {

// An invariant of the engine; a failure is a finding.
#define FUZZ_CHECK(cond)                                                                \
  do {                                                                                  \
    if (!(cond)) {                                                                      \
      std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                     \
    }                                                                                   \
  } while (0)

// The five built-in languages the module ships with.
inline constexpr int kLanguageCount = 5;
LanguageId language_from_byte(uint8_t b);

// Reads the input front to back: a language byte, then parts separated by
// NUL bytes (the last part takes the rest, NULs included).
class Input {
 public:
  Input(const uint8_t* data, size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

  bool empty() const { return rest_.empty(); }
  // The next byte, 0 when the input is used up.
  uint8_t byte();
  LanguageId language() { return language_from_byte(byte()); }
  // Up to the next NUL (consumed), or everything left.
  std::string_view part();
  std::string_view rest();

 private:
  std::string_view rest_;
};

// JSON text as the binding would hand it over from JavaScript, or nothing
// for text that is no JSON.
std::optional<JsonValue> json_from_text(std::string_view text);

// Parses `source`; nullptr when the parse was refused for running past its
// budget (a few broken texts make tree-sitter's error recovery loop), and
// any other failure to parse is a finding (the grammars accept every text).
std::unique_ptr<SyntaxDocument> parse_or_die(std::string_view source, LanguageId lang);

// Every match of `matcher` in the document, each binding read back, at most
// `limit` of them; returns how many were found.
template <typename Matcher>
size_t visit_matches(const SyntaxDocument& doc, const Matcher& matcher, const KindSet* kinds, size_t limit = 256) {
  MatchIterator<Matcher> it(doc.root(), matcher, kinds);
  size_t n = 0;
  while (auto m = it.next()) {
    FUZZ_CHECK(m->node.doc() == &doc);
    FUZZ_CHECK(m->node.start_index() <= m->node.end_index());
    FUZZ_CHECK(m->node.end_index() <= doc.source().size());
    for (const auto& [name, node] : m->env.singles()) (void)node.text();
    for (const auto& [name, text] : m->env.transforms()) FUZZ_CHECK(text.size() < (size_t{1} << 30));
    if (++n == limit) break;
  }
  return n;
}

}  // namespace brindle::fuzz

namespace brindle::fuzz {

// Reads and builds a configuration the way the binding does (a rule object
// plus optional constraints, transform and utils values), then matches it
// over `source`. Reading and building may fail; matching never does.
void run_config(const JsonValue& rule, const JsonValue* constraints, const JsonValue* transform, const JsonValue* utils,
                LanguageId lang, std::string_view source);

// A short document in `lang` with a little of everything in it, for targets
// whose input has no source text.
std::string_view sample_source(LanguageId lang);

}  // namespace brindle::fuzz

#endif  // BRINDLE_FUZZ_FUZZ_SUPPORT_H_
