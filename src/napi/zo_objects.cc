#include "napi/zo_objects.h"

#include <tree_sitter/api.h>

#include <algorithm>
#include <new>
#include <vector>

#include "language/grammar.h"
#include "napi/addon.h"
#include "napi/convert.h"
#include "napi/entry_points.h"
#include "napi/errors.h"
#include "napi/handle_scope.h"
#include "napi/node_store.h"

namespace brindle::napi {
namespace {

// Drawn once; distinguishes our roots from every other object.
constexpr napi_type_tag kRootTag = {0x6272696e646c6552ULL, 0x4f4f54a1c3e2f701ULL};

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
// and the live node records: retired when both are gone.
struct RootLink {
  napi_ref root_ref = nullptr;  // weak: each node object holds the root itself
  const SyntaxDocument* doc = nullptr;  // owned by the root
  ObjectState* state = nullptr;
  uint32_t nodes = 0;
  bool root_alive = true;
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
  // Roots whose documents a sweep may free, and the bytes of documents made
  // since the last sweep (see zo_objects.h).
  std::vector<ZoRoot*> tracked;
  int64_t tracked_bytes = 0;
  int64_t bytes_since_sweep = 0;
  std::vector<KindNames> kinds;
  napi_ref factory = nullptr;
};

ObjectState* new_object_state() { return new ObjectState(); }

namespace {

void untrack(ZoRoot* root) {
  ObjectState* state = root->tracker;
  if (state == nullptr) return;
  ZoRoot* last = state->tracked.back();
  state->tracked[root->tracked_at] = last;
  last->tracked_at = root->tracked_at;
  state->tracked.pop_back();
  state->tracked_bytes -= root->reported_bytes;
  root->tracker = nullptr;
}

// Frees the documents of the roots whose objects were collected. A root
// object is collected only with every node object that holds it, so no
// JavaScript reaches the document again; the finalizers, still to come,
// only free records.
void sweep(napi_env env, ObjectState* state) {
  state->bytes_since_sweep = 0;
  for (size_t i = 0; i < state->tracked.size();) {
    ZoRoot* root = state->tracked[i];
    napi_value obj = nullptr;
    if (napi_get_reference_value(env, root->self, &obj) != napi_ok || obj != nullptr) {
      ++i;
      continue;
    }
    untrack(root);  // moves another root to i
    napi_delete_reference(env, root->self);
    root->self = nullptr;
    const int64_t bytes = root->reported_bytes;
    root->reported_bytes = 0;
    root->doc.reset();
    if (bytes > 0) {
      int64_t ignored = 0;
      napi_adjust_external_memory(env, -bytes, &ignored);
      released_document(bytes);
    }
  }
}

// Called for each new root: sweeps once the documents made since the last
// sweep pass an eighth of those still tracked (and 4 MiB), so that a sweep's
// cost stays in proportion to the memory it can give back.
void track(napi_env env, ObjectState* state, ZoRoot* root, napi_value obj) {
  if (napi_create_reference(env, obj, 0, &root->self) != napi_ok) return;
  root->tracker = state;
  root->tracked_at = state->tracked.size();
  state->tracked.push_back(root);
  state->tracked_bytes += root->reported_bytes;
  state->bytes_since_sweep += root->reported_bytes;
  if (state->bytes_since_sweep >= std::max<int64_t>(int64_t{4} << 20, state->tracked_bytes / 8)) sweep(env, state);
}

}  // namespace

void release_object_state(napi_env env, ObjectState* state) {
  if (state == nullptr) return;
  // Roots finalized after this find no tracker.
  for (ZoRoot* root : state->tracked) {
    if (env != nullptr) napi_delete_reference(env, root->self);
    root->self = nullptr;
    root->tracker = nullptr;
  }
  for (KindNames& k : state->kinds) {
    if (env != nullptr) napi_delete_reference(env, k.array);
  }
  if (state->factory != nullptr && env != nullptr) napi_delete_reference(env, state->factory);
  if (state->store->orphan()) delete state->store;
  delete state;
}

namespace {

// The last user of a link is gone.
void retire_link(napi_env env, RootLink* link) {
  if (link->nodes > 0 || link->root_alive) return;
  napi_delete_reference(env, link->root_ref);
  delete link;
}

// Finalizers: they run after the collection, on the JavaScript thread or at
// the environment's teardown.
void finalize_root(napi_env env, void* data, void*) {
  auto* root = static_cast<ZoRoot*>(data);
  if (root->tracker != nullptr) {
    untrack(root);
    napi_delete_reference(env, root->self);
    root->self = nullptr;
  }
  const int64_t bytes = root->reported_bytes;
  if (bytes > 0) {
    int64_t ignored = 0;
    napi_adjust_external_memory(env, -bytes, &ignored);
  }
  if (RootLink* link = root->link) {
    link->root_alive = false;
    retire_link(env, link);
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
  if (--link->nodes == 0) retire_link(env, link);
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

Result<napi_value> zoroot_to_js(napi_env env, ZoRoot value) {
  const int64_t bytes = value.doc ? document_bytes(*value.doc) : 0;
  auto root = std::make_unique<ZoRoot>(std::move(value));
  root->reported_bytes = bytes;
  BRINDLE_TRY(obj, new_instance(env, ClassId::kZoRoot));
  napi_status st = napi_type_tag_object(env, obj, &kRootTag);
  if (st == napi_ok) st = napi_wrap(env, obj, root.get(), finalize_root, nullptr, nullptr);
  if (st != napi_ok) return binding_error(st, "Failed to wrap native object of class " + class_path(ClassId::kZoRoot));
  ZoRoot* raw = root.release();  // owned by the object now
  // Reported once the finalizer is in place, which gives it back.
  int64_t ignored = 0;
  if (bytes > 0) napi_adjust_external_memory(env, bytes, &ignored);
  AddonData* data = addon_data(env);
  if (data != nullptr && data->objects != nullptr) track(env, data->objects, raw, obj);
  return obj;
}

// make(root) makes one object, make(root, n) an array of `n`. The prototype
// is the class's own, so instances are `instanceof ZoNode`, with the class
// as their `constructor`; each holds `root` in a private field (stamped on
// by Held's constructor, which returns the object it is given). It looks up
// no global and calls no method that user code could replace once the
// module is loaded, and the elements of the array are its own properties
// from the start, so accessors that user code defines on Array.prototype
// never see them: the array is a copy of a template of own elements (or,
// longer, made by Array.from from an object with no prototype) whose
// elements are then overwritten. Whatever lands in the array is checked
// again when it is wrapped.
constexpr char kFactorySource[] = R"((function (proto) {
  'use strict';
  class Plain { constructor(o) { return o; } }
  class Held extends Plain {
    #root;
    constructor(o, root) { super(o); this.#root = root; }
  }
  function Node() {}
  Node.prototype = proto;
  const from = Array.from;
  const prefix = Function.prototype.call.bind(Array.prototype.toSpliced);
  const kTemplate = 4096;
  const template = from({ __proto__: null, length: kTemplate }, () => 0);
  return function make(root, n) {
    if (n === undefined) return new Held(new Node(), root);
    const out = n <= kTemplate ? prefix(template, n) : from({ __proto__: null, length: n });
    for (let i = 0; i < n; i++) out[i] = new Held(new Node(), root);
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

Result<NodeMaker> NodeMaker::create(napi_env env, napi_value root, RootLink* link) {
  AddonData* data = addon_data(env);
  if (data == nullptr || data->objects == nullptr) {
    return binding_error(napi_invalid_arg, "Failed to get constructor of class `ZoNode` in `zonode_to_js`");
  }
  napi_value factory = nullptr;
  if (data->objects->factory != nullptr) {
    BRINDLE_NAPI_CALL(napi_get_reference_value(env, data->objects->factory, &factory),
                      "Failed to get constructor reference of class " + class_path(ClassId::kZoNode));
    return NodeMaker(env, data, nullptr, factory, root, link);
  }
  BRINDLE_TRY(ctor, constructor(env, data, ClassId::kZoNode));
  return NodeMaker(env, data, ctor, nullptr, root, link);
}

Result<NodeMaker> NodeMaker::for_node(napi_env env, const ZoNode& from) {
  BRINDLE_TRY(root, root_object(env, from));
  return create(env, root, from.link_);
}

Result<NodeMaker> NodeMaker::for_root(napi_env env, napi_value root_object, ZoRoot& root) {
  if (root.link == nullptr) {
    AddonData* data = addon_data(env);
    if (data == nullptr || data->objects == nullptr) {
      return binding_error(napi_invalid_arg, "Failed to get constructor of class `ZoNode` in `zonode_to_js`");
    }
    auto link = std::make_unique<RootLink>();
    link->doc = root.doc.get();
    link->state = data->objects;
    BRINDLE_NAPI_CALL(napi_create_reference(env, root_object, 0, &link->root_ref), "Failed to ref napi reference");
    root.link = link.release();
  }
  return create(env, root_object, root.link);
}

Result<napi_value> NodeMaker::constructed() {
  BRINDLE_TRY(obj, construct(env_, data_, ctor_, ClassId::kZoNode));
  if (root_key_ == nullptr) {
    BRINDLE_NAPI_CALL(napi_create_symbol(env_, nullptr, &root_key_), "Failed to create a symbol");
  }
  napi_property_descriptor held = {nullptr, root_key_, nullptr, nullptr, nullptr, root_, napi_default, nullptr};
  BRINDLE_NAPI_CALL(napi_define_properties(env_, obj, 1, &held),
                    "Failed to construct class " + class_path(ClassId::kZoNode));
  return obj;
}

Result<napi_value> NodeMaker::blank() {
  if (factory_ == nullptr) return constructed();
  napi_value obj = nullptr;
  napi_status st = napi_call_function(env_, factory_, factory_, 1, &root_, &obj);
  if (st != napi_ok) return binding_error(st, "Failed to construct class " + class_path(ClassId::kZoNode));
  return obj;
}

Result<napi_value> NodeMaker::blanks(uint32_t count) {
  napi_value array = nullptr;
  if (factory_ == nullptr || count == 0) {
    // Defined, not assigned: an assignment would reach accessors on
    // Array.prototype.
    BRINDLE_NAPI_CALL(napi_create_array_with_length(env_, count, &array), "Failed to create an array");
    for (uint32_t i = 0; i < count; ++i) {
      BRINDLE_TRY(obj, constructed());
      napi_property_descriptor element = {nullptr, nullptr, nullptr, nullptr, nullptr, obj, napi_default_jsproperty,
                                          nullptr};
      const std::string index = std::to_string(i);
      BRINDLE_NAPI_CALL(napi_create_string_utf8(env_, index.data(), index.size(), &element.name),
                        "Failed to create a string");
      BRINDLE_NAPI_CALL(napi_define_properties(env_, array, 1, &element), "Failed to set an array element");
    }
    return array;
  }
  napi_value args[2] = {root_, nullptr};
  BRINDLE_NAPI_CALL(napi_create_uint32(env_, count, &args[1]), "Failed to create a number");
  napi_status st = napi_call_function(env_, factory_, factory_, 2, args, &array);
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
  record->magic_ = NodeStore::kLiveMagic;
  record->link_ = link_;
  record->node_ = node;
  record->env_ = captures;
  ++link_->nodes;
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
  const SyntaxDocument* doc = link_->doc;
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
  // The lambda is called on the spot: it gives BRINDLE_TRY a function returning Result to leave
  // early from, which the napi_value callback itself is not.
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
