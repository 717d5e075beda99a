// Whole-file searches with compiled rules over a large real JavaScript file
// (parse excluded): every node whose kind passes the rule's kind set is
// matched with a fresh environment, as a search does. A bare cursor walk
// over the same tree is the floor. Prints MB/s (UTF-8 size of the file),
// matches and the time of the best run.
//
// Usage: bench_rule [file] [iterations]   (default: typescript.js, 5)
#include <tree_sitter/api.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "config/rule/compile.h"
#include "config/rule/evaluate.h"
#include "config/rule/referent_rule.h"
#include "config/value/json_value.h"
#include "core/match_iterator.h"

// Heap allocations made through operator new, to show that a search
// allocates per match and not per visited node.
static size_t g_allocations = 0;
// Replacing the global operator new counts allocations from the whole program, standard containers
// included, but not memory that C code takes from malloc directly. The counter is a plain integer,
// so the figures rely on the bench running on a single thread.
void* operator new(size_t n) {
  ++g_allocations;
  // malloc(0) may return null, which would look like a failure here, so an empty request asks for
  // one byte.
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// Memory from the operator new above comes from malloc, so both delete forms have to hand it back
// with free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using brindle::CompiledRule;
using brindle::DeserializeEnv;
using brindle::KindSet;
using brindle::SyntaxDocument;
using brindle::SyntaxNode;

struct Timing {
  double seconds;
  size_t count;
};

// Calls fn once untimed to warm caches, then `iterations` times on the clock, so 5 iterations make
// 6 calls. The fastest run is kept because outside disturbance can only lengthen a run. The count
// is that of the last call, which assumes that fn gives the same result each time.
Timing best_of(int iterations, const std::function<size_t()>& fn) {
  size_t count = fn();
  // Larger than any real run, so the first timed run replaces it. At least one iteration is needed
  // for that, which main ensures.
  double best = 1e300;
  for (int i = 0; i < iterations; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    count = fn();
    auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  return Timing{best, count};
}

// Uses the same SubtreeWalk as search(), so the gap between the two timings is the cost of kind
// tests and rule matching.
size_t bare_walk(const SyntaxDocument& doc) {
  brindle::SubtreeWalk walk(doc.root());
  size_t count = 0;
  TSNode node;
  while (walk.next_raw(&node)) ++count;
  return count;
}

size_t search(const SyntaxDocument& doc, const CompiledRule& rule) {
  // Computed once per search and not per node, but still inside the timed and allocation-counted
  // region.
  std::optional<KindSet> kinds = brindle::rule_matchable_kinds(rule);
  brindle::SubtreeWalk walk(doc.root());
  brindle::CaptureEnv scratch;
  size_t count = 0;
  TSNode raw;
  while (walk.next_raw(&raw)) {
    // Without a kind set the rule may match any kind, so no node can be skipped. With one, the
    // symbol test drops a node before any matching work is done.
    if (kinds && !kinds->contains(ts_node_symbol(raw))) continue;
    // One environment serves the whole walk. Bindings left from an earlier node could otherwise
    // affect the match at this one.
    scratch.clear();
    if (brindle::match_compiled_rule_with_env(rule, SyntaxNode(&doc, raw), scratch)) ++count;
  }
  return count;
}

// A rule from a small JSON-like description built in code (the bench links
// no JSON text reader).
brindle::JsonValue str(const char* s) { return brindle::JsonValue::string(s); }
// Takes the members by value so that keys and values can be moved into the object.
brindle::JsonValue obj(std::vector<std::pair<std::string, brindle::JsonValue>> members) {
  brindle::JsonValue::Object o;
  for (auto& [k, v] : members) o.emplace(std::move(k), std::move(v));
  return brindle::JsonValue::object(std::move(o));
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : BRINDLE_BENCH_DEFAULT_INPUT;
  // atoi gives 0 for text that is not a number, and max lifts that to 1, so both "abc" and "-3"
  // run one iteration.
  int iterations = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path);
    return 1;
  }
  std::stringstream buf;
  buf << in.rdbuf();
  std::string text = buf.str();
  const double mb = static_cast<double>(text.size()) / 1e6;
  brindle::LanguageId js = brindle::LanguageId::builtin(brindle::BuiltinLanguage::JavaScript);
  auto doc = SyntaxDocument::parse(text, js);
  if (!doc.ok()) {
    std::fprintf(stderr, "parse failed: %s\n", doc.error().message().c_str());
    return 1;
  }

  // The utils are registered in this environment and the rows are compiled against it, so it has
  // to be the same object in both places.
  DeserializeEnv env = DeserializeEnv::with_new_tables(js);
  brindle::UtilRuleMap utils;
  // A util that finds itself below: functions that hold a return somewhere
  // inside nested blocks.
  auto util = brindle::SerializableRule::from_json_value(
      obj({{"any", brindle::JsonValue::array(brindle::JsonValue::Array{
                       obj({{"kind", str("return_statement")}}), obj({{"has", obj({{"matches", str("ret")}})}})})}}));
  if (!util.ok()) return 1;
  utils.emplace("ret", std::move(util).value());
  // Has to come before the rows are compiled, because the last one refers to "ret" by name.
  if (!brindle::register_util_rules(std::move(utils), env).ok()) return 1;

  struct Row {
    const char* name;
    brindle::JsonValue rule;
  };
  std::vector<Row> rows;
  rows.push_back({"kind: call_expression > identifier", obj({{"kind", str("call_expression > identifier")}})});
  rows.push_back({"identifier inside function (end)",
                  obj({{"kind", str("identifier")},
                       {"inside", obj({{"kind", str("function_declaration")}, {"stopBy", str("end")}})}})});
  rows.push_back(
      {"function has return (end)", obj({{"kind", str("function_declaration")},
                                         {"has", obj({{"kind", str("return_statement")}, {"stopBy", str("end")}})}})});
  rows.push_back({"statement follows statement", obj({{"kind", str("expression_statement")},
                                                      {"follows", obj({{"kind", str("expression_statement")}})}})});
  // Differs from the row above in the sibling's kind and in stopBy, which here lets the search run
  // on to the end of the siblings.
  rows.push_back({"statement follows return (end)",
                  obj({{"kind", str("expression_statement")},
                       {"follows", obj({{"kind", str("return_statement")}, {"stopBy", str("end")}})}})});
  rows.push_back({"statement precedes return (end)",
                  obj({{"kind", str("expression_statement")},
                       {"precedes", obj({{"kind", str("return_statement")}, {"stopBy", str("end")}})}})});
  // With n counting from 0, the formula selects positions 1, 3, 5 and so on.
  rows.push_back(
      {"nthChild 2n+1 of statements", obj({{"kind", str("expression_statement")}, {"nthChild", str("2n+1")}})});
  rows.push_back({"function matches util (recursive)",
                  obj({{"kind", str("function_declaration")}, {"has", obj({{"matches", str("ret")}})}})});

  // A reference into the document that `doc` holds, so `doc` has to stay alive for all the
  // searches below.
  const SyntaxDocument& d = **doc;
  std::printf("input %s: %.2f MB, best of %d\n", path, mb, iterations);
  Timing walk = best_of(iterations, [&] { return bare_walk(d); });
  std::printf("  %-36s %8.1f MB/s  %8zu nodes    %8.2f ms\n", "bare walk", mb / walk.seconds, walk.count,
              walk.seconds * 1e3);
  for (const Row& row : rows) {
    auto read = brindle::SerializableRule::from_json_value(row.rule);
    if (!read.ok()) {
      std::fprintf(stderr, "%s: %s\n", row.name, read.error().message().c_str());
      return 1;
    }
    // Reading and compiling the rule happen before best_of, so the row's time covers searching
    // alone.
    auto rule = brindle::compile_rule(std::move(read).value(), env);
    if (!rule.ok()) {
      std::fprintf(stderr, "%s: %s\n", row.name, rule.error().message().c_str());
      return 1;
    }
    Timing t = best_of(iterations, [&] { return search(d, *rule); });
    // Allocations are measured over one extra search after the timing. Taking the difference
    // around that call leaves out setup and the repeated runs in best_of.
    size_t before = g_allocations;
    search(d, *rule);
    size_t allocations = g_allocations - before;
    std::printf("  %-36s %8.1f MB/s  %8zu matches  %8.2f ms  %8zu allocations\n", row.name, mb / t.seconds, t.count,
                t.seconds * 1e3, allocations);
  }
  return 0;
}
