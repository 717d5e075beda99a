#include "config/transform/transformation.h"

#include <array>
#include <limits>

#include "config/transform/value_text.h"

namespace brindle::config::transform {
namespace {

constexpr std::array<std::string_view, 4> kKindNames = {"substring", "replace", "convert", "rewrite"};

// The three record fields by position, for the array shape, and the name of
// the record type for messages.
template <typename Record>
struct RecordTraits;

template <>
struct RecordTraits<Substring> {
  static constexpr std::string_view kName = "struct Substring";
  static constexpr std::array<SubstringField, 3> kOrder = {SubstringField::kSource, SubstringField::kStartChar,
                                                           SubstringField::kEndChar};
  static SubstringField field(std::string_view key) { return substring_field_from_name(key); }
};
template <>
struct RecordTraits<Replace> {
  static constexpr std::string_view kName = "struct Replace";
  static constexpr std::array<ReplaceField, 3> kOrder = {ReplaceField::kSource, ReplaceField::kReplace,
                                                         ReplaceField::kBy};
  static ReplaceField field(std::string_view key) { return replace_field_from_name(key); }
};
template <>
struct RecordTraits<Convert> {
  static constexpr std::string_view kName = "struct Convert";
  static constexpr std::array<ConvertField, 3> kOrder = {ConvertField::kSource, ConvertField::kToCase,
                                                         ConvertField::kSeparatedBy};
  static ConvertField field(std::string_view key) { return convert_field_from_name(key); }
};
template <>
struct RecordTraits<Rewrite> {
  static constexpr std::string_view kName = "struct Rewrite";
  static constexpr std::array<RewriteField, 3> kOrder = {RewriteField::kSource, RewriteField::kRewriters,
                                                         RewriteField::kJoinBy};
  static RewriteField field(std::string_view key) { return rewrite_field_from_name(key); }
};

// A record being filled: which required fields were seen.
template <typename Record>
struct Filling {
  Record record;
  bool has_source = false;
  bool has_second = false;  // replace / toCase / rewriters
  bool has_third = false;   // by
};

// An optional field given as null has no value.
Status fill(Filling<Substring>& f, SubstringField field, const JsonValue& v) {
  switch (field) {
    case SubstringField::kSource: {
      BRINDLE_TRY(s, read_json_string(v));
      f.record.source = std::move(s);
      f.has_source = true;
      return Ok{};
    }
    case SubstringField::kStartChar:
    case SubstringField::kEndChar: {
      std::optional<int32_t> n;
      if (!v.is_null()) {
        BRINDLE_TRY(i, read_json_i32(v));
        n = i;
      }
      (field == SubstringField::kStartChar ? f.record.start_char : f.record.end_char) = n;
      return Ok{};
    }
    case SubstringField::kSkip:
      return Ok{};
  }
  return Ok{};
}

Status fill(Filling<Replace>& f, ReplaceField field, const JsonValue& v) {
  if (field == ReplaceField::kSkip) return Ok{};
  BRINDLE_TRY(s, read_json_string(v));
  switch (field) {
    case ReplaceField::kSource:
      f.record.source = std::move(s);
      f.has_source = true;
      break;
    case ReplaceField::kReplace:
      f.record.replace = std::move(s);
      f.has_second = true;
      break;
    case ReplaceField::kBy:
      f.record.by = std::move(s);
      f.has_third = true;
      break;
    case ReplaceField::kSkip:
      break;
  }
  return Ok{};
}

Status fill(Filling<Convert>& f, ConvertField field, const JsonValue& v) {
  switch (field) {
    case ConvertField::kSource: {
      BRINDLE_TRY(s, read_json_string(v));
      f.record.source = std::move(s);
      f.has_source = true;
      return Ok{};
    }
    case ConvertField::kToCase: {
      BRINDLE_TRY(c, read_json_string_case(v));
      f.record.to_case = c;
      f.has_second = true;
      return Ok{};
    }
    case ConvertField::kSeparatedBy: {
      if (v.is_null()) {
        f.record.separated_by.reset();
        return Ok{};
      }
      BRINDLE_TRY(list, read_json_separators(v));
      f.record.separated_by = std::move(list);
      return Ok{};
    }
    case ConvertField::kSkip:
      return Ok{};
  }
  return Ok{};
}

Status fill(Filling<Rewrite>& f, RewriteField field, const JsonValue& v) {
  switch (field) {
    case RewriteField::kSource: {
      BRINDLE_TRY(s, read_json_string(v));
      f.record.source = std::move(s);
      f.has_source = true;
      return Ok{};
    }
    case RewriteField::kRewriters: {
      BRINDLE_TRY(list, read_json_string_list(v));
      f.record.rewriters = std::move(list);
      f.has_second = true;
      return Ok{};
    }
    case RewriteField::kJoinBy: {
      if (v.is_null()) {
        f.record.join_by.reset();
        return Ok{};
      }
      BRINDLE_TRY(s, read_json_string(v));
      f.record.join_by = std::move(s);
      return Ok{};
    }
    case RewriteField::kSkip:
      return Ok{};
  }
  return Ok{};
}

// The first required field that is absent, or none.
std::optional<std::string_view> missing_field(const Filling<Substring>& f) {
  if (!f.has_source) return "source";
  return std::nullopt;
}
std::optional<std::string_view> missing_field(const Filling<Replace>& f) {
  if (!f.has_source) return "source";
  if (!f.has_second) return "replace";
  if (!f.has_third) return "by";
  return std::nullopt;
}
std::optional<std::string_view> missing_field(const Filling<Convert>& f) {
  if (!f.has_source) return "source";
  if (!f.has_second) return "toCase";
  return std::nullopt;
}
std::optional<std::string_view> missing_field(const Filling<Rewrite>& f) {
  if (!f.has_source) return "source";
  if (!f.has_second) return "rewriters";
  return std::nullopt;
}

template <typename Record>
Result<TransformObject> read_record(const JsonValue& value) {
  using Traits = RecordTraits<Record>;
  Filling<Record> f;
  if (value.is_object()) {
    // Keys arrive in ascending byte order, so the first fault is the one
    // under the smallest key.
    for (const auto& [key, v] : value.as_object()) {
      BRINDLE_TRY_STATUS(fill(f, Traits::field(key), v));
    }
  } else if (value.is_array()) {
    const JsonValue::Array& items = value.as_array();
    if (items.size() != 3) {
      return Error("invalid length " + std::to_string(items.size()) + ", expected " + std::string(Traits::kName) +
                   " with 3 elements");
    }
    for (size_t i = 0; i < 3; ++i) BRINDLE_TRY_STATUS(fill(f, Traits::kOrder[i], items[i]));
  } else {
    return Error(invalid_type_message(value, Traits::kName));
  }
  if (std::optional<std::string_view> missing = missing_field(f)) {
    return Error("missing field `" + std::string(*missing) + "`");
  }
  return TransformObject(std::move(f.record));
}

}  // namespace

std::optional<TransformKind> transform_kind_from_name(std::string_view name) {
  for (size_t i = 0; i < kKindNames.size(); ++i) {
    if (kKindNames[i] == name) return static_cast<TransformKind>(i);
  }
  return std::nullopt;
}

std::string_view transform_kind_name(TransformKind kind) { return kKindNames[static_cast<size_t>(kind)]; }

SubstringField substring_field_from_name(std::string_view key) {
  if (key == "source") return SubstringField::kSource;
  if (key == "startChar") return SubstringField::kStartChar;
  if (key == "endChar") return SubstringField::kEndChar;
  return SubstringField::kSkip;
}

ReplaceField replace_field_from_name(std::string_view key) {
  if (key == "source") return ReplaceField::kSource;
  if (key == "replace") return ReplaceField::kReplace;
  if (key == "by") return ReplaceField::kBy;
  return ReplaceField::kSkip;
}

ConvertField convert_field_from_name(std::string_view key) {
  if (key == "source") return ConvertField::kSource;
  if (key == "toCase") return ConvertField::kToCase;
  if (key == "separatedBy") return ConvertField::kSeparatedBy;
  return ConvertField::kSkip;
}

RewriteField rewrite_field_from_name(std::string_view key) {
  if (key == "source") return RewriteField::kSource;
  if (key == "rewriters") return RewriteField::kRewriters;
  if (key == "joinBy") return RewriteField::kJoinBy;
  return RewriteField::kSkip;
}

Result<TransformObject> deserialize_transform_object(std::string_view key, const JsonValue& value) {
  std::optional<TransformKind> kind = transform_kind_from_name(key);
  if (!kind.has_value()) {
    return Error(unknown_variant_message(key, {kKindNames.begin(), kKindNames.end()}));
  }
  switch (*kind) {
    case TransformKind::kSubstring:
      return read_record<Substring>(value);
    case TransformKind::kReplace:
      return read_record<Replace>(value);
    case TransformKind::kConvert:
      return read_record<Convert>(value);
    case TransformKind::kRewrite:
      return read_record<Rewrite>(value);
  }
  return Error(std::string(kTransformationMismatch));
}

Result<Transformation> transformation_from_json_value(const JsonValue& value) {
  if (value.is_string()) return Transformation(std::in_place_index<0>, value.as_string());
  if (value.is_object() && value.as_object().size() == 1) {
    const auto& [key, record] = *value.as_object().begin();
    Result<TransformObject> object = deserialize_transform_object(key, record);
    if (object.ok()) return Transformation(std::in_place_index<1>, std::move(object).value());
  }
  // Why the object form failed is deliberately not reported.
  return Error(std::string(kTransformationMismatch));
}

}  // namespace brindle::config::transform
