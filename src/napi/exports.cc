// The module's JavaScript surface, in recording order, and its registration.
#include <mutex>
#include <string>
#include <vector>

#include "language/builtin_language.h"
#include "napi/addon.h"
#include "napi/convert.h"
#include "napi/entry_points.h"
#include "napi/errors.h"
#include "napi/zo_objects.h"

namespace brindle::napi {
namespace {

struct FunctionExport {
  const char* name;
  napi_callback cb;
  const char* failure;  // message when the host refuses to create it
};

// Top-level functions, in recording order; `Lang` follows them.
const FunctionExport kTopLevel[] = {
    {"parse", JsParse, "Failed to register function `parse`"},
    {"parseAsync", JsParseAsync, "Failed to register function `parse_async`"},
    {"kind", JsKind, "Failed to register function `kind`"},
    {"pattern", JsPattern, "Failed to register function `pattern`"},
    {"findInFiles", JsFindInFiles, "Failed to register function `find_in_files`"},
    {"registerDynamicLanguage", JsRegisterDynamicLanguage,
     "Failed to register function `register_dynamic_language`"},
    {"parseFiles", JsParseFiles, "Failed to register function `parse_files`"},
};

// Each namespace has the first, second, third, fourth and fifth top-level
// function, with its language as callback data.
const FunctionExport kNamespaceFunctions[] = {kTopLevel[0], kTopLevel[1], kTopLevel[2], kTopLevel[3],
                                              kTopLevel[4]};

struct Namespace {
  const char* name;
  BuiltinLanguage lang;
};
const Namespace kNamespaces[] = {
    {"html", BuiltinLanguage::Html}, {"jsx", BuiltinLanguage::JavaScript},
    {"ts", BuiltinLanguage::TypeScript}, {"css", BuiltinLanguage::Css},
    {"js", BuiltinLanguage::JavaScript}, {"tsx", BuiltinLanguage::Tsx},
};

// Callback data for namespace functions: one static per language.
const BuiltinLanguage kLangData[kBuiltinLanguageCount] = {
    BuiltinLanguage::Bash, BuiltinLanguage::C, BuiltinLanguage::Cpp, BuiltinLanguage::CSharp,
    BuiltinLanguage::Css, BuiltinLanguage::Go, BuiltinLanguage::Elixir, BuiltinLanguage::Haskell,
    BuiltinLanguage::Hcl, BuiltinLanguage::Html, BuiltinLanguage::Java, BuiltinLanguage::JavaScript,
    BuiltinLanguage::Json, BuiltinLanguage::Kotlin, BuiltinLanguage::Lua, BuiltinLanguage::Nix,
    BuiltinLanguage::Php, BuiltinLanguage::Python, BuiltinLanguage::Ruby, BuiltinLanguage::Rust,
    BuiltinLanguage::Scala, BuiltinLanguage::Solidity, BuiltinLanguage::Swift, BuiltinLanguage::Tsx,
    BuiltinLanguage::TypeScript, BuiltinLanguage::Yaml,
};

struct Property {
  const char* name;
  napi_callback method;
  napi_callback getter;
};

const Property kRootProperties[] = {
    {"filename", JsRootFilename, nullptr},
    {"root", JsRootRoot, nullptr},
};

// The four blocks of ZoNode, in order.
const Property kNodeProperties[] = {
    // Block 1: search and match results.
    {"follows", JsFollows, nullptr},
    {"getMatch", JsGetMatch, nullptr},
    {"getMultipleMatches", JsGetMultipleMatches, nullptr},
    {"getTransformed", JsGetTransformed, nullptr},
    {"has", JsHas, nullptr},
    {"inside", JsInside, nullptr},
    {"matches", JsMatches, nullptr},
    {"precedes", JsPrecedes, nullptr},
    // Block 2: navigation.
    {"ancestors", JsAncestors, nullptr},
    {"child", JsChild, nullptr},
    {"children", JsChildren, nullptr},
    {"field", JsField, nullptr},
    {"fieldChildren", JsFieldChildren, nullptr},
    {"find", JsFind, nullptr},
    {"findAll", JsFindAll, nullptr},
    {"getRoot", JsGetRoot, nullptr},
    {"id", JsId, nullptr},
    {"next", JsNext, nullptr},
    {"nextAll", JsNextAll, nullptr},
    {"parent", JsParent, nullptr},
    {"prev", JsPrev, nullptr},
    {"prevAll", JsPrevAll, nullptr},
    // Block 3: inspection.
    {"is", JsIs, nullptr},
    {"isLeaf", JsIsLeaf, nullptr},
    {"isNamed", JsIsNamed, nullptr},
    {"isNamedLeaf", JsIsNamedLeaf, nullptr},
    {"kind", JsNodeKind, nullptr},
    {"kindToRefine", nullptr, JsNodeKind},
    {"range", JsRange, nullptr},
    {"text", JsText, nullptr},
    // Block 4: edits.
    {"commitEdits", JsCommitEdits, nullptr},
    {"replace", JsReplace, nullptr},
};

constexpr char kNoConstructor[] = "Class contains no `constructor`, can not new it!";

napi_value DefaultConstructor(napi_env env, napi_callback_info info) {
  AddonData* data = addon_data(env);
  if (data != nullptr && data->native_construction) return nullptr;
  napi_throw_error(env, nullptr, kNoConstructor);
  return nullptr;
}

void delete_addon_data(napi_env env, void* data, void*) {
  auto* addon = static_cast<AddonData*>(data);
  release_object_state(env, addon->objects);
  delete addon;
}

Result<napi_value> create_function(napi_env env, const FunctionExport& f, void* data) {
  napi_value fn = nullptr;
  BRINDLE_NAPI_CALL(napi_create_function(env, f.name, NAPI_AUTO_LENGTH, f.cb, data, &fn), f.failure);
  return fn;
}

// Defines a class without prototype methods, then sets its properties on the
// prototype as plain functions: methods defined through napi_define_class get
// a receiver check, so a wrong `this` would throw V8's "Illegal invocation"
// before the module could give its own unwrap error.
Result<napi_ref> define_class(napi_env env, napi_value exports, const char* name, const Property* props,
                              size_t count) {
  napi_value cls = nullptr;
  BRINDLE_NAPI_CALL(napi_define_class(env, name, NAPI_AUTO_LENGTH, DefaultConstructor, nullptr, 0, nullptr, &cls),
                    std::string("Failed to define class `") + name + "`");
  napi_value proto = nullptr;
  BRINDLE_NAPI_CALL(napi_get_named_property(env, cls, "prototype", &proto),
                    std::string("Failed to get the prototype of class `") + name + "`");
  std::vector<napi_property_descriptor> descs;
  for (size_t i = 0; i < count; ++i) {
    napi_property_descriptor d{};
    d.utf8name = props[i].name;
    d.method = props[i].method;
    d.getter = props[i].getter;
    d.attributes = static_cast<napi_property_attributes>(napi_writable | napi_enumerable | napi_configurable);
    descs.push_back(d);
  }
  BRINDLE_NAPI_CALL(napi_define_properties(env, proto, descs.size(), descs.data()),
                    std::string("Failed to define the properties of class `") + name + "`");
  napi_ref ref = nullptr;
  BRINDLE_NAPI_CALL(napi_create_reference(env, cls, 1, &ref),
                    std::string("Failed to reference class `") + name + "`");
  BRINDLE_TRY_STATUS(set_named(env, exports, name, cls));
  return ref;
}

// Reports a failed step and lets registration go on with the next.
void report(napi_env env, const Status& s) {
  if (!s.ok()) throw_error(env, s.error());
}

Status set_function(napi_env env, napi_value target, const FunctionExport& f, void* data) {
  BRINDLE_TRY(fn, create_function(env, f, data));
  return set_named(env, target, f.name, fn);
}

std::mutex g_registration_gate;

napi_value register_module(napi_env env, napi_value exports) {
  // Registrations of several environments run one at a time.
  std::lock_guard<std::mutex> gate(g_registration_gate);

  auto* data = new AddonData();
  data->objects = new_object_state();
  if (napi_set_instance_data(env, data, delete_addon_data, nullptr) != napi_ok) {
    delete_addon_data(env, data, nullptr);
    throw_error(env, binding_error(napi_generic_failure, "Failed to set the module's instance data"));
    return exports;
  }

  for (const FunctionExport& f : kTopLevel) report(env, set_function(env, exports, f, nullptr));
  {
    auto lang = create_lang_enum(env);
    if (lang.ok()) {
      report(env, set_named(env, exports, "Lang", *lang));
    } else {
      report(env, std::move(lang).error());
    }
  }
  for (const Namespace& ns : kNamespaces) {
    napi_value obj = nullptr;
    if (napi_create_object(env, &obj) != napi_ok) {
      report(env, binding_error(napi_generic_failure, std::string("Failed to create namespace `") + ns.name + "`"));
      continue;
    }
    report(env, set_named(env, exports, ns.name, obj));
    void* lang = const_cast<BuiltinLanguage*>(&kLangData[static_cast<size_t>(ns.lang)]);
    for (const FunctionExport& f : kNamespaceFunctions) report(env, set_function(env, obj, f, lang));
  }

  auto root_ctor = define_class(env, exports, "ZoRoot", kRootProperties, std::size(kRootProperties));
  if (root_ctor.ok()) data->root_ctor = *root_ctor; else report(env, std::move(root_ctor).error());
  auto node_ctor = define_class(env, exports, "ZoNode", kNodeProperties, std::size(kNodeProperties));
  if (node_ctor.ok()) data->node_ctor = *node_ctor; else report(env, std::move(node_ctor).error());
  install_node_factory(env);
  return exports;
}

}  // namespace

AddonData* addon_data(napi_env env) {
  void* data = nullptr;
  if (napi_get_instance_data(env, &data) != napi_ok) return nullptr;
  return static_cast<AddonData*>(data);
}

}  // namespace brindle::napi

NAPI_MODULE_INIT() { return brindle::napi::register_module(env, exports); }
