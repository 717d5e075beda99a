/*
 * Follows a replacement template from text to output. parse_template splits the text into literal
 * fragments and holes, using the same variable syntax as scan_template_var, and records the
 * indentation of the line a hole stands on. expand_template then fills the holes from a CaptureEnv
 * and shifts multi-line values to that indentation. The last test registers a dynamic language to
 * see which marker character templates use, so it has to reset the shared registry.
 */
#include "core/template.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dynamic/registration.h"
#include "language/language.h"
#include "test_docs.h"

namespace brindle {
namespace {

using testing::find_node;
using testing::parse;
using testing::u8;

// Names that count as transforms where this list is passed in; a one- or two-marker hole with such
// a name becomes Transformed instead of Single.
const std::vector<std::string> kNewOld = {"NEW", "OLD"};

// The dump alternates quoted literal text with holes written as Kind(name@indent). One or two
// markers make a Single, three make a Multi. With four, the first stays text and the other three
// form the hole, so "$$$$A" gives "$" and then Multi(A).
TEST(ReplacementTemplate, ParsesTextAndHoles) {
  struct Case {
    const char* text;
    std::vector<std::string> transforms;
    const char* dump;
  };
  const std::vector<Case> cases = {
      {"foo(bar)", {}, R"x("foo(bar)")x"},
      {"", {}, R"x("")x"},
      {"$A", {}, R"x("" Single(A@0) "")x"},
      {"$$A", {}, R"x("" Single(A@0) "")x"},
      {"$$$ARGS", {}, R"x("" Multi(ARGS@0) "")x"},
      {"$1", {}, R"x("" Single(1@0) "")x"},
      {"$_", {}, R"x("" Single(_@0) "")x"},
      {"$$$1x", {}, R"x("" Multi(1@0) "x")x"},
      {"a $ b $a $$ c $$$", {}, R"x("a $ b $a $$ c $$$")x"},
      {"$$$$A", {}, R"x("$" Multi(A@0) "")x"},
      {"$$$$", {}, R"x("$$$$")x"},
      {"$A$B", {}, R"x("" Single(A@0) "" Single(B@0) "")x"},
      {"$A-$B.c", {}, R"x("" Single(A@0) "-" Single(B@0) ".c")x"},
      {"$NEW + $OLD", kNewOld, R"x("" Transformed(NEW@0) " + " Transformed(OLD@0) "")x"},
      {"$$NEW", kNewOld, R"x("" Transformed(NEW@0) "")x"},
      {"$$$NEW", kNewOld, R"x("" Multi(NEW@0) "")x"},
      {"$NEWER $NE", kNewOld, R"x("" Single(NEWER@0) " " Single(NE@0) "")x"},
      {"$NEW", {}, R"x("" Single(NEW@0) "")x"},
      {"foo(\n    $$$ARGS)", {}, R"x("foo(\n    " Multi(ARGS@4) ")")x"},
      {"  $A\n\t$B\n  x $C", {}, "\"  \" Single(A@2) \"\\n\t\" Single(B@0) \"\\n  x \" Single(C@2) \"\""},
      {"é $A ü", {}, R"x("é " Single(A@0) " ü")x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ReplacementTemplate tpl = parse_template(c.text, U'$', c.transforms);
    EXPECT_EQ(to_string(tpl), c.dump);
    // Fragments surround the holes, so there is one more fragment than holes, with empty strings
    // where holes touch or stand at an end. "$A$B" has two holes and three empty fragments.
    EXPECT_EQ(tpl.fragments.size(), tpl.holes.size() + 1);
  }
}

TEST(ReplacementTemplate, HoleIndentLooksBackAtMost512Bytes) {
  // The line feed is 501 bytes before the hole, within reach, so the 500 spaces are counted in
  // full.
  std::string near = "x\n" + std::string(500, ' ') + "$A";
  EXPECT_EQ(parse_template(near, U'$', {}).holes.at(0).indent, 500u);
  // 512 spaces after the start of the text: the walk reaches the start.
  EXPECT_EQ(parse_template(std::string(512, ' ') + "$A", U'$', {}).holes.at(0).indent, 512u);
  // A line longer than the look-back: 0, whatever it begins with.
  std::string far = "\n" + std::string(4, ' ') + std::string(600, 'a') + "$A";
  // The 600 letters keep the line feed out of reach, so the four spaces at the start of the line
  // are not reported.
  EXPECT_EQ(parse_template(far, U'$', {}).holes.at(0).indent, 0u);
}

// The scan looks just at the start of the text, hence no result for "x$A". The length is in bytes
// and includes the markers: "µµA" is 2 + 2 + 1 = 5. Unlike parse_template, it refuses four markers
// outright. The indent in the result stays 0.
TEST(ReplacementTemplate, ScanGivesKindAndByteLength) {
  struct Case {
    const char* text;
    char32_t marker;
    std::optional<TemplateVar> var;
    size_t length;
  };
  const std::vector<Case> cases = {
      {"$A+1", U'$', TemplateVar{TemplateVarKind::kSingle, "A", 0}, 2},
      {"$$A_1)", U'$', TemplateVar{TemplateVarKind::kSingle, "A_1", 0}, 5},
      {"$$$ARGS)", U'$', TemplateVar{TemplateVarKind::kMulti, "ARGS", 0}, 7},
      {"$NEW", U'$', TemplateVar{TemplateVarKind::kTransformed, "NEW", 0}, 4},
      {"$$$$A", U'$', std::nullopt, 0},
      {"$a", U'$', std::nullopt, 0},
      {"$", U'$', std::nullopt, 0},
      {"x$A", U'$', std::nullopt, 0},
      {"µµA", U'µ', TemplateVar{TemplateVarKind::kSingle, "A", 0}, 5},
      {"µµµA", U'µ', TemplateVar{TemplateVarKind::kMulti, "A", 0}, 7},
      {"$A", U'µ', std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = scan_template_var(c.text, c.marker, kNewOld);
    ASSERT_EQ(got.has_value(), c.var.has_value());
    // Both sides are known to agree here, so an empty result was the expected one and there is
    // nothing more to compare.
    if (!got) continue;
    EXPECT_EQ(got->first, *c.var);
    EXPECT_EQ(got->second, c.length);
  }
}

TEST(ReplacementTemplate, OtherMarkerCharacters) {
  // A two-byte marker; '$' is plain text then.
  EXPECT_EQ(to_string(parse_template("µA + µµµB + $C + µ", U'µ', {})),
            R"x("" Single(A@0) " + " Multi(B@0) " + $C + µ")x");
  EXPECT_EQ(to_string(parse_template("  #A", U'#', {})), R"x("  " Single(A@2) "")x");
}

TEST(ReplacementTemplate, ExpandsHolesFromTheirMaps) {
  auto doc = parse("f(x, y, z); g(a);");
  SyntaxNode call = find_node(*doc, "call_expression", "g(a)");
  SyntaxNode args = find_node(*doc, "arguments", "(x, y, z)");
  // children() also returns the punctuation. Dropping the first and last removes the parentheses
  // but keeps the commas, which is why the expansion reads "x, y, z".
  std::vector<SyntaxNode> list = args.children();
  list = std::vector<SyntaxNode>(list.begin() + 1, list.end() - 1);  // x , y , z

  CaptureEnv env;
  env.set_single("A", call);
  env.set_multi("ARGS", list);
  // Bound to an empty list, which expands to nothing, just as an unbound name does.
  env.set_multi("NONE", {});
  env.set_transformed("T", u"tt");
  env.set_transformed("A", u"shadowed");  // a single binding wins over it
  env.set_transformed("ONLY_T", u"from transform");
  // ONLY_T is left out, so "$ONLY_T" parses as a Single hole; with no single binding, expansion
  // falls back to the transformed text.
  const std::vector<std::string> transforms = {"T"};

  struct Case {
    const char* text;
    const char* expanded;
  };
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"h($A)", "h(g(a))"},
      {"[$$$ARGS]", "[x, y, z]"},
      {"[$$$NONE]", "[]"},
      {"$T-$$T", "tt-tt"},
      {"$ONLY_T", "from transform"},
      {"<$UNBOUND|$$$UNBOUND>", "<|>"},
      {"$$$A", ""},  // A has no multi binding
      {"$$$$ARGS", "$x, y, z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(u8(expand_template(parse_template(c.text, U'$', transforms), env)), c.expanded);
  }
}

// Lines after the first move by the hole's indent minus the indent of the source line. In the
// first case "b" stands at column 6 in the source, the call at 4 and the hole at 2, so "b" lands
// at 6 - 4 + 2 = 4.
TEST(ReplacementTemplate, ReindentsMultiLineHoles) {
  auto doc = parse(
      "function f() {\n"
      "    call(a,\n"
      "      b);\n"
      "    first;\n"
      "    second;\n"
      "}\n");
  SyntaxNode call = find_node(*doc, "call_expression", "call(a,\n      b)");
  SyntaxNode first = find_node(*doc, "expression_statement", "first;");
  SyntaxNode second = find_node(*doc, "expression_statement", "second;");
  CaptureEnv env;
  env.set_single("A", call);
  env.set_multi("BODY", {first, second});
  env.set_transformed("T", u"one\n  two");
  const std::vector<std::string> transforms = {"T"};

  struct Case {
    const char* text;
    const char* expanded;
  };
  const std::vector<Case> cases = {
      // From the call's indentation 4 down to 2; the first line stays.
      {"wrap(\n  $A\n)", "wrap(\n  call(a,\n    b)\n)"},
      {"$A", "call(a,\n  b)"},
      // Up from 4 to 8: every line after the first gains 4.
      {"if (c) {\n        $$$BODY\n}", "if (c) {\n        first;\n        second;\n}"},
      {"x $$$BODY", "x first;\nsecond;"},  // hole after text on its line: indent 0
      // Transformed text was stored at indentation 0.
      {"  $T", "  one\n    two"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(u8(expand_template(parse_template(c.text, U'$', transforms), env)), c.expanded);
  }
}

// The language registry is shared by the whole process, so it is emptied before and after the
// test; otherwise "python" would stay registered for later tests.
class TemplateMetaChar : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(register_dynamic_languages({}).ok()); }
  void TearDown() override { ASSERT_TRUE(register_dynamic_languages({}).ok()); }
};

TEST_F(TemplateMetaChar, IsTheMetaCharacterNotTheExpando) {
  // Css parses '$' as something else, but templates are not parsed.
  EXPECT_EQ(template_meta_char(testing::css()), U'$');
  EXPECT_EQ(template_meta_char(testing::js()), U'$');

  CustomLang python;
  python.library_path = BRINDLE_TEST_BINARY_DIR "/fixtures/grammars/libfixture_python.so";
  // The two characters differ on purpose: with equal ones the test could not tell which of them
  // template_meta_char returns.
  python.meta_var_char = U'µ';
  python.expando_char = U'_';
  ASSERT_TRUE(register_dynamic_languages({{"python", python}}).ok());
  auto py = resolve_language("python");
  ASSERT_TRUE(py.ok());
  EXPECT_EQ(template_meta_char(*py), U'µ');
}

}  // namespace
}  // namespace brindle
