// Transformations as read from a rule configuration.
//
// A `Transformation` is one `transform` entry: the string form (the text as
// written, parsed only when the configuration is compiled) or the object
// form, a `TransformObject`. A `TransformObject` is one of four records
// whose `source` is still text; the records are templates over the source
// type so that the compiled form (source a MetaVarToken, trans.h) shares
// them.
//
// Plain values; thread-safe to read.
#ifndef BRINDLE_CONFIG_TRANSFORM_TRANSFORMATION_H_
#define BRINDLE_CONFIG_TRANSFORM_TRANSFORMATION_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "config/transform/string_case.h"
#include "config/value/json_value.h"

namespace brindle::config::transform {

// The kinds, numbered as the variant alternatives below.
enum class TransformKind : uint8_t {
  kSubstring = 0,  // "substring"
  kReplace = 1,    // "replace"
  kConvert = 2,    // "convert"
  kRewrite = 3,    // "rewrite"
};

template <typename Source>
struct BasicSubstring {
  Source source;
  std::optional<int32_t> start_char;  // scalar values; negative counts from the end
  std::optional<int32_t> end_char;    // exclusive
  friend bool operator==(const BasicSubstring&, const BasicSubstring&) = default;
};

template <typename Source>
struct BasicReplace {
  Source source;
  std::string replace;  // a regular expression (compiled once, see trans.h)
  std::string by;       // the replacement, with $-references to groups
  friend bool operator==(const BasicReplace&, const BasicReplace&) = default;
};

template <typename Source>
struct BasicConvert {
  Source source;
  StringCase to_case = StringCase::kLowerCase;
  std::optional<std::vector<CaseSeparator>> separated_by;  // repeats kept
  friend bool operator==(const BasicConvert&, const BasicConvert&) = default;
};

template <typename Source>
struct BasicRewrite {
  Source source;
  std::vector<std::string> rewriters;  // rewriter ids
  std::optional<std::string> join_by;
  friend bool operator==(const BasicRewrite&, const BasicRewrite&) = default;
};

// Alternatives in TransformKind order.
template <typename Source>
using BasicTransform =
    std::variant<BasicSubstring<Source>, BasicReplace<Source>, BasicConvert<Source>, BasicRewrite<Source>>;

using Substring = BasicSubstring<std::string>;
using Replace = BasicReplace<std::string>;
using Convert = BasicConvert<std::string>;
using Rewrite = BasicRewrite<std::string>;
using TransformObject = BasicTransform<std::string>;

template <typename Source>
TransformKind transform_kind(const BasicTransform<Source>& t) {
  return static_cast<TransformKind>(t.index());
}
template <typename Source>
const Source& transform_source(const BasicTransform<Source>& t) {
  return std::visit([](const auto& r) -> const Source& { return r.source; }, t);
}

// One `transform` entry: the string form (alternative 0, unparsed) or the
// object form.
using Transformation = std::variant<std::string, TransformObject>;

// Name readers: exact, case-sensitive, whole-text lookups.
std::optional<TransformKind> transform_kind_from_name(std::string_view name);
std::string_view transform_kind_name(TransformKind kind);

// Record keys. kSkip marks a key that the record does not know (ignored).
enum class SubstringField : uint8_t { kSource, kStartChar, kEndChar, kSkip };
enum class ReplaceField : uint8_t { kSource, kReplace, kBy, kSkip };
enum class ConvertField : uint8_t { kSource, kToCase, kSeparatedBy, kSkip };
enum class RewriteField : uint8_t { kSource, kRewriters, kJoinBy, kSkip };
SubstringField substring_field_from_name(std::string_view key);
ReplaceField replace_field_from_name(std::string_view key);
ConvertField convert_field_from_name(std::string_view key);
RewriteField rewrite_field_from_name(std::string_view key);

// Reads one object-form entry: `key` selects the kind, `value` is its record
// (an object, or an array of exactly three fields in record order; unknown
// keys are skipped, an optional field given as null has no value). The
// error is the value model's (value_reader.h) for the first fault; callers
// that follow the binding report only the none-of-the-forms summary.
Result<TransformObject> deserialize_transform_object(std::string_view key, const JsonValue& value);

// Reads a whole `transform` entry value: a string is the string form; an
// object with exactly one key is the object form; anything else, and any
// object form that does not read, fails with the value model's summary
// "data did not match any variant of untagged enum Transformation" (code
// ValueErrorCode::kNoVariantMatched); the reason is dropped.
Result<Transformation> transformation_from_json_value(const JsonValue& value);

}  // namespace brindle::config::transform

#endif  // BRINDLE_CONFIG_TRANSFORM_TRANSFORMATION_H_
