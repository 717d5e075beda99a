// Where the records of node objects live: fixed-size slots in chunks
// aligned to their size, so that a receiver's wrapped pointer can be checked
// for being a live record of ours (another add-on's object, or a root, gives
// the unwrap error instead of a crash) with no per-object type tag.
//
// Chunks with free slots other than the current one wait on a list; a chunk
// whose last record is freed goes back to the allocator. Used on its
// environment's thread only; nothing here calls into Node.
#ifndef BRINDLE_NAPI_NODE_STORE_H_
#define BRINDLE_NAPI_NODE_STORE_H_

#include <cstdint>
#include <cstring>
#include <new>
#include <unordered_set>

#include "napi/zo_objects.h"

namespace brindle::napi {

class NodeStore {
 public:
  static constexpr size_t kChunkBytes = 64 * 1024;
  // Marks a record in use; freed slots hold 0 in its place.
  static constexpr uint32_t kLiveMagic = 0x5a4e4f44;

  NodeStore() = default;
  NodeStore(const NodeStore&) = delete;
  NodeStore& operator=(const NodeStore&) = delete;
  ~NodeStore();

  // Storage for one record; nullptr when memory runs out.
  void* allocate() {
    Chunk* c = current_;
    if (c == nullptr || (c->free == nullptr && c->used == kSlots)) {
      c = take_chunk();
      if (c == nullptr) return nullptr;
    }
    void* slot;
    if (c->free != nullptr) {
      FreeSlot* f = c->free;
      c->free = f->next;
      slot = f;
    } else {
      slot = slot_at(c, c->used++);
    }
    ++c->live;
    ++live_;
    return slot;
  }

  // Destroys a record made in `allocate`'s storage and frees the slot; the
  // store itself goes with its last record once it is orphaned.
  static void release(ZoNode* record);

  // Whether `p` is a live record of this store. Reads only memory of the
  // store's own chunks.
  bool owns(const void* p) const {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    const uintptr_t base = a & ~(kChunkBytes - 1);
    if (base != last_base_) {
      if (chunks_.find(base) == chunks_.end()) return false;
      last_base_ = base;
    }
    const uintptr_t offset = a - base;
    if (offset < kFirstSlot || (offset - kFirstSlot) % sizeof(ZoNode) != 0) return false;
    if ((offset - kFirstSlot) / sizeof(ZoNode) >= kSlots) return false;
    uint32_t magic = 0;
    std::memcpy(&magic, p, sizeof magic);
    return magic == kLiveMagic;
  }

  // Called when the environment's instance data goes; returns whether the
  // store can be deleted now.
  bool orphan() {
    orphaned_ = true;
    return live_ == 0;
  }

 private:
  struct FreeSlot {
    uint32_t magic;  // 0: at the offset of ZoNode::magic_
    FreeSlot* next;
  };
  struct Chunk {
    NodeStore* store;
    FreeSlot* free = nullptr;
    uint32_t used = 0;  // slots ever handed out, from the front
    uint32_t live = 0;
    bool waiting = false;
    Chunk* prev = nullptr;
    Chunk* next = nullptr;
  };
  static_assert(sizeof(FreeSlot) <= sizeof(ZoNode));
  static constexpr size_t kFirstSlot = (sizeof(Chunk) + alignof(ZoNode) - 1) / alignof(ZoNode) * alignof(ZoNode);
  static constexpr size_t kSlots = (kChunkBytes - kFirstSlot) / sizeof(ZoNode);

  static Chunk* chunk_of(const void* record) {
    return reinterpret_cast<Chunk*>(reinterpret_cast<uintptr_t>(record) & ~(kChunkBytes - 1));
  }
  static void* slot_at(Chunk* c, uint32_t i) { return reinterpret_cast<char*>(c) + kFirstSlot + i * sizeof(ZoNode); }

  Chunk* take_chunk();
  void push_waiting(Chunk* c);
  void unlink(Chunk* c);
  void drop_chunk(Chunk* c);

  std::unordered_set<uintptr_t> chunks_;
  mutable uintptr_t last_base_ = 0;
  Chunk* current_ = nullptr;
  Chunk* waiting_ = nullptr;
  size_t live_ = 0;
  bool orphaned_ = false;
};

}  // namespace brindle::napi

#endif  // BRINDLE_NAPI_NODE_STORE_H_
