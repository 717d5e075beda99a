/*
 * Estimates what a document costs and, once enough freed bytes are pending, has glibc return
 * unused heap pages to the system. The pending sum and the time of the last trim are atomics
 * shared by all threads.
 */
#include "core/document_memory.h"

#include <tree_sitter/api.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <atomic>
#include <chrono>

namespace brindle {
namespace {

std::atomic<int64_t> g_pending{0};
// Half of INT64_MIN lets the first interval test pass, while `now - last` stays within range.
std::atomic<int64_t> g_last_trim_ms{INT64_MIN / 2};

int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int64_t document_bytes(const SyntaxDocument& doc) {
  constexpr int64_t kTreeBytesPerNode = 100;
  const int64_t nodes = doc.tree() == nullptr ? 0 : ts_node_descendant_count(doc.root().raw());
  return static_cast<int64_t>(doc.source().size() * sizeof(char16_t)) + nodes * kTreeBytesPerNode;
}

void released_document(int64_t bytes) {
  if (bytes <= 0) return;
  const int64_t pending = g_pending.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  if (pending < kTrimAfterBytes) return;
  const int64_t now = now_ms();
  int64_t last = g_last_trim_ms.load(std::memory_order_relaxed);
  // 40 MiB pending 300 ms after the last trim must wait; 256 MiB goes ahead regardless.
  if (pending < kTrimAfterBytesAtOnce && now - last < kTrimIntervalMs) return;
  // One thread trims; the others go on.
  if (!g_last_trim_ms.compare_exchange_strong(last, now, std::memory_order_relaxed)) return;
  g_pending.store(0, std::memory_order_relaxed);
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

}  // namespace brindle
