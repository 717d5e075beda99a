/*
 * Turns one line of text into a typed transformation in two passes. The scanner cuts the text into
 * views by looking for `(`, `,` and `=`, knowing nothing of kinds or types. The parser then maps
 * NAME to a kind, files the pairs into the slots of that kind, and converts each filled slot
 * through a YAML reader into the matching struct. Failures travel back as Error values built by
 * the small helpers at the top, so the first failing step decides what the caller sees.
 */
#include "config/transform/parse.h"

#include <optional>

#include "base/utf.h"
#include "config/transform/string_case.h"
#include "config/transform/yaml_args.h"
#include "config/value/value_reader.h"

namespace brindle::config::transform {
namespace {

// before + payload + after, built by appending (GCC 12 warns falsely on
// chains of operator+ with literals under -O2).
std::string framed(std::string_view before, std::string_view payload, std::string_view after) {
  std::string out;
  out.reserve(before.size() + payload.size() + after.size());
  out.append(before).append(payload).append(after);
  return out;
}

// Shared builder of the argument errors that carry a text: the kind becomes the numeric code, and
// the debug form is the variant name around the quoted payload, such as InvalidArg("foo") for the
// key foo.
Error arg_error(TransformArgErrorKind kind, std::string_view variant, std::string_view payload, std::string message) {
  std::string debug(variant);
  debug.append("(").append(quote_string(payload)).append(")");
  return Error(std::move(message), static_cast<int>(kind)).with_debug(std::move(debug));
}

Error syntax_error(std::string_view text) {
  return arg_error(TransformArgErrorKind::kSyntax, "Syntax", text, framed("`", text, "` has syntax error."));
}

Error invalid_transform(std::string_view name) {
  return arg_error(TransformArgErrorKind::kInvalidTransform, "InvalidTransform", name,
                   framed("`", name, "` is not a valid transformation."));
}

Error invalid_arg(std::string_view key) {
  return arg_error(TransformArgErrorKind::kInvalidArg, "InvalidArg", key,
                   framed("`", key, "` is not a valid argument."));
}

Error required_arg(std::string_view name) {
  return arg_error(TransformArgErrorKind::kRequiredArg, "RequiredArg", name,
                   framed("Argument `", name, "` is required."));
}

// Keeps the reader's error as the cause. The debug text is built first because it quotes the
// message of `yaml`, which the next statement moves away.
Error arg_value(Error yaml) {
  std::string debug = framed("ArgValue(", quote_string(yaml.message()), ")");
  return Error("Invalid argument value.", std::move(yaml), static_cast<int>(TransformArgErrorKind::kArgValue))
      .with_debug(std::move(debug));
}

// Byte offset of the start of the last character of a non-empty UTF-8 text.
size_t last_char_start(std::string_view s) {
  // An empty text would wrap `size() - 1`, hence the precondition. The loop steps back over
  // continuation bytes (10xxxxxx): for "aß", bytes 61 C3 9F, it starts at 2, skips 9F and returns
  // 1. The `i > 0` test ends it at the first byte when the text holds nothing but continuation
  // bytes.
  size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

std::string_view trim_white_space_end(std::string_view s) {
  while (!s.empty()) {
    size_t start = last_char_start(s);
    // Decoding advances `pos`, so `start` keeps the cut point. A multi-byte space such as U+3000
    // (E3 80 80) is thereby removed whole.
    size_t pos = start;
    if (!is_white_space(decode_utf8(s, &pos))) break;
    s = s.substr(0, start);
  }
  return s;
}

// The arguments of one string form, by name; the last VALUE of a repeated
// KEY counts.
struct ArgSlots {
  std::vector<std::string_view> names;
  std::vector<std::optional<std::string_view>> values;

  // `values` takes its size from the member `names`, which works because `names` is declared first
  // and so is already initialized. Swapping the two declarations would read a vector that does not
  // exist yet.
  explicit ArgSlots(std::vector<std::string_view> n) : names(std::move(n)), values(names.size()) {}

  // False for a KEY that the kind does not have.
  bool set(std::string_view key, std::string_view value) {
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == key) {
        values[i] = value;
        return true;
      }
    }
    return false;
  }
  const std::optional<std::string_view>& operator[](size_t i) const { return values[i]; }
};

// Reads an optional VALUE with `read`; ArgValue on failure.
template <typename T, typename Read>
Status read_optional(const std::optional<std::string_view>& value, Read read, std::optional<T>& out) {
  // An absent argument is no error: `out` keeps what the caller put there, which is nullopt for
  // each optional field below.
  if (!value.has_value()) return Ok{};
  Result<T> r = read(*value);
  if (!r.ok()) return arg_value(std::move(r).error());
  out = std::move(r).value();
  return Ok{};
}

// Dereferences `value` unchecked, so the caller must have returned required_arg for an empty slot
// beforehand.
template <typename T, typename Read>
Status read_required(const std::optional<std::string_view>& value, Read read, T& out) {
  Result<T> r = read(*value);
  if (!r.ok()) return arg_value(std::move(r).error());
  out = std::move(r).value();
  return Ok{};
}

}  // namespace

std::string_view trim_white_space_start(std::string_view s) {
  while (!s.empty()) {
    size_t pos = 0;
    if (!is_white_space(decode_utf8(s, &pos))) break;
    s.remove_prefix(pos);
  }
  return s;
}

std::string_view trim_white_space(std::string_view s) { return trim_white_space_end(trim_white_space_start(s)); }

Result<ScannedTransform> scan_transform_string(std::string_view text) {
  ScannedTransform out;
  std::string_view whole = trim_white_space(text);
  size_t open = whole.find('(');
  if (open == std::string_view::npos) return syntax_error(text);
  out.name = trim_white_space(whole.substr(0, open));
  std::string_view rest = whole.substr(open + 1);
  while (!rest.empty() && rest.back() == ')') rest.remove_suffix(1);

  // The first comma ends SOURCE and is mandatory: `substring($A)` is a Syntax error, while
  // `substring($A,)` scans with no arguments.
  size_t comma = rest.find(',');
  if (comma == std::string_view::npos) return syntax_error(text);
  out.source = trim_white_space(rest.substr(0, comma));
  std::string_view args = trim_white_space(rest.substr(comma + 1));

  // Each pass takes one KEY=VALUE off the front of `args`. It consumes at least the `=`, so the
  // loop ends even when KEY and VALUE are both empty.
  while (!args.empty()) {
    size_t eq = args.find('=');
    if (eq == std::string_view::npos) return syntax_error(text);
    std::string_view key = trim_white_space(args.substr(0, eq));
    std::string_view v = trim_white_space_start(args.substr(eq + 1));
    std::string_view value;
    // A VALUE opened by a quote or bracket runs to the next matching closer, whatever lies
    // between. In `by="a,b", replace=x` the closer is found at index 4 of `v`, so VALUE is `"a,b"`
    // and its comma does not split it.
    if (!v.empty() && (v[0] == '"' || v[0] == '\'' || v[0] == '[')) {
      char closer = v[0] == '[' ? ']' : v[0];
      size_t close = v.find(closer, 1);
      if (close == std::string_view::npos) return syntax_error(text);
      // The delimiters stay in the slice because the YAML reader needs them to tell a quoted
      // string or a list from plain text.
      value = v.substr(0, close + 1);
    } else {
      // Without a comma, find gives npos and substr takes all that is left. Blanks before a comma
      // stay in VALUE: `startChar=1 , endChar=2` gives "1 ".
      value = v.substr(0, v.find(','));
    }
    out.args.emplace_back(key, value);
    // `value` is a prefix of `v`, so its size is also the offset where the next argument's text
    // begins. Adjacent commas are skipped together, as in `a=1,,b=2`.
    std::string_view remainder = trim_white_space_start(v.substr(value.size()));
    while (!remainder.empty() && remainder.front() == ',') remainder.remove_prefix(1);
    args = trim_white_space(remainder);
  }
  return out;
}

Result<TransformObject> parse_transform_string(std::string_view text) {
  BRINDLE_TRY(scanned, scan_transform_string(text));
  std::optional<TransformKind> kind = transform_kind_from_name(scanned.name);
  if (!kind.has_value()) return invalid_transform(scanned.name);

  // The position of a name here is the slot index used in the second switch, so both must change
  // together: for kReplace, slots[0] is `replace` and slots[1] is `by`.
  std::vector<std::string_view> names;
  switch (*kind) {
    case TransformKind::kSubstring:
      names = {"startChar", "endChar"};
      break;
    case TransformKind::kReplace:
      names = {"replace", "by"};
      break;
    case TransformKind::kConvert:
      names = {"toCase", "separatedBy"};
      break;
    case TransformKind::kRewrite:
      names = {"rewriters", "joinBy"};
      break;
  }
  ArgSlots slots(std::move(names));
  // Filing all keys before reading a value makes an unknown key win over a bad value. A repeated
  // key overwrites its slot, so `startChar=x, startChar=2` yields 2 and the x is never read.
  for (const auto& [key, value] : scanned.args) {
    if (!slots.set(key, value)) return invalid_arg(key);
  }
  // Copied because the scanner's views point into the caller's text, while the struct keeps a
  // string of its own.
  std::string source(scanned.source);

  switch (*kind) {
    case TransformKind::kSubstring: {
      Substring s{std::move(source), std::nullopt, std::nullopt};
      BRINDLE_TRY_STATUS(read_optional(slots[0], yaml_arg_i32, s.start_char));
      BRINDLE_TRY_STATUS(read_optional(slots[1], yaml_arg_i32, s.end_char));
      return TransformObject(std::move(s));
    }
    case TransformKind::kReplace: {
      // Both required arguments are checked before either value is read.
      if (!slots[0].has_value()) return required_arg("replace");
      if (!slots[1].has_value()) return required_arg("by");
      Replace r{std::move(source), {}, {}};
      BRINDLE_TRY_STATUS(read_required(slots[0], yaml_arg_text, r.replace));
      BRINDLE_TRY_STATUS(read_required(slots[1], yaml_arg_text, r.by));
      return TransformObject(std::move(r));
    }
    case TransformKind::kConvert: {
      // The error spells the argument `to_case`, as TransformArgErrorKind lists it, while the key
      // matched in the text is `toCase`.
      if (!slots[0].has_value()) return required_arg("to_case");
      // kLowerCase is a placeholder: read_required either overwrites it or makes the function
      // return its error.
      Convert c{std::move(source), StringCase::kLowerCase, std::nullopt};
      BRINDLE_TRY_STATUS(read_required(slots[0], yaml_arg_string_case, c.to_case));
      BRINDLE_TRY_STATUS(read_optional(slots[1], yaml_arg_separators, c.separated_by));
      return TransformObject(std::move(c));
    }
    case TransformKind::kRewrite: {
      if (!slots[0].has_value()) return required_arg("rewriters");
      Rewrite r{std::move(source), {}, std::nullopt};
      BRINDLE_TRY_STATUS(read_required(slots[0], yaml_arg_text_list, r.rewriters));
      BRINDLE_TRY_STATUS(read_optional(slots[1], yaml_arg_text, r.join_by));
      return TransformObject(std::move(r));
    }
  }
  return invalid_transform(scanned.name);
}

}  // namespace brindle::config::transform
