#include "napi/zo_objects.h"

#include <tree_sitter/api.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

#include "language/grammar.h"
#include "napi/addon.h"
#include "napi/convert.h"
#include "napi/entry_points.h"
#include "napi/errors.h"
#include "napi/handle_scope.h"

namespace brindle::napi {
namespace {

// Drawn once; distinguishes our roots from every other object.
constexpr napi_type_tag kRootTag = {0x6272696e646c6552ULL, 0x4f4f54a1c3e2f701ULL};
// Marks a node record in use; freed slots hold 0 in its place.
constexpr uint32_t kLiveMagic = 0x5a4e4f44;

constexpr char kNodeUnwrapMessage[] = "Failed to unwrap exclusive reference of `ZoNode` type from napi value";
constexpr char kRootUnwrapMessage[] = "Failed to unwrap exclusive reference of `ZoRoot` type from napi value";

const char* class_name(ClassId cls) { return cls == ClassId::kZoRoot ? "ZoRoot" : "ZoNode"; }

std::string class_path(ClassId cls) { return std::string("`brindle_napi::zo_node::") + class_name(cls) + "`"; }

const CaptureEnv& no_captures() {
  static const CaptureEnv empty;
  return empty;
}

}  // namespace

// One per root object that has had nodes. Owned together by the root record
// and the live node records: freed when both are gone.
struct RootLink {
  napi_ref root_ref = nullptr;  // count 1 while `nodes` > 0, else weak
  DocumentPtr doc;
  uint32_t nodes = 0;
  bool root_alive = true;
};

// Fixed-size node records in chunks aligned to their size. Chunks with free
// slots other than the current one wait on a list; a chunk whose last record
// is freed goes back to the allocator. Used on its environment's thread only.
class NodeStore {
 public:
  static constexpr size_t kChunkBytes = 64 * 1024;

  ~NodeStore() {
    for (uintptr_t base : chunks_) std::free(reinterpret_cast<void*>(base));
  }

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
  static void release(ZoNode* record) {
    Chunk* c = chunk_of(record);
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

  Chunk* take_chunk() {
    Chunk* c = waiting_;
    if (c != nullptr) {
      unlink(c);
    } else {
      void* mem = std::aligned_alloc(kChunkBytes, kChunkBytes);
      if (mem == nullptr) return nullptr;
      chunks_.insert(reinterpret_cast<uintptr_t>(mem));
      c = new (mem) Chunk{this};
    }
    // The chunk left behind is full; it joins the list when a slot frees.
    current_ = c;
    return c;
  }

  void push_waiting(Chunk* c) {
    c->waiting = true;
    c->prev = nullptr;
    c->next = waiting_;
    if (waiting_ != nullptr) waiting_->prev = c;
    waiting_ = c;
  }

  void unlink(Chunk* c) {
    if (!c->waiting) return;
    if (c->prev != nullptr)
      c->prev->next = c->next;
    else
      waiting_ = c->next;
    if (c->next != nullptr) c->next->prev = c->prev;
    c->waiting = false;
    c->prev = c->next = nullptr;
  }

  void drop_chunk(Chunk* c) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(c);
    chunks_.erase(base);
    if (last_base_ == base) last_base_ = 0;
    std::free(c);
  }

  std::unordered_set<uintptr_t> chunks_;
  mutable uintptr_t last_base_ = 0;
  Chunk* current_ = nullptr;
  Chunk* waiting_ = nullptr;
  size_t live_ = 0;
  bool orphaned_ = false;
};

// Kind name strings of one built-in grammar in a JavaScript array, by
// symbol; the two error symbols follow the grammar's own. (References to
// strings need a newer Node-API than the module's.)
struct KindNames {
  const TSLanguage* lang = nullptr;
  napi_ref array = nullptr;
  std::vector<bool> made;
};

struct ObjectState {
  NodeStore* store = new NodeStore();
  std::vector<KindNames> kinds;
  napi_ref factory = nullptr;
};

ObjectState* new_object_state() { return new ObjectState(); }

void release_object_state(napi_env env, ObjectState* state) {
  if (state == nullptr) return;
  for (KindNames& k : state->kinds) {
    if (env != nullptr) napi_delete_reference(env, k.array);
  }
  if (state->factory != nullptr && env != nullptr) napi_delete_reference(env, state->factory);
  if (state->store->orphan()) delete state->store;
  delete state;
}

namespace {

void drop_link_user(napi_env env, RootLink* link) {
  if (link->nodes > 0 || link->root_alive) return;
  if (env != nullptr) napi_delete_reference(env, link->root_ref);
  delete link;
}

void finalize_root(napi_env env, void* data, void*) {
  auto* root = static_cast<ZoRoot*>(data);
  const int64_t bytes = root->doc ? document_bytes(*root->doc) : 0;
  if (root->doc) {
    int64_t ignored = 0;
    napi_adjust_external_memory(env, -bytes, &ignored);
  }
  if (RootLink* link = root->link) {
    link->root_alive = false;
    drop_link_user(env, link);
  }
  delete root;
  released_document(bytes);
}

void finalize_node(napi_env env, void* data, void*) {
  auto* node = static_cast<ZoNode*>(data);
  const CaptureEnv* captures = &node->captures();
  if (captures != &no_captures()) delete captures;
  RootLink* link = node->link();
  NodeStore::release(node);
  if (--link->nodes == 0) {
    if (link->root_alive) {
      if (env != nullptr) napi_reference_unref(env, link->root_ref, nullptr);
    } else {
      drop_link_user(env, link);
    }
  }
}

Result<napi_value> constructor(napi_env env, AddonData* data, ClassId cls) {
  napi_ref ref = data == nullptr ? nullptr : (cls == ClassId::kZoRoot ? data->root_ctor : data->node_ctor);
  if (ref == nullptr) {
    return binding_error(napi_invalid_arg, std::string("Failed to get constructor of class `") + class_name(cls) +
                                               "` in `" + (cls == ClassId::kZoRoot ? "zoroot_to_js" : "zonode_to_js") +
                                               "`");
  }
  napi_value ctor = nullptr;
  napi_status st = napi_get_reference_value(env, ref, &ctor);
  if (st != napi_ok) return binding_error(st, "Failed to get constructor reference of class " + class_path(cls));
  return ctor;
}

Result<napi_value> construct(napi_env env, AddonData* data, napi_value ctor, ClassId cls) {
  napi_value obj = nullptr;
  data->native_construction = true;
  napi_status st = napi_new_instance(env, ctor, 0, nullptr, &obj);
  data->native_construction = false;
  if (st != napi_ok) return binding_error(st, "Failed to construct class " + class_path(cls));
  return obj;
}

}  // namespace

Result<napi_value> new_instance(napi_env env, ClassId cls) {
  AddonData* data = addon_data(env);
  BRINDLE_TRY(ctor, constructor(env, data, cls));
  return construct(env, data, ctor, cls);
}

void released_document(int64_t bytes) {
#ifdef __GLIBC__
  if (bytes >= kTrimAfterBytes) malloc_trim(0);
#endif
}

int64_t document_bytes(const SyntaxDocument& doc) {
  constexpr int64_t kTreeBytesPerNode = 100;
  const int64_t nodes = doc.tree() == nullptr ? 0 : ts_node_descendant_count(doc.root().raw());
  return static_cast<int64_t>(doc.source().size() * sizeof(char16_t)) + nodes * kTreeBytesPerNode;
}

Result<napi_value> zoroot_to_js(napi_env env, ZoRoot value) {
  const int64_t bytes = value.doc ? document_bytes(*value.doc) : 0;
  auto root = std::make_unique<ZoRoot>(std::move(value));
  BRINDLE_TRY(obj, new_instance(env, ClassId::kZoRoot));
  napi_status st = napi_type_tag_object(env, obj, &kRootTag);
  if (st == napi_ok) st = napi_wrap(env, obj, root.get(), finalize_root, nullptr, nullptr);
  if (st != napi_ok) return binding_error(st, "Failed to wrap native object of class " + class_path(ClassId::kZoRoot));
  root.release();  // owned by the object now
  // Reported once the finalizer is in place, which gives it back.
  int64_t ignored = 0;
  if (bytes > 0) napi_adjust_external_memory(env, bytes, &ignored);
  return obj;
}

// Called with no argument it makes one object, else an array of `n`. The
// prototype is the class's own, so instances are `instanceof ZoNode`, with
// the class as their `constructor`. It looks up no global and calls no
// method that user code could replace. Whatever lands in the array is
// checked again when it is wrapped.
constexpr char kFactorySource[] = R"((function (proto) {
  function Node() {}
  Node.prototype = proto;
  return function make(n) {
    if (n === undefined) return new Node();
    const out = [];
    for (let i = 0; i < n; i++) out[i] = new Node();
    return out;
  };
}))";

void install_node_factory(napi_env env) {
  AddonData* data = addon_data(env);
  if (data == nullptr || data->objects == nullptr || data->node_ctor == nullptr) return;
  bool done = false;
  napi_value source = nullptr, outer = nullptr, cls = nullptr, proto = nullptr, global = nullptr, factory = nullptr;
  if (napi_create_string_utf8(env, kFactorySource, NAPI_AUTO_LENGTH, &source) == napi_ok &&
      napi_run_script(env, source, &outer) == napi_ok &&
      napi_get_reference_value(env, data->node_ctor, &cls) == napi_ok &&
      napi_get_named_property(env, cls, "prototype", &proto) == napi_ok && napi_get_global(env, &global) == napi_ok &&
      napi_call_function(env, global, outer, 1, &proto, &factory) == napi_ok) {
    done = napi_create_reference(env, factory, 1, &data->objects->factory) == napi_ok;
  }
  if (!done) {
    // The class constructor still works; nothing of this reaches the caller.
    napi_value ignored = nullptr;
    bool pending = false;
    if (napi_is_exception_pending(env, &pending) == napi_ok && pending)
      napi_get_and_clear_last_exception(env, &ignored);
  }
}

Result<NodeMaker> NodeMaker::create(napi_env env, RootLink* link) {
  AddonData* data = addon_data(env);
  if (data == nullptr || data->objects == nullptr) {
    return binding_error(napi_invalid_arg, "Failed to get constructor of class `ZoNode` in `zonode_to_js`");
  }
  napi_value factory = nullptr;
  if (data->objects->factory != nullptr) {
    BRINDLE_NAPI_CALL(napi_get_reference_value(env, data->objects->factory, &factory),
                      "Failed to get constructor reference of class " + class_path(ClassId::kZoNode));
    return NodeMaker(env, data, nullptr, factory, link);
  }
  BRINDLE_TRY(ctor, constructor(env, data, ClassId::kZoNode));
  return NodeMaker(env, data, ctor, nullptr, link);
}

Result<NodeMaker> NodeMaker::for_node(napi_env env, const ZoNode& from) { return create(env, from.link_); }

Result<NodeMaker> NodeMaker::for_root(napi_env env, napi_value root_object, ZoRoot& root) {
  if (root.link == nullptr) {
    auto link = std::make_unique<RootLink>();
    link->doc = root.doc;
    BRINDLE_NAPI_CALL(napi_create_reference(env, root_object, 0, &link->root_ref), "Failed to ref napi reference");
    root.link = link.release();
  }
  return create(env, root.link);
}

Result<napi_value> NodeMaker::blank() {
  if (factory_ == nullptr) return construct(env_, data_, ctor_, ClassId::kZoNode);
  napi_value obj = nullptr;
  napi_status st = napi_call_function(env_, factory_, factory_, 0, nullptr, &obj);
  if (st != napi_ok) return binding_error(st, "Failed to construct class " + class_path(ClassId::kZoNode));
  return obj;
}

Result<napi_value> NodeMaker::blanks(uint32_t count) {
  napi_value array = nullptr;
  if (factory_ == nullptr || count == 0) {
    BRINDLE_NAPI_CALL(napi_create_array_with_length(env_, count, &array), "Failed to create an array");
    for (uint32_t i = 0; i < count; ++i) {
      BRINDLE_TRY(obj, construct(env_, data_, ctor_, ClassId::kZoNode));
      BRINDLE_NAPI_CALL(napi_set_element(env_, array, i, obj), "Failed to set an array element");
    }
    return array;
  }
  napi_value n = nullptr;
  BRINDLE_NAPI_CALL(napi_create_uint32(env_, count, &n), "Failed to create a number");
  napi_status st = napi_call_function(env_, factory_, factory_, 1, &n, &array);
  if (st != napi_ok) return binding_error(st, "Failed to construct class " + class_path(ClassId::kZoNode));
  return array;
}

Status NodeMaker::attach(napi_value obj, const SyntaxNode& node, const CaptureEnv* captures) {
  void* slot = data_->objects->store->allocate();
  if (slot == nullptr) {
    if (captures != &no_captures()) delete captures;
    return binding_error(napi_generic_failure, "Failed to allocate a node record");
  }
  auto* record = new (slot) ZoNode();
  record->magic_ = kLiveMagic;
  record->link_ = link_;
  record->node_ = node;
  record->env_ = captures;
  if (link_->nodes++ == 0) napi_reference_ref(env_, link_->root_ref, nullptr);
  napi_status st = napi_wrap(env_, obj, record, finalize_node, nullptr, nullptr);
  if (st != napi_ok) {
    finalize_node(env_, record, nullptr);
    return binding_error(st, "Failed to wrap native object of class " + class_path(ClassId::kZoNode));
  }
  return Ok{};
}

namespace {

const CaptureEnv* own_captures(CaptureEnv&& env) {
  return env.empty() ? &no_captures() : new CaptureEnv(std::move(env));
}

// Runs `each(i, element)` over an array's elements, in handle scopes of a
// bounded number of elements, so long lists do not pile up handles.
template <typename Each>
Status for_each_element(napi_env env, napi_value array, uint32_t count, Each&& each) {
  constexpr uint32_t kScopeBatch = 256;
  for (uint32_t start = 0; start < count; start += kScopeBatch) {
    HandleScope scope(env);
    BRINDLE_NAPI_CALL(scope.status(), "Failed to open a handle scope");
    for (uint32_t i = start; i < count && i < start + kScopeBatch; ++i) {
      napi_value obj = nullptr;
      BRINDLE_NAPI_CALL(napi_get_element(env, array, i, &obj), "Failed to get an array element");
      BRINDLE_TRY_STATUS(each(i, obj));
    }
  }
  return Ok{};
}

}  // namespace

Result<napi_value> NodeMaker::make(MatchedNode matched) {
  const CaptureEnv* captures = own_captures(std::move(matched.env));
  auto obj = blank();
  if (!obj.ok()) {
    if (captures != &no_captures()) delete captures;
    return obj;
  }
  BRINDLE_TRY_STATUS(attach(*obj, matched.node, captures));
  return obj;
}

Result<napi_value> NodeMaker::make_optional(std::optional<SyntaxNode> node) {
  if (!node) return null_value(env_);
  BRINDLE_TRY(obj, blank());
  BRINDLE_TRY_STATUS(attach(obj, *node, &no_captures()));
  return obj;
}

Result<napi_value> NodeMaker::make_array(const std::vector<TSNode>& nodes) {
  const auto count = static_cast<uint32_t>(nodes.size());
  BRINDLE_TRY(array, blanks(count));
  const SyntaxDocument* doc = link_->doc.get();
  BRINDLE_TRY_STATUS(for_each_element(env_, array, count, [&](uint32_t i, napi_value obj) {
    return attach(obj, SyntaxNode(doc, nodes[i]), &no_captures());
  }));
  return array;
}

Result<napi_value> NodeMaker::make_array(std::vector<MatchedNode> matches) {
  const auto count = static_cast<uint32_t>(matches.size());
  BRINDLE_TRY(array, blanks(count));
  BRINDLE_TRY_STATUS(for_each_element(env_, array, count, [&](uint32_t i, napi_value obj) {
    return attach(obj, matches[i].node, own_captures(std::move(matches[i].env)));
  }));
  return array;
}

Result<napi_value> zonode_to_js(napi_env env, napi_value root, DocumentPtr doc, MatchedNode matched) {
  (void)doc;  // the root's own document: the nodes reach it through the root's link
  BRINDLE_TRY(record, unwrap_zoroot(env, root));
  BRINDLE_TRY(maker, NodeMaker::for_root(env, root, *record));
  return maker.make(std::move(matched));
}

Result<napi_value> root_object(napi_env env, const ZoNode& node) {
  napi_value root = nullptr;
  BRINDLE_NAPI_CALL(napi_get_reference_value(env, node.link()->root_ref, &root), "Failed to get the root object");
  if (root == nullptr) return binding_error(napi_generic_failure, "The root object is gone");
  return root;
}

Result<napi_value> node_from(napi_env env, const ZoNode& from, MatchedNode matched) {
  BRINDLE_TRY(maker, NodeMaker::for_node(env, from));
  return maker.make(std::move(matched));
}

Result<napi_value> optional_node_from(napi_env env, const ZoNode& from, std::optional<SyntaxNode> node) {
  if (!node) return null_value(env);
  BRINDLE_TRY(maker, NodeMaker::for_node(env, from));
  return maker.make_optional(node);
}

Result<napi_value> kind_string(napi_env env, const SyntaxNode& node) {
  const SyntaxDocument& doc = *node.doc();
  AddonData* data = addon_data(env);
  // A loaded grammar's library may be replaced and its address reused, so
  // only the built-in grammars' names are kept.
  if (data == nullptr || data->objects == nullptr || doc.grammar().library != nullptr) {
    return make_string(env, node.kind());
  }
  const TSLanguage* lang = ts_tree_language(doc.tree());
  std::vector<KindNames>& kinds = data->objects->kinds;
  KindNames* names = nullptr;
  for (KindNames& k : kinds) {
    if (k.lang == lang) names = &k;
  }
  if (names == nullptr) {
    const uint32_t length = ts_language_symbol_count(lang) + 2;
    napi_value array = nullptr;
    napi_ref ref = nullptr;
    BRINDLE_NAPI_CALL(napi_create_array_with_length(env, length, &array), "Failed to create an array");
    BRINDLE_NAPI_CALL(napi_create_reference(env, array, 1, &ref), "Failed to ref napi reference");
    kinds.push_back(KindNames{lang, ref, std::vector<bool>(length, false)});
    names = &kinds.back();
  }
  const uint16_t symbol = ts_node_symbol(node.raw());
  const size_t count = names->made.size() - 2;
  const size_t slot = symbol == 0xFFFF ? count : symbol == 0xFFFE ? count + 1 : symbol;
  if (slot >= names->made.size()) return make_string(env, node.kind());
  napi_value array = nullptr;
  napi_value str = nullptr;
  BRINDLE_NAPI_CALL(napi_get_reference_value(env, names->array, &array), "Failed to get the kind names");
  if (!names->made[slot]) {
    BRINDLE_TRY(made, make_string(env, node.kind()));
    BRINDLE_NAPI_CALL(napi_set_element(env, array, static_cast<uint32_t>(slot), made), "Failed to keep a kind name");
    names->made[slot] = true;
    return made;
  }
  BRINDLE_NAPI_CALL(napi_get_element(env, array, static_cast<uint32_t>(slot), &str), "Failed to get a kind name");
  return str;
}

Result<ZoNode*> unwrap_zonode(napi_env env, napi_value this_arg) {
  void* data = nullptr;
  if (this_arg != nullptr && napi_unwrap(env, this_arg, &data) == napi_ok && data != nullptr) {
    AddonData* addon = addon_data(env);
    if (addon != nullptr && addon->objects != nullptr && addon->objects->store->owns(data)) {
      return static_cast<ZoNode*>(data);
    }
  }
  return binding_error(napi_invalid_arg, kNodeUnwrapMessage);
}

Result<ZoRoot*> unwrap_zoroot(napi_env env, napi_value this_arg) {
  napi_valuetype t = type_of(env, this_arg);
  bool ok = false;
  void* data = nullptr;
  if (this_arg != nullptr && (t == napi_object || t == napi_function) &&
      napi_check_object_type_tag(env, this_arg, &kRootTag, &ok) == napi_ok && ok &&
      napi_unwrap(env, this_arg, &data) == napi_ok && data != nullptr) {
    return static_cast<ZoRoot*>(data);
  }
  return binding_error(napi_invalid_arg, kRootUnwrapMessage);
}

napi_value JsRootFilename(napi_env env, napi_callback_info info) {
  return finish(env, [&]() -> Result<napi_value> {
    BRINDLE_TRY(args, get_args(env, info));
    BRINDLE_TRY(root, unwrap_zoroot(env, args.this_arg));
    return make_string(env, root->filename);
  }());
}

napi_value JsRootRoot(napi_env env, napi_callback_info info) {
  return finish(env, [&]() -> Result<napi_value> {
    BRINDLE_TRY(args, get_args(env, info));
    BRINDLE_TRY(root, unwrap_zoroot(env, args.this_arg));
    BRINDLE_TRY(maker, NodeMaker::for_root(env, args.this_arg, *root));
    return maker.make(MatchedNode{root->doc->root(), CaptureEnv()});
  }());
}

}  // namespace brindle::napi
