/*
 * Reads transform entries from JSON into records whose source is still text.
 * transformation_from_json_value keeps a string as it is and hands a one-key object to
 * deserialize_transform_object, which picks a reader by that key. Each reader gives read_record a
 * field table, a mask of required fields and a callback that stores one field, chosen by index,
 * into a local record. The order of names in the tables therefore has to agree with the enums and
 * the callbacks.
 */
#include "config/transform/transformation.h"

#include <array>
#include <span>

#include "config/value/value_reader.h"

namespace brindle::config::transform {
namespace {

// Used by index in both directions, so the order is that of the TransformKind enumerators:
// "replace" at index 1 is kReplace. The error for an unknown key is also built from this list.
constexpr std::array<std::string_view, 4> kKindNames = {"substring", "replace", "convert", "rewrite"};

// In this table and the next three, a name's position is the index that the reader's callback
// receives, and bit i of the required mask stands for field i. Reordering names means changing
// both.
constexpr std::array<std::string_view, 3> kSubstringFields = {"source", "startChar", "endChar"};
constexpr std::array<std::string_view, 3> kReplaceFields = {"source", "replace", "by"};
constexpr std::array<std::string_view, 3> kConvertFields = {"source", "toCase", "separatedBy"};
constexpr std::array<std::string_view, 3> kRewriteFields = {"source", "rewriters", "joinBy"};

// Records skip unknown keys and take an array of exactly three fields.
RecordShape record_shape(std::string_view expecting, std::span<const std::string_view> fields, uint64_t required) {
  // The minimum of three holds even where fields are optional: an array for substring spells out
  // the missing positions as null, while an object may leave the keys out.
  return RecordShape{expecting,         fields, required, /*deny_unknown=*/false, /*accept_array=*/true,
                     /*min_elements=*/3};
}

// Adds no check of sign or of start against end; substring_text clamps such positions when the
// transformation is applied.
Result<std::optional<int32_t>> read_index(const JsonValue& v) {
  return read_optional(v, [](const JsonValue& x) { return read_integer<int32_t>(x); });
}

Result<StringCase> read_string_case(const JsonValue& v) {
  // The index found in the name list is cast directly, so string_case_names() must list the names
  // in enumerator order.
  BRINDLE_TRY(index, read_unit_variant(v, string_case_names()));
  return static_cast<StringCase>(index);
}

Result<std::vector<CaseSeparator>> read_separators(const JsonValue& v, const ReadContext& ctx) {
  return read_seq(v, ctx, [](const JsonValue& x, const ReadContext&) -> Result<CaseSeparator> {
    BRINDLE_TRY(index, read_unit_variant(x, case_separator_names()));
    return static_cast<CaseSeparator>(index);
  });
}

Result<std::vector<std::string>> read_strings(const JsonValue& v, const ReadContext& ctx) {
  return read_seq(v, ctx, [](const JsonValue& x, const ReadContext&) { return read_string(x); });
}

Result<TransformObject> read_substring(const JsonValue& value, const ReadContext& ctx) {
  Substring r;
  // Mask 0b001 requires only source. Without startChar or endChar the members stay nullopt, which
  // substring_text takes as the start and the end of the text.
  Status st = read_record(value, record_shape("struct Substring", kSubstringFields, 0b001), ctx,
                          [&](size_t i, const JsonValue& v, const ReadContext&) -> Status {
                            if (i == 0) {
                              BRINDLE_TRY(s, read_string(v));
                              r.source = std::move(s);
                            } else {
                              BRINDLE_TRY(n, read_index(v));
                              (i == 1 ? r.start_char : r.end_char) = n;
                            }
                            return Ok{};
                          });
  if (!st.ok()) return std::move(st).error();
  return TransformObject(std::move(r));
}

Result<TransformObject> read_replace(const JsonValue& value, const ReadContext& ctx) {
  Replace r;
  // Mask 0b111 requires all three fields. They are all strings, so one read serves and the index
  // picks the member. A faulty expression in replace passes here and shows only when
  // transform_text compiles it.
  Status st = read_record(value, record_shape("struct Replace", kReplaceFields, 0b111), ctx,
                          [&](size_t i, const JsonValue& v, const ReadContext&) -> Status {
                            BRINDLE_TRY(s, read_string(v));
                            (i == 0 ? r.source : i == 1 ? r.replace : r.by) = std::move(s);
                            return Ok{};
                          });
  if (!st.ok()) return std::move(st).error();
  return TransformObject(std::move(r));
}

Result<TransformObject> read_convert(const JsonValue& value, const ReadContext& ctx) {
  Convert r;
  Status st = read_record(
      value, record_shape("struct Convert", kConvertFields, 0b011), ctx,
      [&](size_t i, const JsonValue& v, const ReadContext& inner) -> Status {
        if (i == 0) {
          BRINDLE_TRY(s, read_string(v));
          r.source = std::move(s);
        } else if (i == 1) {
          BRINDLE_TRY(c, read_string_case(v));
          r.to_case = c;
        } else {
          // A null gives no list, while an empty array gives a list with no elements; the two stay
          // distinct in separated_by.
          BRINDLE_TRY(list, read_optional(v, [&](const JsonValue& x) { return read_separators(x, inner); }));
          r.separated_by = std::move(list);
        }
        return Ok{};
      });
  if (!st.ok()) return std::move(st).error();
  return TransformObject(std::move(r));
}

Result<TransformObject> read_rewrite(const JsonValue& value, const ReadContext& ctx) {
  Rewrite r;
  Status st = read_record(value, record_shape("struct Rewrite", kRewriteFields, 0b011), ctx,
                          [&](size_t i, const JsonValue& v, const ReadContext& inner) -> Status {
                            if (i == 0) {
                              BRINDLE_TRY(s, read_string(v));
                              r.source = std::move(s);
                            } else if (i == 1) {
                              BRINDLE_TRY(list, read_strings(v, inner));
                              r.rewriters = std::move(list);
                            } else {
                              // A missing or null joinBy leaves join_by without a value, which a
                              // rewrite treats differently from a present text.
                              BRINDLE_TRY(join, read_optional(v, [](const JsonValue& x) { return read_string(x); }));
                              r.join_by = std::move(join);
                            }
                            return Ok{};
                          });
  if (!st.ok()) return std::move(st).error();
  return TransformObject(std::move(r));
}

}  // namespace

std::optional<TransformKind> transform_kind_from_name(std::string_view name) {
  for (size_t i = 0; i < kKindNames.size(); ++i) {
    if (kKindNames[i] == name) return static_cast<TransformKind>(i);
  }
  return std::nullopt;
}

std::string_view transform_kind_name(TransformKind kind) { return kKindNames[static_cast<size_t>(kind)]; }

// The keys and their order repeat kSubstringFields, and the three functions below follow their own
// tables likewise, so a renamed key has to change in both places.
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
  if (!kind.has_value()) return unknown_variant(key, kKindNames);
  ReadContext ctx;
  switch (*kind) {
    case TransformKind::kSubstring:
      return read_substring(value, ctx);
    case TransformKind::kReplace:
      return read_replace(value, ctx);
    case TransformKind::kConvert:
      return read_convert(value, ctx);
    case TransformKind::kRewrite:
      return read_rewrite(value, ctx);
  }
  return no_variant_matched("Transformation");
}

Result<Transformation> transformation_from_json_value(const JsonValue& value) {
  // Any string succeeds here, even one that cannot be parsed; compile_transformation reports that
  // later as kParse.
  if (value.is_string()) return Transformation(std::in_place_index<0>, value.as_string());
  // The size is tested before begin() is read, so an empty object, or one with both replace and
  // convert, falls through to the summary error.
  if (value.is_object() && value.as_object().size() == 1) {
    const auto& [key, record] = *value.as_object().begin();
    Result<TransformObject> object = deserialize_transform_object(key, record);
    if (object.ok()) return Transformation(std::in_place_index<1>, std::move(object).value());
  }
  // Why the object form failed is deliberately not reported.
  return no_variant_matched("Transformation");
}

}  // namespace brindle::config::transform
