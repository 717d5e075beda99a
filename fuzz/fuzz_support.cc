/*
 * Turns raw fuzzer bytes into typed inputs and drives the engine with them. Input hands out string
 * views that shrink its remaining text from the front, so the order of calls decides what each one
 * gets, and the views last only as long as the fuzzer's buffer. Errors the engine reports end a
 * run quietly, while a broken invariant aborts the process through FUZZ_CHECK.
 */
#include "fuzz_support.h"

#include "config/file_condition.h"
#include "config/rule/deserialize_env.h"
#include "config/rule_config.h"
#include "support/json_text.h"

namespace brindle::fuzz {

// The modulo makes every byte valid: 7 gives index 2, Tsx. Reordering the table changes the
// language that saved inputs select.
LanguageId language_from_byte(uint8_t b) {
  static constexpr BuiltinLanguage kLanguages[kLanguageCount] = {BuiltinLanguage::JavaScript,
                                                                 BuiltinLanguage::TypeScript, BuiltinLanguage::Tsx,
                                                                 BuiltinLanguage::Css, BuiltinLanguage::Html};
  return LanguageId::builtin(kLanguages[b % kLanguageCount]);
}

uint8_t Input::byte() {
  if (rest_.empty()) return 0;
  uint8_t b = static_cast<uint8_t>(rest_[0]);
  rest_.remove_prefix(1);
  return b;
}

std::string_view Input::part() {
  size_t nul = rest_.find('\0');
  std::string_view out = rest_.substr(0, nul);
  // Without a NUL, everything is consumed; the separate case is needed because npos + 1 wraps to 0
  // and would remove nothing. For "ab", NUL, "cd" the part is "ab" and "cd" remains.
  rest_.remove_prefix(nul == std::string_view::npos ? rest_.size() : nul + 1);
  return out;
}

std::string_view Input::rest() {
  std::string_view out = rest_;
  rest_ = {};
  return out;
}

std::optional<JsonValue> json_from_text(std::string_view text) {
  Result<JsonValue> r = test::parse_json_text(text);
  if (!r.ok()) return std::nullopt;
  return std::move(r).value();
}

std::unique_ptr<SyntaxDocument> parse_or_die(std::string_view source, LanguageId lang) {
  auto doc = SyntaxDocument::parse(source, lang);
  if (!doc.ok()) {
    FUZZ_CHECK(doc.error().code() == static_cast<int>(TreeParseErrorKind::kTreeUnavailable));
    return nullptr;
  }
  return std::move(doc).value();
}

}  // namespace brindle::fuzz

namespace brindle::fuzz {

// Goes through read, build, parse and match, and stops at the first stage that fails. A failed
// read or build must still carry a non-empty message.
void run_config(const JsonValue& rule, const JsonValue* constraints, const JsonValue* transform, const JsonValue* utils,
                LanguageId lang, std::string_view source) {
  Result<RuleConfig> read = read_rule_config(rule, constraints, transform, utils);
  if (!read.ok()) {
    FUZZ_CHECK(!read.error().message().empty());
    return;
  }
  DeserializeEnv env = DeserializeEnv::with_new_tables(lang);
  Result<ConfiguredRule> built = build_configured_rule(std::move(read).value(), env);
  if (!built.ok()) {
    FUZZ_CHECK(!built.error().join("\n |->").empty());
    return;
  }
  auto doc = parse_or_die(source, lang);
  if (!doc) return;
  const ConfiguredRule& configured = built.value();
  const std::optional<KindSet>& kinds = configured.matchable_kinds();
  // A null kind set means no filtering by kind, which is what a rule without a known set gets.
  size_t found = visit_matches(*doc, configured, kinds ? &*kinds : nullptr);
  // The file search's pre-filter may skip a file only when it holds no match.
  if (found > 0) FUZZ_CHECK(FileCondition::for_rule(configured).may_match(source));
  // The search and test methods match single nodes from an empty
  // environment, kinds unfiltered.
  for (const SyntaxNode& child : doc->root().children()) (void)match_configured_rule(configured, child);
}

// The views point at string literals and stay valid for the whole run. The default text serves
// JavaScript, TypeScript and Tsx alike.
std::string_view sample_source(LanguageId lang) {
  switch (lang.builtin_language()) {
    case BuiltinLanguage::Css:
      return "a.b > c:hover, d { color: red; margin: 1px 2px !important; }\n@media (x) { e { f: g(1) } }\n";
    case BuiltinLanguage::Html:
      return "<!DOCTYPE html><div id=\"a\" class=b><p>text <b>bold</b></p><br/>\n<script>x()</script></div>\n";
    default:
      return "import { a } from 'm';\nfunction f(x, y = 1) { if (x) { return g(x, ...y); } else return [1, 'two']; }\n"
             "const o = { k: v, m() { this.n += 2; } }; class C extends D { #p = 1; }\nlet u = a?.b ?? c;\n";
  }
}

}  // namespace brindle::fuzz
