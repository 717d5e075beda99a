/*
 * Parses an argument value as YAML and reads the result into the type the argument needs.
 * parse_yaml_value turns libyaml's event stream into a tree of YamlNode, which owns copies of its
 * text; the read functions then check that tree, and the yaml_arg functions chain both steps.
 * Scalars stay unresolved in the tree: resolve_plain gives them a type only when a number, a null
 * payload or an error message needs one. Parse errors carry a bare message, while errors about the
 * wrong kind of value also carry a ValueErrorCode.
 */
#include "config/transform/yaml_args.h"

#include <yaml.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "config/value/value_reader.h"

namespace brindle::config::transform {
namespace {

// These repeat the texts in value_text.h, so a change in wording has to be made in both places.
// Including that header here would make the names ambiguous, because these live in an unnamed
// namespace inside the same namespace.
constexpr std::string_view kExpectI32 = "i32";
constexpr std::string_view kExpectString = "a string";
constexpr std::string_view kExpectSequence = "a sequence";
constexpr std::string_view kExpectStringCase = "enum StringCase";
constexpr std::string_view kExpectCaseSeparator = "enum CaseSeparator";

// The value model's forms over a YAML node's description.
Error invalid_type_yaml(const YamlNode& node, std::string_view expected) {
  std::string message = "invalid type: ";
  message.append(describe_yaml(node)).append(", expected ").append(expected);
  return Error(std::move(message), static_cast<int>(ValueErrorCode::kInvalidType));
}

Error invalid_value_yaml(const YamlNode& node, std::string_view expected) {
  std::string message = "invalid value: ";
  message.append(describe_yaml(node)).append(", expected ").append(expected);
  return Error(std::move(message), static_cast<int>(ValueErrorCode::kInvalidValue));
}

std::string describe_text(std::string_view text) { return "string " + quote_string(text); }

std::string mark_text(const yaml_mark_t& mark) {
  return " at line " + std::to_string(mark.line + 1) + " column " + std::to_string(mark.column + 1);
}

// Reads fields of the parser, so it has to run before yaml_parser_delete. The problem pointer is
// tested because a std::string must not be built from null.
std::string parser_error_text(const yaml_parser_t& parser) {
  if (parser.error == YAML_MEMORY_ERROR) return "out of memory";
  std::string out = parser.problem != nullptr ? parser.problem : "unknown YAML error";
  // A reader error concerns the raw input, before there are tokens with line marks, so its
  // position is an offset into the input.
  if (parser.error == YAML_READER_ERROR) {
    return out + " at position " + std::to_string(parser.problem_offset);
  }
  out.append(mark_text(parser.problem_mark));
  if (parser.context != nullptr) {
    out.append(", ").append(parser.context).append(mark_text(parser.context_mark));
  }
  return out;
}

// Releases the parser on each way out of the parse function, including early error returns. Create
// it only after yaml_parser_initialize has succeeded.
struct ParserGuard {
  yaml_parser_t* parser;
  ~ParserGuard() { yaml_parser_delete(parser); }
};
// Frees one event at the end of its loop pass. Whatever is needed from the event must be copied
// into a node before then.
struct EventGuard {
  yaml_event_t* event;
  ~EventGuard() { yaml_event_delete(event); }
};

// A plain scalar as the core schema resolves it.
struct Resolved {
  // Says which of the fields below is meaningful: b for kBool, i for kInt, d for kFloat. For kNull
  // and kString none of them is, and the text stays with the caller.
  enum class Kind { kNull, kBool, kInt, kFloat, kString } kind = Kind::kString;
  bool b = false;
  int64_t i = 0;
  double d = 0;
};

// Unlike std::all_of, this is false for empty input, so a lone "-" with its sign removed does not
// count as a decimal number.
bool all_of(std::string_view s, bool (*pred)(char)) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!pred(c)) return false;
  }
  return true;
}
bool is_dec(char c) { return c >= '0' && c <= '9'; }
bool is_oct(char c) { return c >= '0' && c <= '7'; }
bool is_hex(char c) { return is_dec(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Checks the whole shape before strtod is used, since strtod alone would also take leading spaces,
// hex and words such as "infinity", and would stop quietly at the first bad character. "1.", ".5"
// and "1e3" pass; ".", "e5" and "1e" do not.
bool is_float_literal(std::string_view s) {
  // [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  size_t int_digits = 0;
  while (i < s.size() && is_dec(s[i])) ++i, ++int_digits;
  size_t frac_digits = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_dec(s[i])) ++i, ++frac_digits;
    if (int_digits == 0 && frac_digits == 0) return false;
  } else if (int_digits == 0) {
    return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    size_t exp_digits = 0;
    while (i < s.size() && is_dec(s[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  // Leftover characters mean the text is no number, so "1.2.3" stays a string.
  return i == s.size();
}

// Tries the types from the narrowest to the widest, and the order matters: "12" also fits the
// float pattern, so integers must be tested first. Text that matches nothing keeps the default
// kind, kString.
Resolved resolve_plain(std::string_view s) {
  Resolved r;
  using K = Resolved::Kind;
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") {
    r.kind = K::kNull;
    return r;
  }
  // Other spellings, such as "yes" or "tRUE", stay text. The first letter is enough to tell true
  // from false once the whole word has matched.
  if (s == "true" || s == "True" || s == "TRUE" || s == "false" || s == "False" || s == "FALSE") {
    r.kind = K::kBool;
    r.b = s[0] == 't' || s[0] == 'T';
    return r;
  }
  std::string_view body = s;
  bool negative = false;
  // The sign is removed before the prefix tests, so it also works with hex and octal: "-0x10"
  // resolves to -16.
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  int base = 0;
  std::string_view digits;
  if (body.size() > 2 && body[0] == '0' && body[1] == 'x' && all_of(body.substr(2), is_hex)) {
    base = 16;
    digits = body.substr(2);
  } else if (body.size() > 2 && body[0] == '0' && body[1] == 'o' && all_of(body.substr(2), is_oct)) {
    base = 8;
    digits = body.substr(2);
  } else if (all_of(body, is_dec)) {
    // Leading zeros do not change the base: "010" is ten, and octal needs the 0o prefix.
    base = 10;
    digits = body;
  }
  if (base != 0) {
    r.kind = K::kInt;
    uint64_t magnitude = 0;
    auto res = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    // The magnitude is held unsigned because the lowest int64_t, -2^63, has a magnitude one above
    // the largest positive int64_t. Negative numbers therefore have a limit of their own.
    constexpr uint64_t kMaxNeg = uint64_t{1} << 63;
    if (res.ec != std::errc() || (negative && magnitude > kMaxNeg) ||
        (!negative && magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))) {
      // Too large for 64 bits: a decimal literal reads as a float, others as text.
      if (base == 10) {
        r.kind = K::kFloat;
        // strtod needs a null-terminated string, which a string_view does not promise, hence the
        // copy. It parses s rather than digits, so the sign is included.
        r.d = std::strtod(std::string(s).c_str(), nullptr);
      } else {
        r.kind = K::kString;
      }
      return r;
    }
    // Negating in unsigned arithmetic is well defined even for 2^63, where negating a signed value
    // would overflow. For "-5", 0 - 5 wraps to 2^64 - 5, which casts to -5.
    r.i = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return r;
  }
  if (is_float_literal(s)) {
    r.kind = K::kFloat;
    r.d = std::strtod(std::string(s).c_str(), nullptr);
    return r;
  }
  if (body == ".inf" || body == ".Inf" || body == ".INF") {
    r.kind = K::kFloat;
    r.d = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return r;
  }
  // This compares the text with its sign, unlike the infinity test above, so "-.nan" stays a
  // string.
  if (s == ".nan" || s == ".NaN" || s == ".NAN") {
    r.kind = K::kFloat;
    r.d = std::numeric_limits<double>::quiet_NaN();
    return r;
  }
  return r;
}

// A unit variant: a scalar name, or a mapping with one name key over null.
Result<std::string> read_yaml_variant_name(const YamlNode& node, std::string_view expected) {
  // The text counts as a name whether quoted or plain, without resolving it: a plain "null" here
  // is the name "null", not a null value.
  if (node.kind == YamlNode::Kind::kScalar) return node.text;
  // Keys and values alternate in items, so two items mean exactly one pair.
  if (node.kind == YamlNode::Kind::kMapping && node.items.size() == 2 &&
      node.items[0].kind == YamlNode::Kind::kScalar) {
    const YamlNode& payload = node.items[1];
    // Only a plain scalar can be null. "name:" with nothing after it has an empty plain payload
    // and is accepted; a quoted empty string is refused.
    bool null_payload = payload.kind == YamlNode::Kind::kScalar && payload.plain &&
                        resolve_plain(payload.text).kind == Resolved::Kind::kNull;
    if (!null_payload) return invalid_type_yaml(payload, "unit variant");
    return node.items[0].text;
  }
  return invalid_type_yaml(node, expected);
}

}  // namespace

// Builds the tree without recursion, using a stack of open containers. For [a, {b: c}] the
// sequence is pushed and takes a, the mapping is pushed and takes b and c, the mapping's end moves
// it into the sequence, and the sequence's end makes that the root.
Result<YamlNode> parse_yaml_value(std::string_view text) {
  yaml_parser_t parser;
  if (yaml_parser_initialize(&parser) == 0) return Error("out of memory");
  ParserGuard parser_guard{&parser};
  // libyaml reads from this memory without copying it, so text must stay valid until parsing ends.
  // The returned nodes hold their own strings.
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());

  std::vector<YamlNode> open;  // containers being filled, innermost last
  std::optional<YamlNode> root;
  int documents = 0;
  // Puts a finished node into the innermost open container, or makes it the root when none is
  // open. Mapping keys and values arrive in turn, which gives the alternating layout of items.
  auto add = [&](YamlNode node) {
    if (open.empty()) {
      root = std::move(node);
    } else {
      open.back().items.push_back(std::move(node));
    }
  };

  for (bool done = false; !done;) {
    yaml_event_t event;
    // The message is built before parser_guard deletes the parser. The event guard comes after
    // this check, so only events that were produced are deleted.
    if (yaml_parser_parse(&parser, &event) == 0) return Error(parser_error_text(parser));
    EventGuard event_guard{&event};
    switch (event.type) {
      case YAML_STREAM_END_EVENT:
        done = true;
        break;
      case YAML_DOCUMENT_START_EVENT:
        if (++documents > 1) {
          return Error("deserializing from YAML containing more than one document is not supported");
        }
        break;
      // An anchor by itself is accepted and ignored; only a reference to one is refused, since the
      // tree has no way to look it up.
      case YAML_ALIAS_EVENT:
        return Error("aliases are not supported in argument values" + mark_text(event.start_mark));
      case YAML_SCALAR_EVENT: {
        YamlNode node;
        // Copying by length keeps zero bytes inside the scalar.
        node.text.assign(reinterpret_cast<const char*>(event.data.scalar.value), event.data.scalar.length);
        const char* tag = reinterpret_cast<const char*>(event.data.scalar.tag);
        // An explicit string tag turns off resolution: "!!str 5" is written without quotes but is
        // handled as the text "5".
        bool string_tag =
            tag != nullptr && (std::string_view(tag) == "tag:yaml.org,2002:str" || std::string_view(tag) == "!");
        node.plain = event.data.scalar.style == YAML_PLAIN_SCALAR_STYLE && !string_tag;
        add(std::move(node));
        break;
      }
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        // Tested before the push, so 128 containers may be open at once and the next one fails.
        // This also bounds the recursion when nested nodes are destroyed.
        if (open.size() >= static_cast<size_t>(kMaxYamlDepth)) {
          return Error("recursion limit exceeded" + mark_text(event.start_mark));
        }
        YamlNode node;
        node.kind = event.type == YAML_SEQUENCE_START_EVENT ? YamlNode::Kind::kSequence : YamlNode::Kind::kMapping;
        open.push_back(std::move(node));
        break;
      }
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT: {
        // libyaml pairs each end event with a start event, so the stack is not empty here. The
        // node is moved out before the pop, and add then sees its parent as the innermost
        // container.
        YamlNode node = std::move(open.back());
        open.pop_back();
        add(std::move(node));
        break;
      }
      default:
        break;
    }
  }
  if (!root.has_value()) return YamlNode{};  // an empty document: the empty plain scalar
  return std::move(*root);
}

std::string describe_yaml(const YamlNode& node) {
  switch (node.kind) {
    case YamlNode::Kind::kSequence:
      return "sequence";
    case YamlNode::Kind::kMapping:
      return "map";
    case YamlNode::Kind::kScalar:
      break;
  }
  // Quoting shows in the message: a quoted 5 is described as a string, a plain 5 as an integer.
  // Plain numbers appear in resolved form, so 0x10 reads "integer `16`".
  if (!node.plain) return describe_text(node.text);
  Resolved r = resolve_plain(node.text);
  switch (r.kind) {
    case Resolved::Kind::kNull:
      return "null";
    case Resolved::Kind::kBool:
      return r.b ? "boolean `true`" : "boolean `false`";
    case Resolved::Kind::kInt:
      return "integer `" + std::to_string(r.i) + "`";
    case Resolved::Kind::kFloat:
      return "floating point `" + format_float(r.d) + "`";
    case Resolved::Kind::kString:
      break;
  }
  return describe_text(node.text);
}

// Gives "invalid value" for integers outside 32 bits and "invalid type" for everything else.
// 3000000000 is the first case; 99999999999999999999 does not fit 64 bits, resolves to a float and
// is the second, reported as floating point `1e20`.
Result<int32_t> read_yaml_i32(const YamlNode& node) {
  if (node.kind == YamlNode::Kind::kScalar && node.plain) {
    Resolved r = resolve_plain(node.text);
    if (r.kind == Resolved::Kind::kInt) {
      if (r.i < std::numeric_limits<int32_t>::min() || r.i > std::numeric_limits<int32_t>::max()) {
        return invalid_value_yaml(node, kExpectI32);
      }
      return static_cast<int32_t>(r.i);
    }
  }
  return invalid_type_yaml(node, kExpectI32);
}

Result<std::string> read_yaml_text(const YamlNode& node) {
  if (node.kind != YamlNode::Kind::kScalar) return invalid_type_yaml(node, kExpectString);
  // The text is not resolved, so 007 and null come back exactly as those characters.
  return node.text;
}

Result<StringCase> read_yaml_string_case(const YamlNode& node) {
  BRINDLE_TRY(name, read_yaml_variant_name(node, kExpectStringCase));
  if (std::optional<StringCase> c = string_case_from_name(name)) return *c;
  return unknown_variant(name, string_case_names());
}

Result<std::vector<CaseSeparator>> read_yaml_separators(const YamlNode& node) {
  // A lone scalar is not taken as a list of one; it is a type error.
  if (node.kind != YamlNode::Kind::kSequence) {
    return invalid_type_yaml(node, kExpectSequence);
  }
  std::vector<CaseSeparator> out;
  for (const YamlNode& item : node.items) {
    BRINDLE_TRY(name, read_yaml_variant_name(item, kExpectCaseSeparator));
    std::optional<CaseSeparator> s = case_separator_from_name(name);
    if (!s.has_value()) return unknown_variant(name, case_separator_names());
    out.push_back(*s);
  }
  return out;
}

Result<std::vector<std::string>> read_yaml_text_list(const YamlNode& node) {
  if (node.kind != YamlNode::Kind::kSequence) {
    return invalid_type_yaml(node, kExpectSequence);
  }
  std::vector<std::string> out;
  for (const YamlNode& item : node.items) {
    BRINDLE_TRY(s, read_yaml_text(item));
    out.push_back(std::move(s));
  }
  return out;
}

// An empty value parses to an empty plain scalar, which resolves to null, so this gives "invalid
// type: null, expected i32".
Result<int32_t> yaml_arg_i32(std::string_view value) {
  BRINDLE_TRY(node, parse_yaml_value(value));
  return read_yaml_i32(node);
}
Result<std::string> yaml_arg_text(std::string_view value) {
  BRINDLE_TRY(node, parse_yaml_value(value));
  return read_yaml_text(node);
}
Result<StringCase> yaml_arg_string_case(std::string_view value) {
  BRINDLE_TRY(node, parse_yaml_value(value));
  return read_yaml_string_case(node);
}
Result<std::vector<CaseSeparator>> yaml_arg_separators(std::string_view value) {
  BRINDLE_TRY(node, parse_yaml_value(value));
  return read_yaml_separators(node);
}
// Items may be any scalars: [1, b] gives the texts "1" and "b". A nested list or map inside fails
// as "expected a string".
Result<std::vector<std::string>> yaml_arg_text_list(std::string_view value) {
  BRINDLE_TRY(node, parse_yaml_value(value));
  return read_yaml_text_list(node);
}

}  // namespace brindle::config::transform
