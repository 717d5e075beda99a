// A Node-API handle scope that closes when it goes out of scope, on every
// way out: an early return or a C++ exception on its way to the entry
// point's guard. A scope left open makes Node abort the process when the
// callback returns.
#ifndef BRINDLE_NAPI_HANDLE_SCOPE_H_
#define BRINDLE_NAPI_HANDLE_SCOPE_H_

#include <node_api.h>

namespace brindle::napi {

class HandleScope {
 public:
  explicit HandleScope(napi_env env) : env_(env), status_(napi_open_handle_scope(env, &scope_)) {
    if (status_ != napi_ok) scope_ = nullptr;
  }
  ~HandleScope() {
    if (scope_ != nullptr) napi_close_handle_scope(env_, scope_);
  }
  HandleScope(const HandleScope&) = delete;
  HandleScope& operator=(const HandleScope&) = delete;

  // napi_ok when the scope is open.
  napi_status status() const { return status_; }

 private:
  napi_env env_;
  napi_handle_scope scope_ = nullptr;
  napi_status status_;
};

}  // namespace brindle::napi

#endif  // BRINDLE_NAPI_HANDLE_SCOPE_H_
