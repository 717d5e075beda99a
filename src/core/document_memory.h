// What a document costs outside the JavaScript heap, and giving the memory of
// freed documents back to the system. Used on any thread: the binding's
// finalizers and the file walkers' threads free documents.
#ifndef BRINDLE_CORE_DOCUMENT_MEMORY_H_
#define BRINDLE_CORE_DOCUMENT_MEMORY_H_

#include <cstdint>

#include "core/document.h"

namespace brindle {

// A document's UTF-16 text and an estimate of its tree (about 100 bytes per
// node, as measured over real files of every kind; the count is kept by the
// tree, so this is cheap), in bytes.
int64_t document_bytes(const SyntaxDocument& doc);

// Called once a document of `bytes` (document_bytes) is freed. A tree is many
// small blocks, often freed on another thread than the one that made them,
// and the allocator keeps their pages otherwise; handing them back
// (malloc_trim) takes 10 to 35 ms, so it is done at most once per
// kTrimAfterBytes freed and per kTrimInterval, or at once when
// kTrimAfterBytesAtOnce are waiting.
constexpr int64_t kTrimAfterBytes = int64_t{32} << 20;
constexpr int64_t kTrimAfterBytesAtOnce = int64_t{256} << 20;
constexpr int64_t kTrimIntervalMs = 1000;
void released_document(int64_t bytes);

}  // namespace brindle

#endif  // BRINDLE_CORE_DOCUMENT_MEMORY_H_
