// Module registration and per-environment state.
//
// The exports and class property blocks are one fixed table (exports.cc), in
// recording order; every registration (the main thread and each worker that
// loads the module) builds a fresh exports object, fresh namespaces and
// freshly defined classes from it.
//
// Per-environment state lives in AddonData (napi instance data): the class
// constructors, the native-construction flag and the object layer's state.
// It is touched only on that environment's thread.
#ifndef BRINDLE_NAPI_ADDON_H_
#define BRINDLE_NAPI_ADDON_H_

#include <node_api.h>

#include "base/error.h"

namespace brindle::napi {

enum class ClassId { kZoRoot, kZoNode };

struct ObjectState;

struct AddonData {
  napi_ref root_ctor = nullptr;
  napi_ref node_ctor = nullptr;
  // Set only while the module itself creates an instance.
  bool native_construction = false;
  // Node records and kind names (zo_objects.cc).
  ObjectState* objects = nullptr;
};

// The environment's AddonData, or nullptr before registration finished.
AddonData* addon_data(napi_env env);

// A new instance of a class, created with the default constructor's
// permission. Errors carry the messages of the object layer.
Result<napi_value> new_instance(napi_env env, ClassId cls);

}  // namespace brindle::napi

#endif  // BRINDLE_NAPI_ADDON_H_
