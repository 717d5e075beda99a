/*
 * Pins how a token's text is read as a meta-variable: the number of markers and the shape of the
 * name choose the form, and to_string makes the result comparable. The first test passes the
 * marker explicitly; the second lets the language choose it and also tries markers wider than one
 * code unit.
 */
#include "core/meta_var.h"

#include <gtest/gtest.h>

namespace brindle {
namespace {

TEST(MetaVar, ParseWithDollar) {
  struct Case {
    const char* text;
    const char* dump;  // nullptr: not a meta-variable
  };
  // One marker takes named nodes only, two take unnamed nodes as well, and three make an ellipsis.
  // A name starting with an underscore binds nothing. A digit may begin the name of an ellipsis
  // but not of a single: `$$$1` is valid, `$1` is not.
  const Case cases[] = {
      {"$A", "Single(A, named_only)"},
      {"$FOO_1", "Single(FOO_1, named_only)"},
      {"$$A", "Single(A)"},
      {"$_", "Discard(named_only)"},
      {"$_X", "Discard(named_only)"},
      {"$$_", "Discard"},
      {"$$$", "Ellipsis"},
      {"$$$_", "Ellipsis"},
      {"$$$_REST", "Ellipsis"},
      {"$$$ARGS", "NamedEllipsis(ARGS)"},
      {"$$$1", "NamedEllipsis(1)"},
      {"$a", nullptr},
      {"$1", nullptr},
      {"$", nullptr},
      {"$$", nullptr},
      {"$$$a", nullptr},
      {"$A-B", nullptr},
      {"$$$$A", nullptr},
      {"A", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto token = parse_meta_variable_with(std::string_view(c.text), U'$');
    if (c.dump == nullptr) {
      // The streamed dump is evaluated only when the expectation fails, which is when the token
      // holds a value.
      EXPECT_FALSE(token.has_value()) << to_string(*token);
    } else {
      ASSERT_TRUE(token.has_value());
      EXPECT_EQ(to_string(*token), c.dump);
    }
  }
}

TEST(MetaVar, MarkerOfTheLanguage) {
  LanguageId css = LanguageId::builtin(BuiltinLanguage::Css);
  LanguageId html = LanguageId::builtin(BuiltinLanguage::Html);
  // In CSS the marker is itself an underscore, so `_A` captures A and is not read as a discard.
  EXPECT_EQ(to_string(*parse_meta_variable("_A", css)), "Single(A, named_only)");
  EXPECT_EQ(to_string(*parse_meta_variable("___ARGS", css)), "NamedEllipsis(ARGS)");
  EXPECT_EQ(to_string(*parse_meta_variable("zzA", html)), "Single(A)");
  EXPECT_FALSE(parse_meta_variable("$A", html).has_value());
  // A marker outside the BMP, in both encodings.
  EXPECT_EQ(to_string(*parse_meta_variable_with(std::string_view("\xF0\x90\x80\x80X"), U'\U00010000')),
            "Single(X, named_only)");
  // Each U+10000 takes two UTF-16 units, so the three markers fill six; counting units instead of
  // code points would go wrong here.
  EXPECT_EQ(
      to_string(*parse_meta_variable_with(std::u16string_view(u"\U00010000\U00010000\U00010000XS"), U'\U00010000')),
      "NamedEllipsis(XS)");
  EXPECT_EQ(to_string(*parse_meta_variable_with(std::u16string_view(u"\u00B5\u00B5B"), U'\u00B5')), "Single(B)");
}

}  // namespace
}  // namespace brindle
