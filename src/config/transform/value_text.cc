/*
 * Turns JsonValue data into typed values, or into the message text that says why the data does not
 * fit. Each reader checks the value's type first, then converts it or builds an error from
 * describe_json and the message builders. The list readers run an element reader on the items in
 * order and give up at the first one that fails, so a partly filled list is never returned. No
 * state is kept between calls.
 */
#include "config/transform/value_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace brindle::config::transform {

std::string describe_float(double d) {
  if (std::isnan(d)) return "floating point `NaN`";
  if (std::isinf(d)) return d > 0 ? "floating point `inf`" : "floating point `-inf`";
  // Shortest digits that read back as `d`, laid out as a whole number with
  // ".0" up to 16 digits, else with an exponent.
  char buf[64];
  // The scientific form has one digit, an optional fraction and an exponent, so it can be cut
  // apart by position: -12.5 gives "-1.25e+01", hence digits "125" and exponent 1. The buffer is
  // not null-terminated, so its end comes from res.ptr.
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  std::string out;
  size_t i = 0;
  if (sci[0] == '-') {
    out.push_back('-');
    i = 1;
  }
  size_t e = sci.find('e');
  std::string digits;
  for (size_t j = i; j < e; ++j) {
    if (sci[j] != '.') digits.push_back(sci[j]);
  }
  // std::stoi accepts a leading plus sign and zeros, so "+01" reads as 1 and "-07" as -7.
  int exp = std::stoi(sci.substr(e + 1));
  int len = static_cast<int>(digits.size());
  int point = exp + 1;  // digits before the decimal point
  // The sign is already in the output by now, so negative zero is written as -0.0.
  if (digits == "0") {
    out.append("0.0");
  } else if (point >= len && point <= 16) {
    // Zeros fill the places between the last digit and the point: 1500 has digits "15" and point
    // 4, so two zeros give 1500.0.
    out.append(digits).append(static_cast<size_t>(point - len), '0').append(".0");
  } else if (point > 0 && point <= 16) {
    // The point falls inside the digits: 12.5 has digits "125" and point 2.
    out.append(digits.substr(0, static_cast<size_t>(point))).append(".").append(digits.substr(static_cast<size_t>(point)));
  } else if (point > -5 && point <= 0) {
    // A point at or below zero counts the zeros after "0.": 0.00015 has point -3, so three zeros
    // precede "15".
    out.append("0.").append(static_cast<size_t>(-point), '0').append(digits);
  } else {
    // Very large and very small numbers keep an exponent: 1e16 has point 17 and is written 1e16,
    // while 1.5e-7 has point -6 and is written 1.5e-7.
    out.push_back(digits[0]);
    if (len > 1) out.append(".").append(digits.substr(1));
    out.append("e").append(std::to_string(point - 1));
  }
  return "floating point `" + out + "`";
}

std::string describe_string(std::string_view s) { return "string " + string_literal(s); }

std::string string_literal(std::string_view s) {
  std::string out = "\"";
  // The loop variable must be unsigned. Bytes of multi-byte UTF-8 characters then compare as 0x80
  // or more and are copied unchanged; as negative chars they would pass the test for control
  // characters.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out.append(buf);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string describe_json(const JsonValue& v) {
  switch (v.type()) {
    case JsonValue::Type::kNull:
      return "null";
    case JsonValue::Type::kBool:
      return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case JsonValue::Type::kUnsigned:
      return "integer `" + std::to_string(v.as_unsigned()) + "`";
    case JsonValue::Type::kSigned:
      return "integer `" + std::to_string(v.as_signed()) + "`";
    case JsonValue::Type::kFloat:
      return describe_float(v.as_float());
    case JsonValue::Type::kString:
      return describe_string(v.as_string());
    case JsonValue::Type::kArray:
      return "sequence";
    case JsonValue::Type::kObject:
      return "map";
  }
  // Every enumerator returns above; this covers a type value outside the enum, so that no path
  // ends without a result.
  return "null";
}

std::string invalid_type_message(std::string_view found, std::string_view expected) {
  std::string out = "invalid type: ";
  out.append(found).append(", expected ").append(expected);
  return out;
}

std::string invalid_type_message(const JsonValue& v, std::string_view expected) {
  return invalid_type_message(describe_json(v), expected);
}

std::string unknown_variant_message(std::string_view name, const std::vector<std::string_view>& names) {
  std::string out = "unknown variant `";
  out.append(name).append("`, expected ");
  // With no names the sentence still ends properly, as "expected nothing".
  if (names.empty()) return out.append("nothing");
  if (names.size() == 1) return out.append("`").append(names[0]).append("`");
  if (names.size() == 2) return out.append("`").append(names[0]).append("` or `").append(names[1]).append("`");
  out.append("one of ");
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out.append(", ");
    out.append("`").append(names[i]).append("`");
  }
  return out;
}

Result<std::string> read_json_string(const JsonValue& v) {
  if (!v.is_string()) return Error(invalid_type_message(v, kExpectString));
  return v.as_string();
}

Result<int32_t> read_json_i32(const JsonValue& v) {
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  if (v.type() == JsonValue::Type::kUnsigned) {
    // The comparison is made in unsigned 64-bit arithmetic before the cast, so 3000000000 is
    // refused and cannot wrap to a negative number.
    if (v.as_unsigned() > static_cast<uint64_t>(kMax)) {
      return Error("invalid value: " + describe_json(v) + ", expected " + std::string(kExpectI32));
    }
    return static_cast<int32_t>(v.as_unsigned());
  }
  if (v.type() == JsonValue::Type::kSigned) {
    if (v.as_signed() < kMin || v.as_signed() > kMax) {
      return Error("invalid value: " + describe_json(v) + ", expected " + std::string(kExpectI32));
    }
    return static_cast<int32_t>(v.as_signed());
  }
  // Floats end here too, even whole ones: 2.0 gives "invalid type: floating point `2.0`, expected
  // i32".
  return Error(invalid_type_message(v, kExpectI32));
}

namespace {

// A unit variant: its name as a string, or {name: null}.
Result<std::string> read_unit_variant_name(const JsonValue& v, std::string_view expected) {
  if (v.is_string()) return v.as_string();
  // The size test must come before begin() is dereferenced. An object with no key or several keys
  // falls through and is reported as a map.
  if (v.is_object() && v.as_object().size() == 1) {
    const auto& [name, payload] = *v.as_object().begin();
    if (!payload.is_null()) return Error(invalid_type_message(payload, "unit variant"));
    return name;
  }
  return Error(invalid_type_message(v, expected));
}

}  // namespace

Result<StringCase> read_json_string_case(const JsonValue& v) {
  BRINDLE_TRY(name, read_unit_variant_name(v, kExpectStringCase));
  if (std::optional<StringCase> c = string_case_from_name(name)) return *c;
  // A value of the right shape with an unknown name gets this message, not "invalid type".
  return Error(unknown_variant_message(name, string_case_names()));
}

Result<std::vector<CaseSeparator>> read_json_separators(const JsonValue& v) {
  if (!v.is_array()) return Error(invalid_type_message(v, kExpectSequence));
  std::vector<CaseSeparator> out;
  out.reserve(v.as_array().size());
  // Order and duplicates are kept as given, and an empty array gives an empty list.
  for (const JsonValue& item : v.as_array()) {
    BRINDLE_TRY(name, read_unit_variant_name(item, kExpectCaseSeparator));
    std::optional<CaseSeparator> s = case_separator_from_name(name);
    if (!s.has_value()) return Error(unknown_variant_message(name, case_separator_names()));
    out.push_back(*s);
  }
  return out;
}

Result<std::vector<std::string>> read_json_string_list(const JsonValue& v) {
  if (!v.is_array()) return Error(invalid_type_message(v, kExpectSequence));
  std::vector<std::string> out;
  out.reserve(v.as_array().size());
  for (const JsonValue& item : v.as_array()) {
    // The error describes the failing item only and does not give its index.
    BRINDLE_TRY(s, read_json_string(item));
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace brindle::config::transform
