#include "napi/zo_objects.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "napi/addon.h"
#include "napi/convert.h"
#include "napi/entry_points.h"
#include "napi/errors.h"

namespace brindle::napi {
namespace {

// Drawn once; distinguishes our roots and nodes from every other object.
constexpr napi_type_tag kRootTag = {0x6272696e646c6552ULL, 0x4f4f54a1c3e2f701ULL};
constexpr napi_type_tag kNodeTag = {0x6272696e646c654eULL, 0x4f44459b2d7c1e02ULL};

const char* class_name(ClassId cls) { return cls == ClassId::kZoRoot ? "ZoRoot" : "ZoNode"; }

void finalize_root(napi_env env, void* data, void*) {
  auto* root = static_cast<ZoRoot*>(data);
  const int64_t bytes = root->doc ? document_bytes(*root->doc) : 0;
  if (root->doc) {
    int64_t ignored = 0;
    napi_adjust_external_memory(env, -bytes, &ignored);
  }
  delete root;
  released_document(bytes);
}

void finalize_node(napi_env env, void* data, void*) {
  auto* node = static_cast<ZoNode*>(data);
  if (node->root_ref != nullptr) napi_delete_reference(env, node->root_ref);
  delete node;
}

template <typename T>
Result<napi_value> wrap_new(napi_env env, ClassId cls, std::unique_ptr<T> value, const napi_type_tag* tag,
                            napi_finalize finalize) {
  BRINDLE_TRY(obj, new_instance(env, cls));
  const std::string path = std::string("`brindle_napi::zo_node::") + class_name(cls) + "`";
  BRINDLE_NAPI_CALL(napi_type_tag_object(env, obj, tag), "Failed to wrap native object of class " + path);
  BRINDLE_NAPI_CALL(napi_wrap(env, obj, value.get(), finalize, nullptr, nullptr),
                    "Failed to wrap native object of class " + path);
  value.release();  // owned by the object now
  return obj;
}

template <typename T>
Result<T*> unwrap_tagged(napi_env env, napi_value this_arg, const napi_type_tag* tag, const char* name) {
  const std::string message =
      std::string("Failed to unwrap exclusive reference of `") + name + "` type from napi value";
  napi_valuetype t = type_of(env, this_arg);
  if (this_arg == nullptr || (t != napi_object && t != napi_function)) {
    return binding_error(napi_invalid_arg, message);
  }
  bool ok = false;
  if (napi_check_object_type_tag(env, this_arg, tag, &ok) != napi_ok || !ok) {
    return binding_error(napi_invalid_arg, message);
  }
  void* data = nullptr;
  napi_status st = napi_unwrap(env, this_arg, &data);
  if (st != napi_ok || data == nullptr) return binding_error(st == napi_ok ? napi_invalid_arg : st, message);
  return static_cast<T*>(data);
}

}  // namespace

Result<napi_value> new_instance(napi_env env, ClassId cls) {
  AddonData* data = addon_data(env);
  napi_ref ref = data == nullptr ? nullptr : (cls == ClassId::kZoRoot ? data->root_ctor : data->node_ctor);
  const std::string name = class_name(cls);
  if (ref == nullptr) {
    return binding_error(napi_invalid_arg,
                         "Failed to get constructor of class `" + name + "` in `" +
                             (cls == ClassId::kZoRoot ? "zoroot_to_js" : "zonode_to_js") + "`");
  }
  const std::string path = "`brindle_napi::zo_node::" + name + "`";
  napi_value ctor = nullptr;
  BRINDLE_NAPI_CALL(napi_get_reference_value(env, ref, &ctor), "Failed to get constructor reference of class " + path);
  napi_value obj = nullptr;
  data->native_construction = true;
  napi_status st = napi_new_instance(env, ctor, 0, nullptr, &obj);
  data->native_construction = false;
  if (st != napi_ok) return binding_error(st, "Failed to construct class " + path);
  return obj;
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
  BRINDLE_TRY(obj,
              wrap_new(env, ClassId::kZoRoot, std::make_unique<ZoRoot>(std::move(value)), &kRootTag, finalize_root));
  // Reported once the finalizer is in place, which gives it back.
  int64_t ignored = 0;
  if (bytes > 0) napi_adjust_external_memory(env, bytes, &ignored);
  return obj;
}

Result<napi_value> zonode_to_js(napi_env env, napi_value root, DocumentPtr doc, MatchedNode matched) {
  auto node = std::make_unique<ZoNode>();
  node->doc = std::move(doc);
  node->matched = std::move(matched);
  BRINDLE_NAPI_CALL(napi_create_reference(env, root, 1, &node->root_ref), "Failed to ref napi reference");
  napi_ref root_ref = node->root_ref;
  auto obj = wrap_new(env, ClassId::kZoNode, std::move(node), &kNodeTag, finalize_node);
  // On failure the value is already freed; give back its reference.
  if (!obj.ok()) napi_delete_reference(env, root_ref);
  return obj;
}

Result<napi_value> root_object(napi_env env, const ZoNode& node) {
  napi_value root = nullptr;
  BRINDLE_NAPI_CALL(napi_get_reference_value(env, node.root_ref, &root), "Failed to get the root object");
  if (root == nullptr) return binding_error(napi_generic_failure, "The root object is gone");
  return root;
}

Result<napi_value> node_from(napi_env env, const ZoNode& from, MatchedNode matched) {
  BRINDLE_TRY(root, root_object(env, from));
  return zonode_to_js(env, root, from.doc, std::move(matched));
}

Result<napi_value> optional_node_from(napi_env env, const ZoNode& from, std::optional<SyntaxNode> node) {
  if (!node) return null_value(env);
  return node_from(env, from, MatchedNode{*node, CaptureEnv()});
}

Result<ZoNode*> unwrap_zonode(napi_env env, napi_value this_arg) {
  return unwrap_tagged<ZoNode>(env, this_arg, &kNodeTag, "ZoNode");
}

Result<ZoRoot*> unwrap_zoroot(napi_env env, napi_value this_arg) {
  return unwrap_tagged<ZoRoot>(env, this_arg, &kRootTag, "ZoRoot");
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
    return zonode_to_js(env, args.this_arg, root->doc, MatchedNode{root->doc->root(), CaptureEnv()});
  }());
}

}  // namespace brindle::napi
