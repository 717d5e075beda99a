/*
 * Checks the grammars compiled in for built-in languages, the rewriting of '$' into a language's
 * expando character, and the display names.
 */
#include "language/builtin_language.h"

#include <gtest/gtest.h>
#include <tree_sitter/api.h>

#include "language/language.h"

namespace brindle {
namespace {

TEST(BuiltinLanguage, GrammarAbiVersions) {
  struct Case {
    BuiltinLanguage lang;
    uint32_t abi;
  };
  const Case cases[] = {
      {BuiltinLanguage::JavaScript, 15}, {BuiltinLanguage::Css, 15}, {BuiltinLanguage::TypeScript, 14},
      {BuiltinLanguage::Tsx, 14},        {BuiltinLanguage::Html, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(display_name(c.lang));
    ASSERT_NE(builtin_grammar(c.lang), nullptr);
    EXPECT_EQ(ts_language_abi_version(builtin_grammar(c.lang)), c.abi);
  }
  int with_grammar = 0;
  // has_grammar adds 1 for each language that has one, so the total of 5 shows that no language
  // outside the table above has a grammar.
  for (int i = 0; i < kBuiltinLanguageCount; ++i) with_grammar += has_grammar(static_cast<BuiltinLanguage>(i));
  EXPECT_EQ(with_grammar, 5);
}

// One or two markers are replaced just before an uppercase letter or '_'. Exactly three are
// replaced whatever follows, and "$$$$a" stays as it is.
TEST(BuiltinLanguage, ExpandMetaChars) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"$A", "zA"},       {"$$$", "zzz"},       {"$$$ARGS", "zzzARGS"}, {"$_X", "z_X"},
      {"$a", "$a"},       {"$1", "$1"},         {"$$$$a", "$$$$a"},     {"$$", "$$"},
      {"$$$a", "zzza"},   {"$$a", "$$a"},       {"a$B c", "azB c"},     {"$$B", "zzB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(expand_meta_chars(c.in, 'z'), c.out);
  }
  // The expando is a code point and is written as UTF-8, here two bytes. The literal is split so
  // that "A" is not read as part of the hex escape.
  EXPECT_EQ(expand_meta_chars("$A", 0xB5), "\xC2\xB5" "A");
}

TEST(BuiltinLanguage, DisplayNames) {
  // The numeric values are fixed here, so reordering the enum would fail.
  EXPECT_EQ(display_name(static_cast<BuiltinLanguage>(3)), "CSharp");
  EXPECT_EQ(display_name(static_cast<BuiltinLanguage>(24)), "TypeScript");
  EXPECT_EQ(display_name(BuiltinLanguage::Yaml), "Yaml");
}

}  // namespace
}  // namespace brindle
