/*
 * Recycles record slots and returns empty chunks to the allocator. A release puts the slot on its
 * chunk's free list, and the chunk then joins the waiting list, which take_chunk uses up before
 * allocating a new one. The current chunk stays off that list and is kept even when empty.
 */
#include "napi/node_store.h"

#include <cstdlib>

namespace brindle::napi {

NodeStore::~NodeStore() {
  for (uintptr_t base : chunks_) std::free(reinterpret_cast<void*>(base));
}

void NodeStore::release(ZoNode* record) {
  Chunk* c = chunk_of(record);
  // Read before the chunk can be freed, since the orphan test at the end still needs the store.
  NodeStore* store = c->store;
  record->~ZoNode();
  c->free = new (record) FreeSlot{0, c->free};
  --c->live;
  --store->live_;
  if (c != store->current_) {
    if (c->live == 0) {
      store->unlink(c);
      store->drop_chunk(c);
    } else if (!c->waiting) {
      store->push_waiting(c);
    }
  }
  if (store->orphaned_ && store->live_ == 0) delete store;
}

NodeStore::Chunk* NodeStore::take_chunk() {
  Chunk* c = waiting_;
  if (c != nullptr) {
    unlink(c);
  } else {
    void* mem = std::aligned_alloc(kChunkBytes, kChunkBytes);
    if (mem == nullptr) return nullptr;
    try {
      chunks_.insert(reinterpret_cast<uintptr_t>(mem));
    } catch (...) {
      std::free(mem);
      throw;
    }
    c = new (mem) Chunk{this};
  }
  // The chunk left behind is full; it joins the list when a slot frees.
  current_ = c;
  return c;
}

void NodeStore::push_waiting(Chunk* c) {
  c->waiting = true;
  c->prev = nullptr;
  c->next = waiting_;
  if (waiting_ != nullptr) waiting_->prev = c;
  waiting_ = c;
}

void NodeStore::unlink(Chunk* c) {
  if (!c->waiting) return;
  if (c->prev != nullptr)
    c->prev->next = c->next;
  else
    waiting_ = c->next;
  if (c->next != nullptr) c->next->prev = c->prev;
  c->waiting = false;
  c->prev = c->next = nullptr;
}

void NodeStore::drop_chunk(Chunk* c) {
  const uintptr_t base = reinterpret_cast<uintptr_t>(c);
  chunks_.erase(base);
  // owns skips the set lookup for last_base_, so a stale value would let it read freed memory.
  if (last_base_ == base) last_base_ = 0;
  std::free(c);
}

}  // namespace brindle::napi
