// How much of its parse budget real and broken sources use: tree-sitter's
// progress reports per UTF-16 code unit, parsed as the module parses
// (UTF-16, one fresh parser per text), against parse_progress_budget.
//
//   bench_parse_reports [--lang L] [--mutants N] [--seed S] [--keep DIR] FILE...
//
// The language comes from the file's extension unless --lang names one
// (html, css, js, ts, tsx). With --mutants, each file gives N broken texts
// instead: a random window of it with 1 to 10 seeded edits (spans deleted,
// duplicated or cut off, brackets and quotes inserted, bytes swapped).
// Parses that pass the budget are counted as refused and, with --keep,
// written to DIR for a closer look.
#include <tree_sitter/api.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/utf.h"
#include "core/document.h"
#include "language/language.h"

using namespace brindle;

namespace {

// Carries the running count and its limit through tree-sitter's untyped payload pointer.
// parse_counting keeps it on its stack, which is enough because the callback runs only during the
// parse call.
struct Counter {
  uint64_t reports = 0;
  uint64_t cap = 0;
};

// Returning true tells tree-sitter to stop the parse. With a cap of 10, reports 1 to 10 let it go
// on and the eleventh cancels it, so a refused text ends with a count of cap + 1.
bool count_report(TSParseState* state) {
  auto* c = static_cast<Counter*>(state->payload);
  return ++c->reports > c->cap;
}

// When refused is set, reports and seconds describe the work up to the cancellation, not a whole
// parse.
struct Outcome {
  uint64_t reports = 0;
  bool refused = false;
  double seconds = 0;
};

// Runs one parse under the budget for this text's length and tells a refusal by the missing tree.
// The clock covers the parse call alone, without creating the parser or freeing the tree.
Outcome parse_counting(const TSLanguage* lang, const std::u16string& text) {
  TSParser* parser = ts_parser_new();
  ts_parser_set_language(parser, lang);
  Counter counter{0, parse_progress_budget(text.size())};
  TSParseOptions options{&counter, count_report};
  const auto start = std::chrono::steady_clock::now();
  TSTree* tree = ts_parser_parse_with_options(
      parser, nullptr,
      TSInput{const_cast<std::u16string*>(&text),
              [](void* payload, uint32_t byte, TSPoint, uint32_t* read) -> const char* {
                const auto& s = *static_cast<std::u16string*>(payload);
                // Tree-sitter asks by byte offset while the text is indexed in two-byte units. The
                // rest of the text is handed over as one chunk: for 10 units and byte 6, unit is 3
                // and 14 bytes are offered.
                const size_t unit = byte / 2;
                // A length of 0 marks the end of the input. This branch also keeps the subtraction
                // below from wrapping around.
                if (unit >= s.size()) {
                  *read = 0;
                  return "";
                }
                *read = static_cast<uint32_t>((s.size() - unit) * 2);
                return reinterpret_cast<const char*>(s.data() + unit);
              },
              TSInputEncodingUTF16LE, nullptr},
      options);
  Outcome out;
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  out.reports = counter.reports;
  out.refused = tree == nullptr;
  if (tree != nullptr) ts_tree_delete(tree);
  ts_parser_delete(parser);
  return out;
}

// Matches the whole name, case included, so "htm" or "JS" is not found. On false, *out is left
// untouched and must not be used.
bool language_of(const std::string& name, LanguageId* out) {
  static const std::pair<const char*, BuiltinLanguage> kNames[] = {
      {"html", BuiltinLanguage::Html}, {"css", BuiltinLanguage::Css}, {"js", BuiltinLanguage::JavaScript},
      {"ts", BuiltinLanguage::TypeScript}, {"tsx", BuiltinLanguage::Tsx}};
  for (const auto& [n, l] : kNames) {
    if (name == n) {
      *out = LanguageId::builtin(l);
      return true;
    }
  }
  return false;
}

// Takes what follows the last dot: "a/b.test.ts" gives "ts". A path without a dot gives an empty
// string, which language_of rejects.
std::string extension(const std::string& path) {
  const size_t dot = path.rfind('.');
  return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

const char* const kInserts[] = {"(", ")", "[", "]", "{", "}", "<", ">", "=", ":", ";", ",", "'", "\"", "`", "/*",
                                "*/", "=>", "</", "/>", "${", "@", "#", "!", "?", ".", "...", " ", "\n", "<a>", "a"};

// Works on bytes, so the window's ends and the edits can split a multi-byte character; the caller
// has to check the result before converting it. The outcome depends on the generator's state, and
// each draw moves that state on for later calls.
std::string mutate(const std::string& source, std::mt19937_64& rng) {
  // Gives 0 to n - 1, and 0 for n == 0 instead of dividing by zero. Plain modulo on mt19937_64
  // yields the same numbers with every standard library, which a standard distribution would not
  // promise.
  auto pick = [&](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(rng() % n); };
  const size_t window = std::min<size_t>(source.size(), 1 + pick(32768));
  // The + 1 lets the window touch the end of the source: with 100 bytes and a window of 40, from
  // is 0 to 60. An empty source gives window 0 and from 0.
  const size_t from = pick(source.size() - window + 1);
  std::string s = source.substr(from, window);
  const int edits = 1 + static_cast<int>(pick(10));
  for (int i = 0; i < edits; ++i) {
    // The end of the string is a valid position too: there an insert appends, an erase removes
    // nothing and a resize changes nothing.
    const size_t at = pick(s.size() + 1);
    switch (pick(5)) {
      case 0:
        s.erase(at, 1 + pick(64));
        break;
      case 1: {
        const char* t = kInserts[pick(std::size(kInserts))];
        s.insert(at, t);
        break;
      }
      case 2: {
        const size_t src = pick(s.size() + 1);
        // substr makes a copy first, so inserting a piece of s into itself is well defined even
        // where the two ranges overlap.
        s.insert(at, s.substr(src, 1 + pick(64)));
        break;
      }
      case 3:
        // An earlier edit may have left s empty or with one byte, where there is nothing to swap.
        if (s.size() > 1) std::swap(s[pick(s.size())], s[pick(s.size())]);
        break;
      default:
        // Cuts off the tail, as in a half-typed file. With at == 0 the text becomes empty, and the
        // remaining edits still work on it.
        s.resize(at);
        break;
    }
  }
  return s;
}

struct Tally {
  size_t texts = 0;
  size_t refused = 0;
  uint64_t units = 0;
  uint64_t reports = 0;
  std::vector<double> per_unit;  // texts of 1,000 code units or more
  double max_of_budget = 0;      // reports / budget, parses that finished
  double slowest = 0;
};

// A refused text counts in texts, refused and slowest only. Its reports stop at the cap, so adding
// them would distort the rates of the parses that finished.
void add(Tally& t, const std::u16string& text, const Outcome& o) {
  ++t.texts;
  t.slowest = std::max(t.slowest, o.seconds);
  if (o.refused) {
    ++t.refused;
    return;
  }
  t.units += text.size();
  t.reports += o.reports;
  // Short texts stay out of the quantiles, since a handful of reports over very few units would
  // give a ratio that says little.
  if (text.size() >= 1000) t.per_unit.push_back(static_cast<double>(o.reports) / static_cast<double>(text.size()));
  t.max_of_budget =
      std::max(t.max_of_budget, static_cast<double>(o.reports) / static_cast<double>(parse_progress_budget(text.size())));
}

}  // namespace

int main(int argc, char** argv) {
  std::string forced;
  std::string keep;
  int mutants = 0;
  uint64_t seed = 1;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--lang" && i + 1 < argc) forced = argv[++i];
    else if (a == "--mutants" && i + 1 < argc) mutants = std::atoi(argv[++i]);
    else if (a == "--seed" && i + 1 < argc) seed = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--keep" && i + 1 < argc) keep = argv[++i];
    else files.push_back(a);
  }
  // One generator serves all files in turn, so repeating a run takes the same seed, files, order
  // and mutant count.
  std::mt19937_64 rng(seed);
  Tally tally;
  size_t kept = 0;
  for (const std::string& path : files) {
    LanguageId lang;
    // A forced language replaces the extension for every file; without one, files of unknown
    // extension are skipped and draw nothing from the generator.
    if (!language_of(forced.empty() ? extension(path) : forced, &lang)) continue;
    auto grammar = grammar_for(lang);
    if (!grammar.ok()) return 1;
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string source = buffer.str();
    if (!is_valid_utf8(source)) continue;
    if (mutants == 0) {
      std::u16string text = utf8_to_utf16(source);
      Outcome o = parse_counting((*grammar)->ts, text);
      // Lines for single files appear only for up to four arguments; longer runs print just the
      // summary.
      if (files.size() <= 4) {
        std::printf("%s: %zu code units, %llu reports (%.0f units per report), %.2f s%s\n", path.c_str(), text.size(),
                    static_cast<unsigned long long>(o.reports),
                    o.reports == 0 ? 0.0 : static_cast<double>(text.size()) / static_cast<double>(o.reports),
                    o.seconds, o.refused ? ", REFUSED" : "");
      }
      add(tally, text, o);
      continue;
    }
    for (int m = 0; m < mutants; ++m) {
      const std::string broken = mutate(source, rng);
      // A mutant that is no longer valid UTF-8 is dropped, not replaced, so the texts total can be
      // lower than N per file.
      if (!is_valid_utf8(broken)) continue;
      std::u16string text = utf8_to_utf16(broken);
      Outcome o = parse_counting((*grammar)->ts, text);
      add(tally, text, o);
      if (o.refused && !keep.empty()) {
        // The number runs across all source files, so names do not collide within a run. The
        // extension is kept so that the saved text picks the same language when passed back in.
        std::ofstream(keep + "/refused-" + std::to_string(kept++) + "." + (forced.empty() ? extension(path) : forced),
                      std::ios::binary)
            << broken;
      }
    }
  }
  std::sort(tally.per_unit.begin(), tally.per_unit.end());
  // Needs per_unit sorted, and so does the back() used for the maximum. The index is rounded down:
  // with 5 values the median reads index 2, and p99 reads index 3 (0.99 * 4 = 3.96).
  auto quantile = [&](double q) {
    if (tally.per_unit.empty()) return 0.0;
    return tally.per_unit[static_cast<size_t>(q * static_cast<double>(tally.per_unit.size() - 1))];
  };
  std::printf(
      "texts %zu, refused %zu; finished: %llu code units, %llu reports (%.4f per unit); per unit (texts >= 1000 units): "
      "median %.4f, p99 %.4f, max %.4f; largest share of the budget %.4f; slowest parse %.2f s\n",
      tally.texts, tally.refused, static_cast<unsigned long long>(tally.units),
      static_cast<unsigned long long>(tally.reports),
      tally.units == 0 ? 0.0 : static_cast<double>(tally.reports) / static_cast<double>(tally.units), quantile(0.5),
      quantile(0.99), tally.per_unit.empty() ? 0.0 : tally.per_unit.back(), tally.max_of_budget, tally.slowest);
  return 0;
}
