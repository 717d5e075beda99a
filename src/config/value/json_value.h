// JsonValue: the JSON-like value from which rule objects, configurations,
// transformations and dynamic language descriptions are read.
//
// null, boolean, number (exactly one of unsigned 64-bit, signed 64-bit or
// 64-bit float), string (UTF-8), array, or object whose keys are kept and
// iterated in ascending byte order (std::map over std::string compares as
// unsigned bytes).
//
// A plain value; deep copies. Nesting depth is bounded by whoever builds one
// (the JavaScript converter refuses values nested deeper than
// kMaxJsonNesting).
#ifndef BRINDLE_CONFIG_VALUE_JSON_VALUE_H_
#define BRINDLE_CONFIG_VALUE_JSON_VALUE_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace brindle {

inline constexpr int kMaxJsonNesting = 256;

class JsonValue {
 public:
  enum class Type { kNull, kBool, kUnsigned, kSigned, kFloat, kString, kArray, kObject };
  using Array = std::vector<JsonValue>;
  using Object = std::map<std::string, JsonValue>;

  JsonValue() = default;  // null
  static JsonValue null() { return JsonValue(); }
  static JsonValue boolean(bool b) { return JsonValue(Storage(std::in_place_index<1>, b)); }
  static JsonValue unsigned_int(uint64_t u) { return JsonValue(Storage(std::in_place_index<2>, u)); }
  static JsonValue signed_int(int64_t i) { return JsonValue(Storage(std::in_place_index<3>, i)); }
  static JsonValue floating(double d) { return JsonValue(Storage(std::in_place_index<4>, d)); }
  static JsonValue string(std::string s) { return JsonValue(Storage(std::in_place_index<5>, std::move(s))); }
  static JsonValue array(Array a) { return JsonValue(Storage(std::in_place_index<6>, std::move(a))); }
  static JsonValue object(Object o) { return JsonValue(Storage(std::in_place_index<7>, std::move(o))); }

  Type type() const { return static_cast<Type>(v_.index()); }
  bool is_null() const { return type() == Type::kNull; }
  bool is_bool() const { return type() == Type::kBool; }
  bool is_number() const {
    return type() == Type::kUnsigned || type() == Type::kSigned || type() == Type::kFloat;
  }
  bool is_string() const { return type() == Type::kString; }
  bool is_array() const { return type() == Type::kArray; }
  bool is_object() const { return type() == Type::kObject; }

  bool as_bool() const { return std::get<1>(v_); }
  uint64_t as_unsigned() const { return std::get<2>(v_); }
  int64_t as_signed() const { return std::get<3>(v_); }
  double as_float() const { return std::get<4>(v_); }
  const std::string& as_string() const { return std::get<5>(v_); }
  const Array& as_array() const { return std::get<6>(v_); }
  Array& as_array() { return std::get<6>(v_); }
  const Object& as_object() const { return std::get<7>(v_); }
  Object& as_object() { return std::get<7>(v_); }

  // The member under `key` of an object, or nullptr (also for non-objects).
  const JsonValue* find(const std::string& key) const {
    if (!is_object()) return nullptr;
    auto it = as_object().find(key);
    return it == as_object().end() ? nullptr : &it->second;
  }

  friend bool operator==(const JsonValue& a, const JsonValue& b) { return a.v_ == b.v_; }

 private:
  using Storage = std::variant<std::monostate, bool, uint64_t, int64_t, double, std::string, Array, Object>;
  explicit JsonValue(Storage v) : v_(std::move(v)) {}
  Storage v_;
};

}  // namespace brindle

#endif  // BRINDLE_CONFIG_VALUE_JSON_VALUE_H_
