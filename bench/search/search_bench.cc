// findAll over a large real JavaScript file (parse excluded), by pattern and
// by kind, against two references over the same tree in the same process:
//   walk   a bare tree-cursor walk counting nodes of the pattern's root kind
//          (the floor: every search visits every node at least this way);
//   query  the equivalent tree-sitter query through the C API, with the
//          property-name test done by the caller as the C API requires.
// Prints MB/s (UTF-8 size of the file), matches, and the ratios.
//
// Usage: bench_search [file] [iterations]   (default: typescript.js, 5)
#include <tree_sitter/api.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <functional>
#include <sstream>
#include <string>

#include "core/match_iterator.h"
#include "core/pattern.h"
#include "language/language.h"

// Heap allocations made through operator new, to show that a search
// allocates per match and not per visited node.
static size_t g_allocations = 0;
// Counts each C++ allocation in the process. Both find_all measurements in main read this counter
// before and after a search and report the difference.
void* operator new(size_t n) {
  ++g_allocations;
  // Asking for at least one byte keeps a null result meaning out of memory, since malloc(0) is
  // allowed to return null.
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using brindle::CompiledPattern;
using brindle::KindPredicate;
using brindle::KindSet;
using brindle::MatchIterator;
using brindle::SyntaxDocument;
using brindle::SyntaxNode;

struct Timing {
  double seconds;
  size_t count;
};

// Best of `iterations` runs after one warm-up.
Timing best_of(int iterations, const std::function<size_t()>& fn) {
  // This call is outside the clock. Its count is overwritten by the timed runs below.
  size_t count = fn();
  double best = 1e300;
  for (int i = 0; i < iterations; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    count = fn();
    auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  return Timing{best, count};
}

// Visits the tree in preorder without recursion: down to a first child if there is one, else to
// the next sibling, else up until an ancestor has one. For a root with children a and c, where a
// holds b, the order is root, a, b, c.
size_t bare_walk(const SyntaxDocument& doc, uint16_t kind) {
  TSTreeCursor cursor = ts_tree_cursor_new(doc.root().raw());
  size_t count = 0;
  while (true) {
    if (ts_node_symbol(ts_tree_cursor_current_node(&cursor)) == kind) ++count;
    if (ts_tree_cursor_goto_first_child(&cursor)) continue;
    bool more = false;
    // Climbs until a sibling is found. At the starting node goto_parent fails while `more` is
    // still false, and that ends the outer loop too.
    while (!(more = ts_tree_cursor_goto_next_sibling(&cursor))) {
      if (!ts_tree_cursor_goto_parent(&cursor)) break;
    }
    if (!more) break;
  }
  // The cursor holds memory of its own that the C API frees only through this call.
  ts_tree_cursor_delete(&cursor);
  return count;
}

// Drains a MatchIterator and counts the results. The matcher and the kind set come from the
// caller, which keeps them alive during the search; `kinds` is null when the pattern offers no
// kind set.
template <typename Matcher>
size_t find_all(const SyntaxDocument& doc, const Matcher& matcher, const KindSet* kinds) {
  MatchIterator<Matcher> it(doc.root(), matcher, kinds);
  size_t count = 0;
  while (auto m = it.next()) ++count;
  return count;
}

// Counts the matches whose captured property is named forEach. The query itself fixes just the
// shape of the call, so the name is compared here against the source text.
size_t run_query(const SyntaxDocument& doc, const TSQuery* query, uint32_t property_capture) {
  TSQueryCursor* cursor = ts_query_cursor_new();
  ts_query_cursor_exec(cursor, query, doc.root().raw());
  TSQueryMatch match;
  size_t count = 0;
  const std::u16string& src = doc.source();
  while (ts_query_cursor_next_match(cursor, &match)) {
    for (uint16_t i = 0; i < match.capture_count; ++i) {
      if (match.captures[i].index != property_capture) continue;
      TSNode p = match.captures[i].node;
      // Node offsets are in bytes and the source is UTF-16, so halving gives code units. A name at
      // bytes 20 to 34 becomes substr(10, 7), the seven letters of forEach.
      uint32_t start = ts_node_start_byte(p) / 2;
      uint32_t end = ts_node_end_byte(p) / 2;
      // The view keeps substr from copying the text, so the comparison adds no allocation to the
      // timed loop.
      if (std::u16string_view(src).substr(start, end - start) == u"forEach") ++count;
    }
  }
  ts_query_cursor_delete(cursor);
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : BRINDLE_BENCH_DEFAULT_INPUT;
  // Clamped to at least 1, as best_of needs one timed run to produce a real time.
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
  const char* pattern_text = "$A.forEach($$$B)";
  auto pattern = brindle::compile_pattern(pattern_text, js);
  if (!pattern.ok()) {
    std::fprintf(stderr, "pattern failed: %s\n", pattern.error().message().c_str());
    return 1;
  }
  // Kept in a local because the searches below take a pointer to the set inside it.
  std::optional<KindSet> pattern_kinds = pattern->matchable_kinds();
  const uint16_t call_kind = brindle::kind_id_for_name(js, "call_expression");
  KindPredicate by_kind{call_kind};
  KindSet kind_set = by_kind.matchable_kinds();

  const char* query_text =
      "(call_expression function: (member_expression object: (_) property: (property_identifier) @p) "
      "arguments: (arguments))";
  uint32_t error_offset = 0;
  TSQueryError error_type = TSQueryErrorNone;
  // The query has to be built from the same grammar as the tree, since node symbols are numbers
  // defined by the grammar.
  const TSLanguage* ts_js = (*brindle::grammar_for(js))->ts;
  TSQuery* query =
      ts_query_new(ts_js, query_text, static_cast<uint32_t>(std::strlen(query_text)), &error_offset, &error_type);
  // ts_query_new returns null for a query it cannot compile and stores the byte offset of the
  // problem in error_offset.
  if (query == nullptr) {
    std::fprintf(stderr, "query failed at %u\n", error_offset);
    return 1;
  }

  const SyntaxDocument& d = **doc;
  Timing walk = best_of(iterations, [&] { return bare_walk(d, call_kind); });
  Timing kind = best_of(iterations, [&] { return find_all(d, by_kind, &kind_set); });
  Timing pat = best_of(iterations, [&] { return find_all(d, *pattern, pattern_kinds ? &*pattern_kinds : nullptr); });
  // Capture index 0 is @p, the one capture in the query text. Another capture placed before it
  // would shift this number.
  Timing q = best_of(iterations, [&] { return run_query(d, query, 0); });
  // Freed after the last run_query call, which merely borrows it.
  ts_query_delete(query);

  size_t before = g_allocations;
  size_t kind_count = find_all(d, by_kind, &kind_set);
  size_t kind_allocs = g_allocations - before;
  // Taken again so that the pattern's figure leaves out what the kind search allocated.
  before = g_allocations;
  size_t pattern_count = find_all(d, *pattern, pattern_kinds ? &*pattern_kinds : nullptr);
  size_t pattern_allocs = g_allocations - before;

  std::printf("input %s: %.2f MB, best of %d\n", path, mb, iterations);
  auto line = [&](const char* name, const Timing& t) {
    std::printf("  %-34s %8.1f MB/s  %7zu matches  %8.2f ms\n", name, mb / t.seconds, t.count, t.seconds * 1e3);
  };
  line("bare walk (count call_expression)", walk);
  line("findAll(kind call_expression)", kind);
  // The temporary string lives until the end of this statement, so the pointer from c_str() stays
  // valid throughout the call.
  line(("findAll('" + std::string(pattern_text) + "')").c_str(), pat);
  line("tree-sitter query (forEach calls)", q);
  // Each ratio divides best times, so below 1 means the first one is faster: 30 ms against 20 ms
  // prints 1.50x.
  std::printf(
      "ratios: kind/walk %.2fx (target <= 1.5), pattern/walk %.2fx (target <= 3), pattern/query %.2fx "
      "(target < 1)\n",
      kind.seconds / walk.seconds, pat.seconds / walk.seconds, pat.seconds / q.seconds);
  std::printf("allocations: by kind %zu for %zu matches, by pattern %zu for %zu matches\n", kind_allocs, kind_count,
              pattern_allocs, pattern_count);
  // The pattern/query ratio compares equal work only if both find the same calls. A difference is
  // printed as a note and leaves the exit status at 0.
  if (pat.count != q.count) std::printf("note: pattern and query counts differ (%zu vs %zu)\n", pat.count, q.count);
  return 0;
}
