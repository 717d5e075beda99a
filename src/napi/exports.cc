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

// One row serves both forms of a function: set_function uses the name as the property key and as
// the function's own name, while the callback data given at registration tells the forms apart.
struct FunctionExport {
  const char* name;
  napi_callback cb;
  const char* failure;  // message when the host refuses to create it
};

// Top-level functions, in recording order; `Lang` follows them. Every
// callback here and below goes through `guarded`, so no C++ exception
// reaches the host.
const FunctionExport kTopLevel[] = {
    {"parse", guarded<JsParse>, "Failed to register function `parse`"},
    {"parseAsync", guarded<JsParseAsync>, "Failed to register function `parse_async`"},
    {"kind", guarded<JsKind>, "Failed to register function `kind`"},
    {"pattern", guarded<JsPattern>, "Failed to register function `pattern`"},
    {"findInFiles", guarded<JsFindInFiles>, "Failed to register function `find_in_files`"},
    {"registerDynamicLanguage", guarded<JsRegisterDynamicLanguage>,
     "Failed to register function `register_dynamic_language`"},
    {"parseFiles", guarded<JsParseFiles>, "Failed to register function `parse_files`"},
};

// Each namespace has the first, second, third, fourth and fifth top-level
// function, with its language as callback data.
const FunctionExport kNamespaceFunctions[] = {kTopLevel[0], kTopLevel[1], kTopLevel[2], kTopLevel[3],
                                              kTopLevel[4]};

// Name and language are separate because two namespaces may share a language: `jsx` and `js` both
// carry JavaScript, so their functions receive the same callback data.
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

// Each row sets either method or getter and leaves the other null. A method is called, as in
// `node.kind()`, while a getter runs on plain access, as in `node.kindToRefine`.
struct Property {
  const char* name;
  napi_callback method;
  napi_callback getter;
};

const Property kRootProperties[] = {
    {"filename", guarded<JsRootFilename>, nullptr},
    {"root", guarded<JsRootRoot>, nullptr},
};

// The four blocks of ZoNode, in order.
const Property kNodeProperties[] = {
    // Block 1: search and match results.
    {"follows", guarded<JsFollows>, nullptr},
    {"getMatch", guarded<JsGetMatch>, nullptr},
    {"getMultipleMatches", guarded<JsGetMultipleMatches>, nullptr},
    {"getTransformed", guarded<JsGetTransformed>, nullptr},
    {"has", guarded<JsHas>, nullptr},
    {"inside", guarded<JsInside>, nullptr},
    {"matches", guarded<JsMatches>, nullptr},
    {"precedes", guarded<JsPrecedes>, nullptr},
    // Block 2: navigation.
    {"ancestors", guarded<JsAncestors>, nullptr},
    {"child", guarded<JsChild>, nullptr},
    {"children", guarded<JsChildren>, nullptr},
    {"field", guarded<JsField>, nullptr},
    {"fieldChildren", guarded<JsFieldChildren>, nullptr},
    {"find", guarded<JsFind>, nullptr},
    {"findAll", guarded<JsFindAll>, nullptr},
    {"getRoot", guarded<JsGetRoot>, nullptr},
    {"id", guarded<JsId>, nullptr},
    {"next", guarded<JsNext>, nullptr},
    {"nextAll", guarded<JsNextAll>, nullptr},
    {"parent", guarded<JsParent>, nullptr},
    {"prev", guarded<JsPrev>, nullptr},
    {"prevAll", guarded<JsPrevAll>, nullptr},
    // Block 3: inspection.
    {"is", guarded<JsIs>, nullptr},
    {"isLeaf", guarded<JsIsLeaf>, nullptr},
    {"isNamed", guarded<JsIsNamed>, nullptr},
    {"isNamedLeaf", guarded<JsIsNamedLeaf>, nullptr},
    {"kind", guarded<JsNodeKind>, nullptr},
    {"kindToRefine", nullptr, guarded<JsNodeKind>},
    {"range", guarded<JsRange>, nullptr},
    {"text", guarded<JsText>, nullptr},
    // Block 4: edits.
    {"commitEdits", guarded<JsCommitEdits>, nullptr},
    {"replace", guarded<JsReplace>, nullptr},
};

constexpr char kNoConstructor[] = "Class contains no `constructor`, can not new it!";

// Runs for each `new` on either class, whether it comes from a script or from the module. The
// native_construction flag tells the two apart: when it is set, returning nullptr lets `new` yield
// the fresh, still empty instance; otherwise the call throws. Missing instance data counts as a
// script's call.
napi_value DefaultConstructor(napi_env env, napi_callback_info info) {
  AddonData* data = addon_data(env);
  if (data != nullptr && data->native_construction) return nullptr;
  napi_throw_error(env, nullptr, kNoConstructor);
  return nullptr;
}

// The finalizer for the instance data, also called directly when the host did not accept that
// data. The object state goes first, because its pointer is read from the struct deleted next.
void delete_addon_data(napi_env env, void* data, void*) {
  auto* addon = static_cast<AddonData*>(data);
  release_object_state(env, addon->objects);
  delete addon;
}

// The data pointer comes back in CallArgs::data on each call. It is stored as it is, so what it
// points to must outlive the function.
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
  BRINDLE_NAPI_CALL(
      napi_define_class(env, name, NAPI_AUTO_LENGTH, guarded<DefaultConstructor>, nullptr, 0, nullptr, &cls),
      std::string("Failed to define class `") + name + "`");
  napi_value proto = nullptr;
  BRINDLE_NAPI_CALL(napi_get_named_property(env, cls, "prototype", &proto),
                    std::string("Failed to get the prototype of class `") + name + "`");
  std::vector<napi_property_descriptor> descs;
  // Zero-initialized descriptors leave the unused callbacks null. The names are not copied here;
  // they point at the string literals in the property tables.
  for (size_t i = 0; i < count; ++i) {
    napi_property_descriptor d{};
    d.utf8name = props[i].name;
    d.method = props[i].method;
    d.getter = props[i].getter;
    // Enumerable, unlike methods written in a JavaScript class body, so a `for...in` over an
    // instance lists these names.
    d.attributes = static_cast<napi_property_attributes>(napi_writable | napi_enumerable | napi_configurable);
    descs.push_back(d);
  }
  BRINDLE_NAPI_CALL(napi_define_properties(env, proto, descs.size(), descs.data()),
                    std::string("Failed to define the properties of class `") + name + "`");
  napi_ref ref = nullptr;
  // The count of 1 makes this a strong reference. The cls handle ends with the current handle
  // scope, while the constructor is needed for as long as the module creates instances.
  BRINDLE_NAPI_CALL(napi_create_reference(env, cls, 1, &ref),
                    std::string("Failed to reference class `") + name + "`");
  BRINDLE_TRY_STATUS(set_named(env, exports, name, cls));
  return ref;
}

// Reports a failed step and lets registration go on with the next.
void report(napi_env env, const Status& s) {
  // throw_error keeps an exception that is already pending, so when several steps fail, the loader
  // sees the first one reported.
  if (!s.ok()) throw_error(env, s.error());
}

Status set_function(napi_env env, napi_value target, const FunctionExport& f, void* data) {
  BRINDLE_TRY(fn, create_function(env, f, data));
  return set_named(env, target, f.name, fn);
}

// Shared by all environments in the process, since each worker registers on its own thread. It is
// not recursive: nothing called during a registration may start another on the same thread.
std::mutex g_registration_gate;

napi_value register_module(napi_env env, napi_value exports) {
  // Registrations of several environments run one at a time.
  std::lock_guard<std::mutex> gate(g_registration_gate);

  auto* data = new AddonData();
  data->objects = new_object_state();
  // Done before anything is exported, so that addon_data finds the struct from the first callback
  // on. On success the host owns it and runs delete_addon_data when the environment ends.
  if (napi_set_instance_data(env, data, delete_addon_data, nullptr) != napi_ok) {
    // The host did not take the struct, so its finalizer will not run and the struct is freed
    // here.
    delete_addon_data(env, data, nullptr);
    throw_error(env, binding_error(napi_generic_failure, "Failed to set the module's instance data"));
    return exports;
  }

  // Null callback data marks the module form, which expects the language as its first argument.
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
      // Skips this namespace alone; the remaining ones and the classes are still registered.
      continue;
    }
    report(env, set_named(env, exports, ns.name, obj));
    // The enum value is used as the index, so kLangData must list the languages in the order of
    // their enum values, or a namespace would parse with the wrong one. The cast is there because
    // Node-API takes a plain void*; the pointed-to object is const and must not be written through
    // it. Being static, it outlives the functions that hold it.
    void* lang = const_cast<BuiltinLanguage*>(&kLangData[static_cast<size_t>(ns.lang)]);
    for (const FunctionExport& f : kNamespaceFunctions) report(env, set_function(env, obj, f, lang));
  }

  auto root_ctor = define_class(env, exports, "ZoRoot", kRootProperties, std::size(kRootProperties));
  // When the definition fails, the reference keeps its initial nullptr and registration continues
  // with the next class.
  if (root_ctor.ok()) data->root_ctor = *root_ctor; else report(env, std::move(root_ctor).error());
  auto node_ctor = define_class(env, exports, "ZoNode", kNodeProperties, std::size(kNodeProperties));
  if (node_ctor.ok()) data->node_ctor = *node_ctor; else report(env, std::move(node_ctor).error());
  install_node_factory(env);
  return exports;
}

}  // namespace

// Also returns nullptr when the host has no instance data set yet, since it then reports success
// with a null pointer. Callers have to check for that, as DefaultConstructor does.
AddonData* addon_data(napi_env env) {
  void* data = nullptr;
  if (napi_get_instance_data(env, &data) != napi_ok) return nullptr;
  return static_cast<AddonData*>(data);
}

}  // namespace brindle::napi

// The macro declares the function that the host calls for each environment loading the module, and
// supplies env and exports. It stands outside the namespace because the host looks the function up
// by a C name.
NAPI_MODULE_INIT() {
  try {
    return brindle::napi::register_module(env, exports);
  } catch (...) {
    // Allocations during registration can throw, and nothing above this frame would catch it. The
    // pending Error makes the load fail in JavaScript, whatever exports already holds.
    brindle::napi::throw_current_exception(env);
    return exports;
  }
}
