/*
 * Turns configured transformations into runnable form, puts them in an order that respects their
 * dependencies, and applies them to a match's captures. Compilation goes from the string or object
 * form through source parsing to a CompiledTransform, and stops at the first error. Ordering then
 * walks the compiled map, sharing marks and output through one TransformOrderState. Application
 * reads a capture as UTF-16, computes on UTF-8 and writes UTF-16 back. It relies on that order,
 * because a source that names another transformation must already have its result in the
 * environment.
 */
#include "config/transform/trans.h"

#include "base/utf.h"
#include "config/transform/parse.h"
#include "config/transform/rewrite.h"
#include "config/transform/string_case.h"
#include "config/transform/text_transform.h"
#include "config/value/value_reader.h"
#include "core/regex.h"
#include "language/language.h"

namespace brindle::config::transform {
namespace {

// Builds two texts from one payload: the message sets it between `before` and `after` as it
// stands, while the debug form is the variant name around the quoted payload. The kind becomes the
// integer code of the error.
Error def_error(TransformDefErrorKind kind, std::string_view variant, std::string_view payload, std::string_view before,
                std::string_view after) {
  std::string message(before);
  message.append(payload).append(after);
  std::string debug(variant);
  debug.append("(").append(quote_string(payload)).append(")");
  return Error(std::move(message), static_cast<int>(kind)).with_debug(std::move(debug));
}

}  // namespace

Error transform_parse_error(Error arg_error) {
  // The debug text has to be taken here, before `arg_error` is moved into the new error as its
  // cause.
  std::string debug = "Parse(";
  debug.append(arg_error.debug()).append(")");
  return Error("Cannot parse transform string.", std::move(arg_error), static_cast<int>(TransformDefErrorKind::kParse))
      .with_debug(std::move(debug));
}

Error cyclic_transform_error(std::string_view name) {
  return def_error(TransformDefErrorKind::kCyclic, "Cyclic", name, "`", "` has a cyclic dependency.");
}

Error already_defined_error(std::string_view name) {
  return def_error(TransformDefErrorKind::kAlreadyDefined, "AlreadyDefined", name, "Transform var `",
                   "` has already defined.");
}

Error malformed_var_error(std::string_view source) {
  return def_error(TransformDefErrorKind::kMalformedVar, "MalformedVar", source, "source `", "` should be $-prefixed.");
}

Result<MetaVarToken> parse_transform_source(std::string_view source, LanguageId lang) {
  Result<std::string> prepared = prepare_pattern_text(lang, source);
  // Each failure reports `source`, not `prepared`, so the message shows the text as the
  // configuration has it.
  if (!prepared.ok()) return malformed_var_error(source);
  std::optional<MetaVarToken> token = parse_meta_variable(*prepared, lang);
  if (!token.has_value()) return malformed_var_error(source);
  if (token->kind != MetaVarKind::kSingle && token->kind != MetaVarKind::kNamedEllipsis) {
    return malformed_var_error(source);
  }
  return std::move(*token);
}

Result<CompiledTransform> compile_transform(const TransformObject& object, LanguageId lang) {
  // The lambda is instantiated once per record type, and `if constexpr` drops the branches whose
  // fields that record lacks. The explicit return type lets the error return and the different
  // record types agree.
  return std::visit(
      [&](const auto& record) -> Result<CompiledTransform> {
        // Parsing the source comes first, so a malformed one returns before a regular expression
        // is compiled.
        BRINDLE_TRY(token, parse_transform_source(record.source, lang));
        using Record = std::decay_t<decltype(record)>;
        if constexpr (std::is_same_v<Record, Substring>) {
          return CompiledTransform(BasicSubstring<MetaVarToken>{std::move(token), record.start_char, record.end_char});
        } else if constexpr (std::is_same_v<Record, Replace>) {
          // Once here rather than at every match; an expression that does
          // not compile keeps no program, and the replace yields nothing.
          Result<Regex> re = Regex::compile(record.replace);
          std::optional<Regex> regex;
          if (re.ok()) regex = std::move(re).value();
          return CompiledTransform(
              BasicReplace<MetaVarToken>{std::move(token), record.replace, record.by, std::move(regex)});
        } else if constexpr (std::is_same_v<Record, Convert>) {
          return CompiledTransform(BasicConvert<MetaVarToken>{std::move(token), record.to_case, record.separated_by});
        } else {
          return CompiledTransform(BasicRewrite<MetaVarToken>{std::move(token), record.rewriters, record.join_by});
        }
      },
      object);
}

Result<CompiledTransform> compile_transformation(const Transformation& transformation, LanguageId lang) {
  if (const std::string* text = std::get_if<0>(&transformation)) {
    Result<TransformObject> parsed = parse_transform_string(*text);
    if (!parsed.ok()) return transform_parse_error(std::move(parsed).error());
    return compile_transform(*parsed, lang);
  }
  return compile_transform(std::get<1>(transformation), lang);
}

// Each pass marks one more name of a finite map or leaves the loop, so the walk ends even on a
// cycle. On a cycle the marks stay kVisiting and `order` lacks the chain, so the state is of no
// further use.
std::optional<std::string> visit_transform_source(const CompiledTransform& t, TransformOrderState& state) {
  using Mark = TransformOrderState::Mark;
  // The chain of unmarked transformations reached from `t`, nearest first.
  std::vector<const std::string*> path;
  const CompiledTransform* current = &t;
  for (;;) {
    const std::string& next = transform_source_name(*current);
    auto mark = state.marks.find(next);
    if (mark != state.marks.end()) {
      // Reaching a name still being visited closes a cycle, which may not include the starting
      // point: with A reading B, B reading C and C reading B, a walk from A returns "B".
      if (mark->second == Mark::kVisiting) return next;
      break;
    }
    auto it = state.transforms->find(next);
    if (it == state.transforms->end()) break;  // a capture of the rule
    state.marks.emplace(it->first, Mark::kVisiting);
    // Points at the map's own key, which stays valid because the map is not changed during the
    // walk.
    path.push_back(&it->first);
    current = &it->second;
  }
  // Reversed so that sources come out first: if C reads B, B reads A and A reads a plain capture,
  // a walk from C has the path B, A and appends A, B. The caller then appends C.
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    state.marks[**it] = Mark::kDone;
    state.order.push_back(**it);
  }
  return std::nullopt;
}

Result<std::vector<std::pair<std::string, CompiledTransform>>> order_transforms(
    const std::unordered_map<std::string, CompiledTransform>& transforms) {
  using Mark = TransformOrderState::Mark;
  TransformOrderState state;
  state.transforms = &transforms;
  state.order.reserve(transforms.size());
  for (const auto& [name, t] : transforms) {
    if (state.marks.count(name) != 0) continue;  // done: visiting never survives a step
    // Marked before the walk, so that a chain leading back to this name, even a self-reference, is
    // seen as a cycle.
    state.marks.emplace(name, Mark::kVisiting);
    if (std::optional<std::string> cycle = visit_transform_source(t, state)) {
      return cyclic_transform_error(*cycle);
    }
    state.marks[name] = Mark::kDone;
    state.order.push_back(name);
  }
  std::vector<std::pair<std::string, CompiledTransform>> out;
  out.reserve(state.order.size());
  // `at` cannot miss, since the names in `order` are keys of this same map.
  for (const std::string& name : state.order) out.emplace_back(name, transforms.at(name));
  return out;
}

std::optional<std::string> transform_text(const CompiledTransform& t, std::string_view text, size_t max_bytes) {
  std::optional<std::string> out;
  switch (transform_kind(t)) {
    case TransformKind::kSubstring: {
      const auto& s = std::get<BasicSubstring<MetaVarToken>>(t);
      out = substring_text(text, s.start_char, s.end_char);
      break;
    }
    case TransformKind::kReplace: {
      const auto& r = std::get<BasicReplace<MetaVarToken>>(t);
      if (!r.regex) return std::nullopt;
      // Returns directly because the limit is enforced while the result is built; the other kinds
      // build theirs whole and are checked after the switch.
      return replace_all_within(text, *r.regex, r.by, max_bytes);
    }
    case TransformKind::kConvert: {
      const auto& c = std::get<BasicConvert<MetaVarToken>>(t);
      out = convert_case(text, c.to_case, c.separated_by);
      break;
    }
    case TransformKind::kRewrite:
      out = std::string(text);
      break;
  }
  if (out && out->size() > max_bytes) return std::nullopt;
  return out;
}

void apply_transform(const CompiledTransform& t, std::string_view name, TransformContext& ctx) {
  if (transform_kind(t) == TransformKind::kRewrite) {
    apply_rewrite(std::get<BasicRewrite<MetaVarToken>>(t), name, ctx);
    return;
  }
  const MetaVarToken& source = transform_source(t);
  // Storing the empty text and zeroing `stored` up front lets each early return below leave a
  // consistent result.
  insert_transformed(ctx.env, source, name, std::u16string());
  ctx.stored = 0;

  std::optional<std::u16string_view> captured = capture_text(ctx.env, source);
  if (!captured.has_value()) return;
  std::string text = utf16_to_utf8(*captured);
  // A UTF-16 code unit takes at most three UTF-8 bytes, so a longer result
  // cannot fit: the computation may stop there.
  const size_t max_bytes = ctx.budget > SIZE_MAX / 3 ? SIZE_MAX : ctx.budget * 3;
  std::optional<std::string> result = transform_text(t, text, max_bytes);
  if (!result.has_value()) return;
  std::u16string out = utf8_to_utf16(*result);
  // The byte limit is only a coarse bound, so the exact length is checked here. With a budget of
  // 65536 units the limit is 196608 bytes; 100000 ASCII characters pass that but are 100000 units,
  // and are dropped.
  if (out.size() > ctx.budget) return;
  // Read before `out` is moved away on the next line.
  ctx.stored = out.size();
  insert_transformed(ctx.env, source, name, std::move(out));
}

}  // namespace brindle::config::transform
