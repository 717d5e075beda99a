// ZoNode inspection and navigation: thin layers over the node operations.
//
// Every method unwraps its receiver first (a wrong `this` throws and nothing
// else happens), then reads its arguments. Nodes handed out are new objects
// on the same root, with an empty capture environment whatever the receiver
// carried. Lists are collected as raw nodes from one tree cursor walk, then
// made into node objects in one go.
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// Where the last single steps (parent, next, prev) on this thread began and
// arrived, each with a cursor on it whose path runs from the root: a loop of
// steps goes on from there instead of locating each node from the root
// again, which in a flat error node of millions of children costs the
// node's place. A node just after a remembered one is found with one step.
// The document is held weakly: nothing of a document that is gone is
// touched, and a step from any other node locates afresh.
class StepMemo {
 public:
  // Puts `cursor` on `node`, by identity; `*remembered` tells whether a
  // slot stood on it.
  bool place(TreeCursor& cursor, const SyntaxNode& node, bool* remembered) {
    *remembered = false;
    if (std::shared_ptr<const SyntaxDocument> doc = doc_.lock(); doc && doc.get() == node.doc()) {
      for (size_t i = 0; i < used_; ++i) {
        TreeCursor& at = *slots_[(newest_ + kSlots - i) % kSlots];
        if (at.node().id == node.raw().id) {
          cursor.reset_to(at);
          *remembered = true;
          return true;
        }
        cursor.reset_to(at);
        if (cursor.goto_next_sibling() && cursor.node().id == node.raw().id) return true;
      }
    }
    cursor.reset(ts_tree_root_node(node.raw().tree));
    return locate_node(cursor, node.raw());
  }

  // Remembers where `cursor` stands, in the document of `node`.
  void remember(napi_env env, const ZoNode& node, const TreeCursor& cursor) {
    std::shared_ptr<const SyntaxDocument> doc = doc_.lock();
    if (doc.get() != node.syntax().doc()) {
      Result<napi_value> root = root_object(env, node);
      if (!root.ok()) return;
      Result<ZoRoot*> owner = unwrap_zoroot(env, *root);
      if (!owner.ok()) return;
      doc_ = (*owner)->doc;
      used_ = 0;
      checkpoints_ = SiblingCheckpoints();
    }
    newest_ = (newest_ + 1) % kSlots;
    if (!slots_[newest_]) slots_[newest_] = std::make_unique<TreeCursor>(cursor.node());
    slots_[newest_]->reset_to(cursor);
    if (used_ < kSlots) ++used_;
  }

  // For the steps on the remembered document only.
  SiblingCheckpoints* checkpoints(const SyntaxNode& node) {
    std::shared_ptr<const SyntaxDocument> doc = doc_.lock();
    return doc && doc.get() == node.doc() ? &checkpoints_ : nullptr;
  }

 private:
  static constexpr size_t kSlots = 4;
  std::weak_ptr<const SyntaxDocument> doc_;
  std::unique_ptr<TreeCursor> slots_[kSlots];
  SiblingCheckpoints checkpoints_;
  size_t newest_ = 0;
  size_t used_ = 0;
};
thread_local StepMemo tl_step_memo;

// One step from the receiver with `step(TreeCursor&, TreeCursor& scratch)`,
// which gives whether it moved; the origin and the arrival are remembered.
template <typename Step>
Result<napi_value> step_from(napi_env env, const ZoNode& node, Step&& step) {
  const SyntaxNode& from = node.syntax();
  PooledCursor pooled(ts_tree_root_node(from.raw().tree));
  PooledCursor scratch(ts_tree_root_node(from.raw().tree));
  TreeCursor& cursor = pooled.cursor();
  bool remembered = false;
  if (!tl_step_memo.place(cursor, from, &remembered)) return optional_node_from(env, node, std::nullopt);
  if (!remembered) tl_step_memo.remember(env, node, cursor);
  if (!step(cursor, scratch.cursor())) return optional_node_from(env, node, std::nullopt);
  tl_step_memo.remember(env, node, cursor);
  return optional_node_from(env, node, SyntaxNode(from.doc(), cursor.node()));
}

// Runs `body(args, node)` for a method of ZoNode and throws its error.
template <typename Body>
napi_value node_method(napi_env env, napi_callback_info info, Body&& body) {
  return finish(env, [&]() -> Result<napi_value> {
    BRINDLE_TRY(args, get_args(env, info));
    BRINDLE_TRY(node, unwrap_zonode(env, args.this_arg));
    return body(args, *node);
  }());
}

// The nodes of a list, collected from one walk and made into node objects of
// the receiver's root in one go. `set` places a node at its index in the
// result (the list grows to hold it); visitors return true to go on.
class NodeList {
 public:
  void reserve(size_t n) { nodes_.reserve(n); }
  bool push(TSNode node) {
    nodes_.push_back(node);
    return true;
  }
  bool set(uint32_t index, TSNode node) {
    if (index >= nodes_.size()) nodes_.resize(index + 1);
    nodes_[index] = node;
    return true;
  }

  Result<napi_value> finish(napi_env env, const ZoNode& from) && {
    if (nodes_.empty()) {
      napi_value array = nullptr;
      BRINDLE_NAPI_CALL(napi_create_array(env, &array), "Failed to create an array");
      return array;
    }
    BRINDLE_TRY(maker, NodeMaker::for_node(env, from));
    return maker.make_array(nodes_);
  }

 private:
  std::vector<TSNode> nodes_;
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
    return step_from(env, node, [](TreeCursor& c, TreeCursor&) { return c.goto_parent(); });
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
    NodeList array;
    array.reserve(syntax(node).child_count());
    walk_children(syntax(node).raw(), [&](TSNode n) { return array.push(n); });
    return std::move(array).finish(env, node);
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
    NodeList array;
    if (field && *field != 0) {
      walk_field_children(syntax(node).raw(), *field, [&](TSNode n) { return array.push(n); });
    }
    return std::move(array).finish(env, node);
  });
}

napi_value JsNext(napi_env env, napi_callback_info info) {
  return node_method(env, info, [&](const CallArgs&, const ZoNode& node) {
    return step_from(env, node, [](TreeCursor& c, TreeCursor&) { return c.goto_next_sibling(); });
  });
}

napi_value JsPrev(napi_env env, napi_callback_info info) {
  return node_method(env, info, [&](const CallArgs&, const ZoNode& node) {
    UseSiblingCheckpoints use(tl_step_memo.checkpoints(syntax(node)));
    return step_from(env, node, [](TreeCursor& c, TreeCursor& scratch) { return step_back(c, scratch); });
  });
}

napi_value JsNextAll(napi_env env, napi_callback_info info) {
  return node_method(env, info, [&](const CallArgs&, const ZoNode& node) -> Result<napi_value> {
    NodeList array;
    walk_following_siblings(syntax(node).raw(), [&](TSNode n) { return array.push(n); });
    return std::move(array).finish(env, node);
  });
}

// Nearest first: the walk yields in document order with each sibling's
// place in the result, so the array is filled from the back.
napi_value JsPrevAll(napi_env env, napi_callback_info info) {
  return node_method(env, info, [&](const CallArgs&, const ZoNode& node) -> Result<napi_value> {
    NodeList array;
    walk_preceding_siblings_in_order(syntax(node).raw(), [&](TSNode n, uint32_t k) { return array.set(k, n); });
    return std::move(array).finish(env, node);
  });
}

napi_value JsAncestors(napi_env env, napi_callback_info info) {
  return node_method(env, info, [&](const CallArgs&, const ZoNode& node) -> Result<napi_value> {
    NodeList array;
    walk_ancestors(syntax(node).raw(), [&](TSNode n) { return array.push(n); });
    return std::move(array).finish(env, node);
  });
}

}  // namespace brindle::napi
