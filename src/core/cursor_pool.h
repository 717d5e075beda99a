// PooledCursor: a tree cursor (and a node buffer) borrowed from a per-thread
// pool for one navigation step, walk or relational search, so that these
// allocate nothing once the pool is warm. Borrows nest (a walk's visitor or
// a search's rule may navigate again) and are released in reverse order, so
// the pool is a stack: the k-th open borrow on a thread uses entry k.
//
// A cursor in the pool keeps only its own stack memory between uses; it is
// reset onto the borrower's node, so released trees are never touched.
#ifndef BRINDLE_CORE_CURSOR_POOL_H_
#define BRINDLE_CORE_CURSOR_POOL_H_

#include <tree_sitter/api.h>

#include <memory>
#include <vector>

#include "core/ts_handles.h"

namespace brindle {

class PooledCursor {
 public:
  explicit PooledCursor(TSNode node) {
    Pool& pool = pool_();
    if (pool.used == pool.entries.size()) {
      pool.entries.push_back(std::make_unique<Entry>(node));
    } else {
      pool.entries[pool.used]->cursor.reset(node);
      pool.entries[pool.used]->nodes.clear();
    }
    entry_ = pool.entries[pool.used++].get();
  }
  ~PooledCursor() { --pool_().used; }
  PooledCursor(const PooledCursor&) = delete;
  PooledCursor& operator=(const PooledCursor&) = delete;

  TreeCursor& cursor() { return entry_->cursor; }
  // Empty when borrowed; keeps its capacity in the pool.
  std::vector<TSNode>& nodes() { return entry_->nodes; }

 private:
  struct Entry {
    explicit Entry(TSNode node) : cursor(node) {}
    TreeCursor cursor;
    std::vector<TSNode> nodes;
  };
  struct Pool {
    std::vector<std::unique_ptr<Entry>> entries;
    size_t used = 0;
  };
  static Pool& pool_() {
    thread_local Pool pool;
    return pool;
  }

  Entry* entry_;
};

}  // namespace brindle

#endif  // BRINDLE_CORE_CURSOR_POOL_H_
