/*
 * Pins down how language names and ids behave for a caller: aliases resolve to builtin ids, and
 * ids then drive pattern preparation, display names and the lookups of node kinds and fields.
 * Calls that return a result object report failure through ok(), while the kind lookup answers 0
 * and the field lookup an empty optional. The last test sends one hand-made dynamic id through the
 * id-based calls and expects each to report failure in its own way.
 */
#include "language/language.h"

#include <gtest/gtest.h>

namespace brindle {
namespace {

TEST(ResolveLanguage, AliasesIgnoreAsciiCase) {
  struct Case {
    const char* name;
    BuiltinLanguage lang;
  };
  const Case cases[] = {
      {"JAVASCRIPT", BuiltinLanguage::JavaScript}, {"Js", BuiltinLanguage::JavaScript},
      {"JSX", BuiltinLanguage::JavaScript},        {"jsx", BuiltinLanguage::JavaScript},
      {"Ts", BuiltinLanguage::TypeScript},         {"TYPESCRIPT", BuiltinLanguage::TypeScript},
      {"HTML", BuiltinLanguage::Html},             {"CSS", BuiltinLanguage::Css},
      {"TSX", BuiltinLanguage::Tsx},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto id = resolve_language(c.name);
    // ASSERT rather than EXPECT, because *id and id->is_builtin() below need a value and a failed
    // resolve has none.
    ASSERT_TRUE(id.ok());
    EXPECT_EQ(*id, LanguageId::builtin(c.lang));
    EXPECT_TRUE(id->is_builtin());
  }
}

TEST(ResolveLanguage, UnknownNamesFail) {
  // Aliases of languages without a grammar count as unknown names.
  for (const char* name : {"go", "kt", "Go", "", "javascript ", "yml", "j\xC3\xA1"}) {
    SCOPED_TRACE(name);
    auto id = resolve_language(name);
    ASSERT_FALSE(id.ok());
    // The message repeats the name exactly as passed: "Go" keeps its capital and "javascript " its
    // trailing space.
    EXPECT_EQ(id.error().message(), std::string(name) + " is not supported in napi");
    EXPECT_EQ(id.error().cause(), nullptr);
  }
}

TEST(PreparePatternText, ExpandsOnlyForCssAndHtml) {
  struct Case {
    BuiltinLanguage lang;
    const char* in;
    const char* out;
  };
  // The replacement is one for one, so "$$$B" becomes "___B" and the text keeps its length in
  // these rows. In the last Css row the $ before A changes, while the $ before the digit stays.
  const Case cases[] = {
      {BuiltinLanguage::JavaScript, "$A + $$$B", "$A + $$$B"},
      {BuiltinLanguage::TypeScript, "$A", "$A"},
      {BuiltinLanguage::Html, "$A", "zA"},
      {BuiltinLanguage::Css, "$$$B", "___B"},
      {BuiltinLanguage::Css, "$A { color: $1 }", "_A { color: $1 }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    auto out = prepare_pattern_text(LanguageId::builtin(c.lang), c.in);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(*out, c.out);
  }
}

TEST(KindLookup, NamedVisibleKindsOnly) {
  const LanguageId js = LanguageId::builtin(BuiltinLanguage::JavaScript);
  const LanguageId css = LanguageId::builtin(BuiltinLanguage::Css);
  EXPECT_GT(kind_id_for_name(js, "identifier"), 0);
  // "ERROR" has an id of its own, the largest 16-bit value, so it must not be mistaken for the 0
  // that means no such kind.
  EXPECT_EQ(kind_id_for_name(js, "ERROR"), 65535);
  // Prefixes of "ERROR" are no kind at all, nor is a hidden supertype.
  for (const char* name : {"", "E", "ERRO", "expression", "_expression", "no_such_kind", "{", "("}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(kind_id_for_name(js, name), 0);
  }
  // "{" occurs in CSS source, but as bare punctuation rather than a named kind, so it gives 0 here
  // too.
  EXPECT_EQ(kind_id_for_name(css, "{"), 0);
  EXPECT_GT(kind_id_for_name(css, "rule_set"), 0);
  // tsx and typescript are distinct grammars.
  EXPECT_GT(kind_id_for_name(LanguageId::builtin(BuiltinLanguage::Tsx), "jsx_element"), 0);
  EXPECT_EQ(kind_id_for_name(LanguageId::builtin(BuiltinLanguage::TypeScript), "jsx_element"), 0);
}

TEST(FieldLookup, AbsentIsNone) {
  const LanguageId js = LanguageId::builtin(BuiltinLanguage::JavaScript);
  EXPECT_TRUE(field_id_for_name(js, "body").has_value());
  EXPECT_FALSE(field_id_for_name(js, "no_such_field").has_value());
  EXPECT_FALSE(field_id_for_name(js, "").has_value());
}

TEST(LanguageName, DisplayNames) {
  EXPECT_EQ(*language_name(LanguageId::builtin(BuiltinLanguage::Tsx)), "Tsx");
  EXPECT_EQ(*language_name(LanguageId::builtin(BuiltinLanguage::JavaScript)), "JavaScript");
}

TEST(DynamicIds, StaleOrUnknownIdsFailCleanly) {
  // Built directly, without resolving a name, so no language stands behind it in this test.
  const LanguageId stale = LanguageId::dynamic(U'\u00b5', 0xFFFF0007);
  EXPECT_FALSE(grammar_for(stale).ok());
  EXPECT_FALSE(language_name(stale).ok());
  EXPECT_FALSE(prepare_pattern_text(stale, "$A").ok());
  EXPECT_EQ(kind_id_for_name(stale, "identifier"), 0);
  EXPECT_FALSE(field_id_for_name(stale, "body").has_value());
}

}  // namespace
}  // namespace brindle
