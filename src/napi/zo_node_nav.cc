// ZoNode inspection and navigation: thin layers over the node operations.
//
// Every method unwraps its receiver first (a wrong `this` throws and nothing
// else happens), then reads its arguments. Nodes handed out are new objects
// on the same root, with an empty capture environment whatever the receiver
// carried. Lists are built straight from one tree cursor into the
// JavaScript array: nothing is collected on the native side.
#include <optional>
#include <string>

#include "core/node_walk.h"
#include "core/text_edit.h"
#include "language/language.h"
#include "napi/convert.h"
#include "napi/entry_points.h"
#include "napi/errors.h"
#include "napi/positions.h"
#include "napi/zo_objects.h"

namespace brindle::napi {
namespace {

// Runs `body(args, node)` for a method of ZoNode and throws its error.
template <typename Body>
napi_value node_method(napi_env env, napi_callback_info info, Body&& body) {
  return finish(env, [&]() -> Result<napi_value> {
    BRINDLE_TRY(args, get_args(env, info));
    BRINDLE_TRY(node, unwrap_zonode(env, args.this_arg));
    return body(args, *node);
  }());
}

// A JavaScript array of new node objects of the receiver's root. The array
// is made with its final length where that is known (`length`, or the first
// `set` when `length` is nullopt), so that filling it from the back does not
// turn it sparse. Elements are made in handle scopes of kScopeBatch
// elements, so long lists do not pile up handles.
class NodeArray {
 public:
  NodeArray(napi_env env, NodeMaker maker) : env_(env), maker_(maker) {}
  NodeArray(const NodeArray&) = delete;
  NodeArray& operator=(const NodeArray&) = delete;
  ~NodeArray() { close_scope(); }

  Status reserve(uint32_t length) { return make_array(length); }

  // Sets array[index] to a node object for `node`; the array is made with
  // length index + 1 if it does not exist yet. Returns false and keeps the
  // error on failure, so that it can be a walk's visitor result.
  bool set(uint32_t index, TSNode node) {
    if (array_ == nullptr) status_ = make_array(index + 1);
    if (status_.ok()) status_ = set_element(index, node);
    return status_.ok();
  }
  bool push(TSNode node) { return set(next_++, node); }

  Result<napi_value> finish() && {
    close_scope();
    if (status_.ok() && array_ == nullptr) status_ = make_array(0);
    if (!status_.ok()) return std::move(status_).error();
    return array_;
  }

 private:
  static constexpr uint32_t kScopeBatch = 256;

  Status make_array(uint32_t length) {
    BRINDLE_NAPI_CALL(napi_create_array_with_length(env_, length, &array_), "Failed to create an array");
    return Ok{};
  }

  Status set_element(uint32_t index, TSNode node) {
    if (scope_ == nullptr || in_scope_ == kScopeBatch) {
      close_scope();
      BRINDLE_NAPI_CALL(napi_open_handle_scope(env_, &scope_), "Failed to open a handle scope");
    }
    ++in_scope_;
    BRINDLE_TRY(obj, maker_.make(node));
    BRINDLE_NAPI_CALL(napi_set_element(env_, array_, index, obj), "Failed to set an array element");
    return Ok{};
  }

  void close_scope() {
    if (scope_ != nullptr) napi_close_handle_scope(env_, scope_);
    scope_ = nullptr;
    in_scope_ = 0;
  }

  napi_env env_;
  NodeMaker maker_;
  napi_value array_ = nullptr;
  napi_handle_scope scope_ = nullptr;
  uint32_t in_scope_ = 0;
  uint32_t next_ = 0;
  Status status_;
};

const SyntaxNode& syntax(const ZoNode& node) { return node.syntax(); }

}  // namespace

napi_value JsRange(napi_env env, napi_callback_info info) {
  return node_method(env, info,
                     [&](const CallArgs&, const ZoNode& node) { return node_range_to_js(env, syntax(node)); });
}

// `kind()` and the getter `kindToRefine`. ts_node_type already gives the
// alias name of an aliased node and "ERROR" for error nodes. A kind name that
// is not UTF-8 (only a loaded grammar can have one) reaches JavaScript with
// its bad bytes as U+FFFD: the host's UTF-8 reader replaces them.
napi_value JsNodeKind(napi_env env, napi_callback_info info) {
  return node_method(env, info, [&](const CallArgs&, const ZoNode& node) { return kind_string(env, syntax(node)); });
}

// Compares bytes, case included; a bad byte in the kind never equals the
// U+FFFD that the argument would carry in its place.
napi_value JsIs(napi_env env, napi_callback_info info) {
  return node_method(env, info, [&](const CallArgs& args, const ZoNode& node) -> Result<napi_value> {
    BRINDLE_TRY(kind, read_string(env, args[0]));
    return make_bool(env, syntax(node).kind() == kind);
  });
}

napi_value JsIsLeaf(napi_env env, napi_callback_info info) {
  return node_method(
      env, info, [&](const CallArgs&, const ZoNode& node) { return make_bool(env, syntax(node).child_count() == 0); });
}

napi_value JsIsNamed(napi_env env, napi_callback_info info) {
  return node_method(env, info,
                     [&](const CallArgs&, const ZoNode& node) { return make_bool(env, syntax(node).is_named()); });
}

napi_value JsIsNamedLeaf(napi_env env, napi_callback_info info) {
  return node_method(env, info, [&](const CallArgs&, const ZoNode& node) {
    return make_bool(env, syntax(node).named_child_count() == 0);
  });
}

napi_value JsText(napi_env env, napi_callback_info info) {
  return node_method(env, info, [&](const CallArgs&, const ZoNode& node) -> Result<napi_value> {
    std::u16string_view text = syntax(node).text_utf16();
    // Documents come from JavaScript strings read as UTF-8, so the copy is
    // needed only for text made some other way.
    if (!has_unpaired_surrogate(text)) return make_string_utf16(env, text);
    std::u16string repaired(text);
    replace_unpaired_surrogates(repaired);
    return make_string_utf16(env, repaired);
  });
}

napi_value JsId(napi_env env, napi_callback_info info) {
  return node_method(env, info, [&](const CallArgs&, const ZoNode& node) {
    return make_uint32(env, static_cast<uint32_t>(syntax(node).id()));
  });
}

napi_value JsGetRoot(napi_env env, napi_callback_info info) {
  return node_method(env, info, [&](const CallArgs&, const ZoNode& node) { return root_object(env, node); });
}

napi_value JsParent(napi_env env, napi_callback_info info) {
  return node_method(env, info, [&](const CallArgs&, const ZoNode& node) {
    return optional_node_from(env, node, syntax(node).parent());
  });
}

napi_value JsChild(napi_env env, napi_callback_info info) {
  return node_method(env, info, [&](const CallArgs& args, const ZoNode& node) -> Result<napi_value> {
    BRINDLE_TRY(index, read_uint32(env, args[0]));
    return optional_node_from(env, node, syntax(node).child(index));
  });
}

napi_value JsChildren(napi_env env, napi_callback_info info) {
  return node_method(env, info, [&](const CallArgs&, const ZoNode& node) -> Result<napi_value> {
    BRINDLE_TRY(maker, NodeMaker::for_node(env, node));
    NodeArray array(env, maker);
    BRINDLE_TRY_STATUS(array.reserve(syntax(node).child_count()));
    walk_children(syntax(node).raw(), [&](TSNode n) { return array.push(n); });
    return std::move(array).finish();
  });
}

// The first child under the field name in the tree's own grammar.
napi_value JsField(napi_env env, napi_callback_info info) {
  return node_method(env, info, [&](const CallArgs& args, const ZoNode& node) -> Result<napi_value> {
    BRINDLE_TRY(name, read_string(env, args[0]));
    return optional_node_from(env, node, syntax(node).field_child(std::string_view(name)));
  });
}

// Every child under the field name's id in the document's language.
napi_value JsFieldChildren(napi_env env, napi_callback_info info) {
  return node_method(env, info, [&](const CallArgs& args, const ZoNode& node) -> Result<napi_value> {
    BRINDLE_TRY(name, read_string(env, args[0]));
    const std::optional<uint16_t> field = field_id_for_name(node.doc().lang(), name);
    BRINDLE_TRY(maker, NodeMaker::for_node(env, node));
    NodeArray array(env, maker);
    BRINDLE_TRY_STATUS(array.reserve(0));
    if (field && *field != 0) {
      walk_field_children(syntax(node).raw(), *field, [&](TSNode n) { return array.push(n); });
    }
    return std::move(array).finish();
  });
}

napi_value JsNext(napi_env env, napi_callback_info info) {
  return node_method(env, info, [&](const CallArgs&, const ZoNode& node) {
    return optional_node_from(env, node, syntax(node).next_sibling());
  });
}

napi_value JsPrev(napi_env env, napi_callback_info info) {
  return node_method(env, info, [&](const CallArgs&, const ZoNode& node) {
    return optional_node_from(env, node, syntax(node).prev_sibling());
  });
}

napi_value JsNextAll(napi_env env, napi_callback_info info) {
  return node_method(env, info, [&](const CallArgs&, const ZoNode& node) -> Result<napi_value> {
    BRINDLE_TRY(maker, NodeMaker::for_node(env, node));
    NodeArray array(env, maker);
    BRINDLE_TRY_STATUS(array.reserve(0));
    walk_following_siblings(syntax(node).raw(), [&](TSNode n) { return array.push(n); });
    return std::move(array).finish();
  });
}

// Nearest first: the walk yields in document order with each sibling's
// place in the result, so the array is filled from the back.
napi_value JsPrevAll(napi_env env, napi_callback_info info) {
  return node_method(env, info, [&](const CallArgs&, const ZoNode& node) -> Result<napi_value> {
    BRINDLE_TRY(maker, NodeMaker::for_node(env, node));
    NodeArray array(env, maker);
    walk_preceding_siblings_in_order(syntax(node).raw(), [&](TSNode n, uint32_t k) { return array.set(k, n); });
    return std::move(array).finish();
  });
}

napi_value JsAncestors(napi_env env, napi_callback_info info) {
  return node_method(env, info, [&](const CallArgs&, const ZoNode& node) -> Result<napi_value> {
    BRINDLE_TRY(maker, NodeMaker::for_node(env, node));
    NodeArray array(env, maker);
    BRINDLE_TRY_STATUS(array.reserve(0));
    walk_ancestors(syntax(node).raw(), [&](TSNode n) { return array.push(n); });
    return std::move(array).finish();
  });
}

}  // namespace brindle::napi
