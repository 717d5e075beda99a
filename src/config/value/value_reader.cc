/*
 * Turns JsonValue nodes into typed results and builds the fixed error messages for values that do
 * not fit. The readers test the stored type first, and on a mismatch hand the offending value to a
 * message builder, which renders it through describe_value and, for strings and floats,
 * quote_string and format_float. Builders end in value_error, so an Error carries its
 * ValueErrorCode next to its text. The tagged readers stack on one another: read_unit_variant
 * calls read_tagged, which looks names up with variant_index. The value_detail helpers serve the
 * read_record template in the header.
 */
#include "config/value/value_reader.h"

#include <unicode/uchar.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/utf.h"

namespace brindle {

namespace {

Error value_error(ValueErrorCode code, std::string message) {
  return Error(std::move(message), static_cast<int>(code));
}

// Decodes one UTF-8 sequence at s[i]; malformed bytes give U+FFFD and advance
// by one byte.
char32_t next_code_point(std::string_view s, size_t& i) {
  // Plain char may be signed; without the cast a byte such as 0xC3 could be negative and would
  // pass the ASCII test below.
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  size_t len = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  // A sequence cut off by the end of the text must be caught here, before the loop reads its
  // continuation bytes.
  if (i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (size_t k = 1; k < len; ++k) {
    unsigned char b = byte(i + k);
    // Only the lead byte is consumed, so the byte that broke the sequence is decoded afresh: E2 41
    // yields U+FFFD and then 'A'.
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += len;
  return cp;
}

// Characters written as \u{...}: controls, format characters, surrogates,
// private use, unassigned, line/paragraph separators, spaces other than
// U+0020, and combining marks that would attach to the opening quote or the
// previous character.
bool needs_unicode_escape(char32_t cp) {
  // U+0020 is itself a space separator, so the switch below would otherwise escape it.
  if (cp == U' ') return false;
  switch (u_charType(static_cast<UChar32>(cp))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return true;
    default:
      break;
  }
  return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_GRAPHEME_EXTEND) != 0;
}

}  // namespace

// Takes the shortest digits from to_chars and places the decimal point itself, because the layout
// depends on the magnitude: plain notation for 1e-5 <= |d| < 1e16, an exponent outside that range.
std::string format_float(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  // -0.0 also compares equal to 0, so the sign has to come from the sign bit.
  if (d == 0) return std::signbit(d) ? "-0.0" : "0.0";

  // Shortest round-trip digits, in scientific form: [-]d[.ddd]e(+|-)xx.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  // to_chars writes no terminating NUL; the length comes from the returned end pointer.
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  std::string out;
  if (sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits.push_back(c);
  }
  // The copy gives atoi the terminated string it needs; it accepts the sign and leading zero of
  // forms such as "+09" and "-07".
  int exponent = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());

  // kk: position of the decimal point relative to the digits
  // (10^(kk-1) <= |d| < 10^kk); k: exponent of the last digit.
  const int length = static_cast<int>(digits.size());
  const int kk = exponent + 1;
  const int k = kk - length;
  // Whole numbers: 5e9 has digits "5", kk = 10 and k = 9, so nine zeros and ".0" follow. 1e16 has
  // kk = 17 and falls through to the exponent form.
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    // The point falls inside the digits: 123.45 has digits "12345" and kk = 3, giving "123" and
    // "45".
    out += digits.substr(0, static_cast<size_t>(kk));
    out.push_back('.');
    out += digits.substr(static_cast<size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    // Small fractions: 0.001 has kk = -2, so two zeros go between the point and the digit. 1e-6
    // has kk = -5 and takes the exponent form instead.
    out += "0.";
    out.append(static_cast<size_t>(-kk), '0');
    out += digits;
  } else {
    out.push_back(digits[0]);
    if (length > 1) {
      out.push_back('.');
      out += digits.substr(1);
    }
    out.push_back('e');
    // kk - 1 is the scientific exponent again, now without plus sign or padding: "1e21", "1.5e-7".
    out += std::to_string(kk - 1);
  }
  return out;
}

std::string quote_string(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 2);
  out.push_back('"');
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = next_code_point(utf8, i);
    switch (cp) {
      case U'"':
        out += "\\\"";
        continue;
      case U'\\':
        out += "\\\\";
        continue;
      case U'\n':
        out += "\\n";
        continue;
      case U'\r':
        out += "\\r";
        continue;
      case U'\t':
        out += "\\t";
        continue;
      case U'\0':
        out += "\\0";
        continue;
      default:
        break;
    }
    if (cp >= 0x20 && cp < 0x7F) {
      out.push_back(static_cast<char>(cp));
    } else if (needs_unicode_escape(cp)) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "\\u{%x}", static_cast<unsigned>(cp));
      out += hex;
    } else {
      append_utf8(cp, out);
    }
  }
  out.push_back('"');
  return out;
}

// Scalars are shown with their content, strings at full length; arrays and objects only by kind.
std::string describe_value(const JsonValue& value) {
  switch (value.type()) {
    case JsonValue::Type::kNull:
      return "null";
    case JsonValue::Type::kBool:
      return value.as_bool() ? "boolean `true`" : "boolean `false`";
    case JsonValue::Type::kUnsigned:
      return "integer `" + std::to_string(value.as_unsigned()) + "`";
    case JsonValue::Type::kSigned:
      return "integer `" + std::to_string(value.as_signed()) + "`";
    case JsonValue::Type::kFloat:
      return "floating point `" + format_float(value.as_float()) + "`";
    case JsonValue::Type::kString:
      return "string " + quote_string(value.as_string());
    case JsonValue::Type::kArray:
      return "sequence";
    case JsonValue::Type::kObject:
      return "map";
  }
  return "value";
}

// An empty set gives an empty string, so unknown_field and unknown_variant handle that case
// themselves.
std::string one_of(std::span<const std::string_view> names) {
  std::string out;
  auto quoted = [&](std::string_view n) {
    out.push_back('`');
    out.append(n);
    out.push_back('`');
  };
  if (names.size() == 1) {
    quoted(names[0]);
  } else if (names.size() == 2) {
    quoted(names[0]);
    out += " or ";
    quoted(names[1]);
  } else if (!names.empty()) {
    out += "one of ";
    for (size_t i = 0; i < names.size(); ++i) {
      if (i > 0) out += ", ";
      quoted(names[i]);
    }
  }
  return out;
}

Error invalid_type(const JsonValue& found, std::string_view expected) {
  return value_error(ValueErrorCode::kInvalidType,
                     "invalid type: " + describe_value(found) + ", expected " + std::string(expected));
}

Error invalid_value(const JsonValue& found, std::string_view expected) {
  return value_error(ValueErrorCode::kInvalidValue,
                     "invalid value: " + describe_value(found) + ", expected " + std::string(expected));
}

Error invalid_length(size_t length, std::string_view expected) {
  return value_error(ValueErrorCode::kInvalidLength,
                     "invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

Error unknown_field(std::string_view key, std::span<const std::string_view> expected) {
  std::string msg = "unknown field `" + std::string(key) + "`, ";
  msg += expected.empty() ? "there are no fields" : "expected " + one_of(expected);
  return value_error(ValueErrorCode::kUnknownField, std::move(msg));
}

Error missing_field(std::string_view key) {
  return value_error(ValueErrorCode::kMissingField, "missing field `" + std::string(key) + "`");
}

Error duplicate_field(std::string_view key) {
  return value_error(ValueErrorCode::kDuplicateField, "duplicate field `" + std::string(key) + "`");
}

Error unknown_variant(std::string_view name, std::span<const std::string_view> expected) {
  if (expected.empty()) {
    return value_error(ValueErrorCode::kUnknownVariant,
                       "unknown variant `" + std::string(name) + "`, there are no variants");
  }
  return unknown_variant_text(name, one_of(expected));
}

Error unknown_variant_text(std::string_view name, std::string_view expected) {
  return value_error(ValueErrorCode::kUnknownVariant,
                     "unknown variant `" + std::string(name) + "`, expected " + std::string(expected));
}

Error null_maybe() { return value_error(ValueErrorCode::kNullMaybe, "Maybe field cannot be null."); }

Error no_variant_matched(std::string_view type_name) {
  return value_error(ValueErrorCode::kNoVariantMatched,
                     "data did not match any variant of untagged enum " + std::string(type_name));
}

Error nested_too_deeply() { return value_error(ValueErrorCode::kTooDeep, "rule object nested too deeply"); }

Error surplus_elements(size_t length, size_t taken, SeqSource source) {
  // The direct form leaves `taken` out of the message; only the buffered form names it.
  if (source == SeqSource::kDirect) return invalid_length(length, "fewer elements in array");
  return invalid_length(length,
                        std::to_string(taken) + (taken == 1 ? " element in sequence" : " elements in sequence"));
}

Result<std::string> read_string(const JsonValue& value) {
  if (!value.is_string()) return invalid_type(value, "a string");
  return value.as_string();
}

Result<bool> read_bool(const JsonValue& value) {
  if (!value.is_bool()) return invalid_type(value, "a boolean");
  return value.as_bool();
}

// Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
Result<double> read_f64(const JsonValue& value) {
  switch (value.type()) {
    case JsonValue::Type::kUnsigned:
      return static_cast<double>(value.as_unsigned());
    case JsonValue::Type::kSigned:
      return static_cast<double>(value.as_signed());
    case JsonValue::Type::kFloat:
      return value.as_float();
    default:
      return invalid_type(value, "f64");
  }
}

// Names match exactly, case included, and the first match wins. The index is the position in
// `names`, so reordering a caller's list changes what its indices mean.
Result<size_t> variant_index(std::string_view name, std::span<const std::string_view> names) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return i;
  }
  return unknown_variant(name, names);
}

namespace {
// An empty object standing in for the found one in the message; describe_value writes "map" for an
// object whatever its members.
const JsonValue& single_key_map_marker() {
  static const JsonValue map = JsonValue::object({});
  return map;
}
}  // namespace

Result<TaggedValue> read_tagged(const JsonValue& value, std::span<const std::string_view> names) {
  if (value.is_string()) {
    BRINDLE_TRY(index, variant_index(value.as_string(), names));
    return TaggedValue{index, nullptr};
  }
  if (value.is_object()) {
    const JsonValue::Object& members = value.as_object();
    // Rejects empty objects as well as those with several keys, so begin() below is certain to
    // refer to a member.
    if (members.size() != 1) return invalid_value(single_key_map_marker(), "map with a single key");
    BRINDLE_TRY(index, variant_index(members.begin()->first, names));
    // The payload points into `value`, which must outlive the TaggedValue and stay unmodified
    // while it is used.
    return TaggedValue{index, &members.begin()->second};
  }
  return invalid_type(value, "string or map");
}

// Accepts both "a" and {"a": null}. The name is checked before the payload, so {"x": 1} with an
// unknown x reports the variant, not the integer.
Result<size_t> read_unit_variant(const JsonValue& value, std::span<const std::string_view> names) {
  BRINDLE_TRY(tagged, read_tagged(value, names));
  if (tagged.payload != nullptr && !tagged.payload->is_null()) {
    return invalid_type(*tagged.payload, "unit variant");
  }
  return tagged.index;
}

namespace value_detail {

// fields.size() means "not found"; read_record tests for it before using the index as a bit
// position.
size_t field_index(std::string_view key, std::span<const std::string_view> fields) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i] == key) return i;
  }
  return fields.size();
}

// The count named is the full number of fields, not min_elements: one element for a two-field
// shape reads "invalid length 1, expected ... with 2 elements", even where some fields are
// optional.
Error too_few_elements(size_t length, const RecordShape& shape) {
  return invalid_length(length, std::string(shape.expecting) + " with " + std::to_string(shape.fields.size()) +
                                    (shape.fields.size() == 1 ? " element" : " elements"));
}

}  // namespace value_detail

}  // namespace brindle
