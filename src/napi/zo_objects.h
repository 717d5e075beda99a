// ZoRoot and ZoNode: the native values wrapped in the module's objects.
//
// A ZoRoot owns its document (shared with its nodes) and file name. A ZoNode
// holds a strong Node-API reference to its root object, so the root object
// (and `getRoot()` identity) lives while any of its nodes does, a shared
// reference to the document, and its own MatchedNode, freed when the node
// object is finalized: memory held for a long-lived root does not grow with
// the node objects ever made from it.
//
// Finalizers free native memory only and never touch a document through
// another object, so an environment's teardown may finalize roots and nodes
// in any order.
//
// Every wrapped object carries a type tag; unwrapping checks it, so a foreign
// or wrong-class receiver gives the unwrap error instead of a crash.
#ifndef BRINDLE_NAPI_ZO_OBJECTS_H_
#define BRINDLE_NAPI_ZO_OBJECTS_H_

#include <node_api.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "core/capture_env.h"
#include "core/document.h"

namespace brindle::napi {

using DocumentPtr = std::shared_ptr<const SyntaxDocument>;

struct ZoRoot {
  DocumentPtr doc;
  std::string filename;
};

struct ZoNode {
  napi_ref root_ref = nullptr;  // strong (count 1) reference to the root object
  DocumentPtr doc;
  MatchedNode matched;
};

// What a document holds outside the JavaScript heap, in bytes: its UTF-16
// text and an estimate of its tree (about 100 bytes per node, as measured
// over real files of every kind; the count is kept by the tree, so this is
// cheap).
int64_t document_bytes(const SyntaxDocument& doc);

// Gives the allocator's free pages back to the system once a document of
// `bytes` (document_bytes) is gone, when it was large: a tree is many
// small blocks, freed on another thread than the one that made them, and
// the allocator keeps them all otherwise.
constexpr int64_t kTrimAfterBytes = int64_t{32} << 20;
void released_document(int64_t bytes);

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

// The native value of the receiver, or "Failed to unwrap exclusive reference
// of `ZoNode` type from napi value" (`ZoRoot` for roots), status InvalidArg.
Result<ZoNode*> unwrap_zonode(napi_env env, napi_value this_arg);
Result<ZoRoot*> unwrap_zoroot(napi_env env, napi_value this_arg);

}  // namespace brindle::napi

#endif  // BRINDLE_NAPI_ZO_OBJECTS_H_
