// ZoRoot and ZoNode: the native values wrapped in the module's objects.
//
// A ZoRoot owns its document and file name. Each node object holds its root
// object in a private field that the object factory sets as it makes the
// node: an ordinary edge of the JavaScript heap, so the root (and
// `getRoot()` identity) lives while any of its nodes does, and a root kept
// alive only by its own nodes (a root holding one of its nodes, a map of
// roots to their nodes) is still collected. The node objects of one root
// share a RootLink: a weak Node-API reference to the root object, by which
// native code finds it, and the document's address. Each node object owns
// one small record (its node, and its captures when it has any), freed when
// the object is finalized: memory held for a long-lived root does not grow
// with the node objects ever made from it.
//
// Node records live in the environment's NodeStore (node_store.h). Roots
// carry a type tag.
//
// Node runs finalizers on a turn of the event loop after the collection
// that found their objects dead, which a script that parses file after
// file without yielding never gives. So the environment also keeps a weak
// reference to each root object: the collection clears it at once, and
// every so many bytes of new documents a sweep frees the document of each
// root whose reference is cleared (its nodes, which hold the root, are
// dead too and never run again). The finalizer later frees the rest.
// Finalizers never touch a document through another object, so an
// environment's teardown may finalize roots, nodes and the module's
// instance data in any order.
#ifndef BRINDLE_NAPI_ZO_OBJECTS_H_
#define BRINDLE_NAPI_ZO_OBJECTS_H_

#include <node_api.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/capture_env.h"
#include "core/document.h"
#include "core/document_memory.h"

namespace brindle::napi {

using DocumentPtr = std::shared_ptr<const SyntaxDocument>;

struct RootLink;
class NodeStore;
struct AddonData;
struct ObjectState;

struct ZoRoot {
  DocumentPtr doc;
  std::string filename;
  RootLink* link = nullptr;  // made with the root's first node
  int64_t reported_bytes = 0;  // external memory reported for the document
  // While `tracker` is set: a weak reference to the root's own object, by
  // which the environment's sweep (below) sees that the object was
  // collected, and the root's place in the tracker's list.
  napi_ref self = nullptr;
  ObjectState* tracker = nullptr;
  size_t tracked_at = 0;
};

class ZoNode {
 public:
  const SyntaxNode& syntax() const { return node_; }
  const SyntaxDocument& doc() const { return *node_.doc(); }
  // The captures of the match that produced the node; empty for nodes
  // reached any other way.
  const CaptureEnv& captures() const { return *env_; }
  RootLink* link() const { return link_; }

 private:
  friend class NodeStore;
  friend class NodeMaker;
  uint32_t magic_ = 0;  // kLiveMagic while the record is in use
  RootLink* link_ = nullptr;
  SyntaxNode node_;
  const CaptureEnv* env_ = nullptr;  // owned unless it is the shared empty one
};

// Makes node objects of one root, for one call: the class constructor, the
// root's link and the environment's store are looked up once, however many
// nodes the call makes.
class NodeMaker {
 public:
  static Result<NodeMaker> for_node(napi_env env, const ZoNode& from);
  static Result<NodeMaker> for_root(napi_env env, napi_value root_object, ZoRoot& root);

  Result<napi_value> make(MatchedNode matched);
  Result<napi_value> make_optional(std::optional<SyntaxNode> node);

  // A JavaScript array of new node objects, one per element of `nodes`, or
  // of `matches`.
  Result<napi_value> make_array(const std::vector<TSNode>& nodes);
  Result<napi_value> make_array(std::vector<MatchedNode> matches);

 private:
  NodeMaker(napi_env env, AddonData* data, napi_value ctor, napi_value factory, napi_value root, RootLink* link)
      : env_(env), data_(data), ctor_(ctor), factory_(factory), root_(root), link_(link) {}
  static Result<NodeMaker> create(napi_env env, napi_value root, RootLink* link);
  // Unwrapped instances: one, or an array of `count`.
  Result<napi_value> blank();
  Result<napi_value> blanks(uint32_t count);
  // An instance made through the class constructor, holding the root.
  Result<napi_value> constructed();
  // Wraps a new record for `node` into `obj`; `captures` is owned by the
  // record (or freed here on failure) unless it is the shared empty one.
  Status attach(napi_value obj, const SyntaxNode& node, const CaptureEnv* captures);

  napi_env env_;
  AddonData* data_;
  napi_value ctor_;
  napi_value factory_;  // nullptr: instances come from the class constructor
  napi_value root_;     // the root object, which every new node holds
  napi_value root_key_ = nullptr;  // without the factory: the property that holds it
  RootLink* link_;
};

// Creates, wraps and tags a ZoRoot object, and reports its document to the
// garbage collector as external memory until the root is finalized, so
// that dead roots are collected as their native size warrants.
Result<napi_value> zoroot_to_js(napi_env env, ZoRoot value);

// Creates a ZoNode object for `matched`, a node of the document of the root
// object `root`.
Result<napi_value> zonode_to_js(napi_env env, napi_value root, DocumentPtr doc, MatchedNode matched);

// A new node object that shares the root of `from`; null for nullopt.
Result<napi_value> node_from(napi_env env, const ZoNode& from, MatchedNode matched);
Result<napi_value> optional_node_from(napi_env env, const ZoNode& from, std::optional<SyntaxNode> node);

// The root object a node belongs to.
Result<napi_value> root_object(napi_env env, const ZoNode& node);

// The kind name of `node` as a JavaScript string; the strings of the built-in
// grammars are made once per environment.
Result<napi_value> kind_string(napi_env env, const SyntaxNode& node);

// The native value of the receiver, or "Failed to unwrap exclusive reference
// of `ZoNode` type from napi value" (`ZoRoot` for roots), status InvalidArg.
Result<ZoNode*> unwrap_zonode(napi_env env, napi_value this_arg);
Result<ZoRoot*> unwrap_zoroot(napi_env env, napi_value this_arg);

// Makes the environment's node factory once the ZoNode class is defined: a
// function, compiled once per environment, that makes plain objects with the
// class's prototype holding their root, an array of them at a time (far
// cheaper than constructing through the class one by one). Without it (it
// failed to compile), nodes are constructed through the class.
void install_node_factory(napi_env env);

// Per-environment state of the object layer, kept in AddonData. Released by
// the instance data's finalizer; node records still alive then keep their
// store until the last of them is finalized.
struct ObjectState;
ObjectState* new_object_state();
void release_object_state(napi_env env, ObjectState* state);

}  // namespace brindle::napi

#endif  // BRINDLE_NAPI_ZO_OBJECTS_H_
