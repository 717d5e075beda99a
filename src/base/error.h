// Error values and results of the engine.
//
// An `Error` is a message with an optional inner error (its cause), so that a
// chain can be walked and printed in whichever form the caller needs: joined
// with "\n |->" for configuration errors, or in the "Caused by:" form for the
// binding's generic failures. Each stage keeps its own closed set of error
// kinds; the kind travels as a small integer code next to the message, so
// tests can check both without parsing text.
//
// `Result<T>` holds a T or an Error. No engine function throws for bad input.
//
// Thread-safety: both are plain values; a chain's inner errors are shared
// immutable nodes, so copying an Error is cheap and safe across threads.
#ifndef BRINDLE_BASE_ERROR_H_
#define BRINDLE_BASE_ERROR_H_

#include <cassert>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace brindle {

class [[nodiscard]] Error {
 public:
  Error() = default;
  explicit Error(std::string message, int code = 0) : message_(std::move(message)), code_(code) {}
  Error(std::string message, Error cause, int code = 0)
      : message_(std::move(message)), code_(code), cause_(std::make_shared<const Error>(std::move(cause))) {}

  const std::string& message() const { return message_; }
  // Stage-specific kind (an enum value of the stage that made the error).
  int code() const { return code_; }
  // The wrapped error, or nullptr.
  const Error* cause() const { return cause_.get(); }

  // Debug text of the stage's kind, used where the public surface prints an
  // error's debug form (for example a grammar load error). Empty when unset.
  const std::string& debug() const { return debug_; }
  Error&& with_debug(std::string debug) && {
    debug_ = std::move(debug);
    return std::move(*this);
  }

  // The messages of this error and every error it wraps, outermost first.
  std::vector<std::string> chain() const {
    std::vector<std::string> out;
    for (const Error* e = this; e != nullptr; e = e->cause()) {
      out.push_back(e->message_);
    }
    return out;
  }

  // The chain joined with `sep`, e.g. "\n |->" for configuration errors.
  std::string join(std::string_view sep) const {
    std::string out = message_;
    for (const Error* e = cause(); e != nullptr; e = e->cause()) {
      out.append(sep);
      out.append(e->message_);
    }
    return out;
  }

  // The message followed, when there are causes, by a blank line, the line
  // "Caused by:" and the causes, indented (numbered when there are several).
  std::string with_causes() const {
    std::string out = message_;
    if (cause() == nullptr) return out;
    out.append("\n\nCaused by:");
    std::vector<std::string> causes = chain();
    causes.erase(causes.begin());
    if (causes.size() == 1) {
      out.append("\n    ").append(causes[0]);
    } else {
      for (size_t i = 0; i < causes.size(); ++i) {
        out.append("\n    ").append(std::to_string(i)).append(": ").append(causes[i]);
      }
    }
    return out;
  }

 private:
  std::string message_;
  int code_ = 0;
  std::shared_ptr<const Error> cause_;
  std::string debug_;
};

// Marker for a successful Result<void>.
struct Ok {};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(v_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(v_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(v_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const& {
    assert(!ok());
    return std::get<1>(v_);
  }
  Error&& error() && {
    assert(!ok());
    return std::get<1>(std::move(v_));
  }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Ok) {}
  Result(Error error) : error_(std::make_unique<Error>(std::move(error))) {}
  Result(const Result& o) : error_(o.error_ ? std::make_unique<Error>(*o.error_) : nullptr) {}
  Result(Result&&) noexcept = default;
  Result& operator=(Result&&) noexcept = default;

  bool ok() const { return error_ == nullptr; }
  explicit operator bool() const { return ok(); }
  const Error& error() const& {
    assert(!ok());
    return *error_;
  }
  Error&& error() && {
    assert(!ok());
    return std::move(*error_);
  }

 private:
  std::unique_ptr<Error> error_;
};

using Status = Result<void>;

}  // namespace brindle

// Propagates the error of a Result expression out of the enclosing function.
#define BRINDLE_TRY(var, expr)                                      \
  auto var##_result_ = (expr);                                      \
  if (!var##_result_.ok()) return std::move(var##_result_).error(); \
  auto var = std::move(var##_result_).value()

#define BRINDLE_TRY_STATUS(expr)                                          \
  do {                                                                    \
    auto brindle_status_ = (expr);                                        \
    if (!brindle_status_.ok()) return std::move(brindle_status_).error(); \
  } while (0)

#endif  // BRINDLE_BASE_ERROR_H_
