// Walk-only throughput: the parallel walker over a tree with the globs of
// the five built-in languages, counting files, best of N runs per thread
// count. Usage: bench_walk [tree] [runs]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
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
      // A new total for each run keeps `files` the count of one run and not a sum over runs.
      std::atomic<long> total{0};
      brindle::walk::WalkOptions options;
      options.threads = threads;
      options.types = *types;
      brindle::walk::Walker walker({tree}, options);
      // The clock starts after the walker is built, so options and construction are left out of
      // the time.
      auto t0 = std::chrono::steady_clock::now();
      walker.run([&] { return std::make_unique<Counter>(&total); });
      double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      if (s < best) best = s;
      files = total.load();
    }
    // `best` is in seconds: 1000 files in 0.5 s print as 500.0 ms and 2000 files/s.
    std::printf("walk only, %d thread%s: %ld files in %.1f ms, %.0f files/s\n", threads, threads == 1 ? "" : "s", files,
                best * 1000, files / best);
  }
  return 0;
}
