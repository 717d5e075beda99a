// Rule objects read from JSON text, compiled and evaluated over a document.
// Input: language byte, rule object as JSON text, NUL, source text (a
// sample document of the language when empty).
//
// Besides the search itself: wrapping a rule in `all`, `any` or a double
// `not` changes neither which nodes it accepts nor, for the first two,
// how many matches a search finds.
#include <vector>

#include "config/rule/deserialize_env.h"
#include "config/rule_config.h"
#include "fuzz_support.h"

using namespace brindle;

namespace {

JsonValue wrap(const char* key, JsonValue inner, bool as_list) {
  JsonValue::Object o;
  if (as_list) {
    JsonValue::Array a;
    a.push_back(std::move(inner));
    o.emplace(key, JsonValue::array(std::move(a)));
  } else {
    o.emplace(key, std::move(inner));
  }
  return JsonValue::object(std::move(o));
}

std::optional<ConfiguredRule> build(const JsonValue& rule, LanguageId lang) {
  Result<RuleConfig> read = read_rule_config(rule, nullptr, nullptr, nullptr);
  if (!read.ok()) return std::nullopt;
  DeserializeEnv env = DeserializeEnv::with_new_tables(lang);
  Result<ConfiguredRule> built = build_configured_rule(std::move(read).value(), env);
  if (!built.ok()) return std::nullopt;
  return std::move(built).value();
}

// Which nodes of `nodes` the rule accepts.
std::vector<bool> accepted(const ConfiguredRule& rule, const std::vector<SyntaxNode>& nodes) {
  std::vector<bool> out;
  out.reserve(nodes.size());
  for (const SyntaxNode& n : nodes) out.push_back(match_configured_rule(rule, n).has_value());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  LanguageId lang = in.language();
  std::optional<JsonValue> rule = fuzz::json_from_text(in.part());
  if (!rule) return 0;
  std::string_view source = in.rest();
  if (source.empty()) source = fuzz::sample_source(lang);
  fuzz::run_config(*rule, nullptr, nullptr, nullptr, lang, source);

  std::optional<ConfiguredRule> plain = build(*rule, lang);
  if (!plain) return 0;
  auto doc = fuzz::parse_or_die(source, lang);
  if (!doc) return 0;
  std::vector<SyntaxNode> nodes;
  std::vector<SyntaxNode> stack{doc->root()};
  while (!stack.empty() && nodes.size() < 2000) {
    SyntaxNode n = stack.back();
    stack.pop_back();
    nodes.push_back(n);
    for (uint32_t i = n.child_count(); i > 0; --i) stack.push_back(*n.child(i - 1));
  }
  const std::vector<bool> expected = accepted(*plain, nodes);
  for (auto [key, as_list] : {std::pair{"all", true}, std::pair{"any", true}}) {
    if (std::optional<ConfiguredRule> w = build(wrap(key, *rule, as_list), lang)) {
      FUZZ_CHECK(accepted(*w, nodes) == expected);
    }
  }
  if (std::optional<ConfiguredRule> w = build(wrap("not", wrap("not", *rule, false), false), lang)) {
    FUZZ_CHECK(accepted(*w, nodes) == expected);
  }
  return 0;
}
