// Walk-only throughput: the parallel walker over a tree with the globs of
// the five built-in languages, counting files, best of N runs per thread
// count. Usage: bench_walk [tree] [runs]
//
// Raw parse: `bench_walk --raw-parse <list> <threads>` reads every file of
// the newline-separated list and parses its UTF-8 with the tree-sitter C
// API on `threads` threads (one parser per language and thread, each tree
// deleted at once), then prints one JSON line: files, ms, peak RSS. The
// limit that parseFiles is held against.
#include <sys/resource.h>
#include <tree_sitter/api.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "walk/file_types.h"
#include "walk/walker.h"

namespace {

using brindle::walk::WalkAction;
using brindle::walk::WalkEntry;

// The walker gets its visitors from the factory in main, and all of them add to one shared total,
// which has to outlive the run.
struct Counter : brindle::walk::WalkVisitor {
  explicit Counter(std::atomic<long>* total) : files(total) {}
  WalkAction visit(const WalkEntry& e) override {
    // Relaxed order is enough because the counter guards no other data; just the sum matters.
    if (e.kind == brindle::walk::EntryKind::kFile) files->fetch_add(1, std::memory_order_relaxed);
    return WalkAction::kContinue;
  }
  std::atomic<long>* files;
};

extern "C" const TSLanguage* tree_sitter_html();
extern "C" const TSLanguage* tree_sitter_javascript();
extern "C" const TSLanguage* tree_sitter_tsx();
extern "C" const TSLanguage* tree_sitter_css();
extern "C" const TSLanguage* tree_sitter_typescript();

// The language parseFiles picks for a file name; index into the parsers.
int language_of(std::string_view path) {
  const size_t dot = path.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? "" : path.substr(dot + 1);
  for (std::string_view e : {"html", "htm", "xhtml"}) {
    if (ext == e) return 0;
  }
  for (std::string_view e : {"cjs", "js", "mjs", "jsx"}) {
    if (ext == e) return 1;
  }
  if (ext == "tsx") return 2;
  if (ext == "css" || ext == "scss") return 3;
  return 4;
}

int raw_parse(const char* list_path, int threads) {
  std::ifstream list(list_path);
  std::vector<std::string> files;
  for (std::string line; std::getline(list, line);) {
    if (!line.empty()) files.push_back(line);
  }
  std::atomic<size_t> next{0};
  std::atomic<long> parsed{0};
  auto work = [&] {
    const TSLanguage* langs[] = {tree_sitter_html(), tree_sitter_javascript(), tree_sitter_tsx(), tree_sitter_css(),
                                 tree_sitter_typescript()};
    TSParser* parsers[5];
    for (int i = 0; i < 5; ++i) {
      parsers[i] = ts_parser_new();
      ts_parser_set_language(parsers[i], langs[i]);
    }
    for (size_t i; (i = next.fetch_add(1)) < files.size();) {
      std::ifstream in(files[i], std::ios::binary);
      if (!in) continue;
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      TSTree* tree = ts_parser_parse_string(parsers[language_of(files[i])], nullptr, text.data(),
                                            static_cast<uint32_t>(text.size()));
      if (tree != nullptr) parsed.fetch_add(1, std::memory_order_relaxed);
      ts_tree_delete(tree);
    }
    for (TSParser* p : parsers) ts_parser_delete(p);
  };
  auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back(work);
  for (std::thread& t : pool) t.join();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("{\"files\":%ld,\"ms\":%.1f,\"rssMb\":%.1f}\n", parsed.load(), ms, usage.ru_maxrss / 1024.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--raw-parse") == 0) {
    if (argc < 3) return 2;
    return raw_parse(argv[2], argc > 3 ? std::atoi(argv[3]) : 2);
  }
  const std::string tree = argc > 1 ? argv[1] : BRINDLE_BENCH_DEFAULT_TREE;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 10;
  brindle::walk::FileTypesBuilder builder;
  for (const char* g : {"*.html", "*.htm", "*.xhtml", "*.cjs", "*.js", "*.mjs", "*.jsx", "*.tsx", "*.css", "*.scss",
                        "*.ts", "*.cts", "*.mts"}) {
    if (!builder.add("All", g).ok()) return 1;
  }
  builder.select("All");
  auto types = builder.build();
  if (!types.ok()) return 1;
  std::printf("tree: %s, best of %d\n", tree.c_str(), runs);
  for (int threads : {1, 2, 4}) {
    double best = 1e30;
    long files = 0;
    for (int r = 0; r < runs; ++r) {
      std::atomic<long> total{0};
      brindle::walk::WalkOptions options;
      options.threads = threads;
      options.types = *types;
      brindle::walk::Walker walker({tree}, options);
      auto t0 = std::chrono::steady_clock::now();
      walker.run([&] { return std::make_unique<Counter>(&total); });
      double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      if (s < best) best = s;
      files = total.load();
    }
    std::printf("walk only, %d thread%s: %ld files in %.1f ms, %.0f files/s\n", threads, threads == 1 ? "" : "s", files,
                best * 1000, files / best);
  }
  return 0;
}
