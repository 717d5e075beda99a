/*
 * Applies edits to UTF-16 text and checks the result as UTF-8, or the error when an edit lies
 * outside the text. Edit positions count UTF-16 units from the start of the document, so the text
 * of a node is passed together with the offset where it begins. A last table covers the
 * replacement of surrogates that have no partner.
 */
#include "core/text_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf.h"

namespace brindle {
namespace {

TextEdit edit(uint32_t start, uint32_t end, const char* text) { return TextEdit{start, end, utf8_to_utf16(text)}; }

TEST(ApplyEdits, Table) {
  struct Case {
    const char* name;
    const char* text;
    uint32_t offset;
    std::vector<TextEdit> edits;
    const char* want;
  };
  // An edit is skipped when it starts before the end of the last applied one: after 1 to 5, the
  // edit at 2 is dropped and "abcdef" becomes "aXf". Starting exactly at that end is allowed. For
  // 4 to 2, "abcd" is copied, X added, and copying resumes at 2, giving "abcdXcdef".
  const Case cases[] = {
      {"no edits", "a + b", 0, {}, "a + b"},
      {"either order", "a + b", 0, {edit(4, 5, "y"), edit(0, 1, "x")}, "x + y"},
      {"offset of the node", "a + b", 10, {edit(14, 15, "y"), edit(10, 11, "x")}, "x + y"},
      {"insertions at one offset in array order", "ab", 0, {edit(1, 1, "1"), edit(1, 1, "2")}, "a12b"},
      {"insertion right after a replaced span", "abc", 0, {edit(0, 1, "X"), edit(1, 1, "+")}, "X+bc"},
      {"same start: the second is skipped", "abc", 0, {edit(0, 2, "X"), edit(0, 1, "Y")}, "Xc"},
      {"inside an applied edit: skipped", "abcdef", 0, {edit(1, 5, "X"), edit(2, 3, "Y")}, "aXf"},
      {"end before start copies again", "abcdef", 0, {edit(4, 2, "X")}, "abcdXcdef"},
      {"whole span", "abc", 5, {edit(5, 8, "")}, ""},
      {"empty edit at the end", "abc", 0, {edit(3, 3, "!")}, "abc!"},
      // A boundary between the halves of U+1F600 leaves both unpaired.
      {"split surrogate pair", "\xF0\x9F\x98\x80", 0, {edit(1, 1, "x")}, "\xEF\xBF\xBDx\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TextEdit> edits = c.edits;
    auto out = apply_edits(utf8_to_utf16(c.text), c.offset, edits);
    ASSERT_TRUE(out.ok()) << out.error().message();
    EXPECT_EQ(utf16_to_utf8(*out), c.want);
  }
}

TEST(ApplyEdits, OutOfRangeFailsWithPositionsAndSpan) {
  struct Case {
    const char* name;
    TextEdit edit;
    // Positions in the message are those of the document, not of the text: three units at offset
    // 10 make the span 10 to 13.
    const char* message;
  };
  // The text "abc" sits at offsets 10 to 13 of its document.
  const Case cases[] = {
      {"starts before the node", edit(9, 11, "x"), "Edit from 9 to 11 lies outside the node's span from 10 to 13"},
      {"ends after the node", edit(11, 14, "x"), "Edit from 11 to 14 lies outside the node's span from 10 to 13"},
      {"starts after the node", edit(20, 20, "x"), "Edit from 20 to 20 lies outside the node's span from 10 to 13"},
      {"ends before the node", edit(12, 3, "x"), "Edit from 12 to 3 lies outside the node's span from 10 to 13"},
      {"far beyond", edit(4294967295u, 4294967295u, "x"),
       "Edit from 4294967295 to 4294967295 lies outside the node's span from 10 to 13"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TextEdit> edits{c.edit};
    auto out = apply_edits(u"abc", 10, edits);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().code(), static_cast<int>(TextEditErrorKind::kOutOfRange));
    EXPECT_EQ(out.error().message(), c.message);
  }
}

// The overlap test comes before the range test: the second edit starts at 1, before the applied
// end 2, so its end of 100 is never looked at.
TEST(ApplyEdits, SkippedEditIsNotRangeChecked) {
  // Starts inside the applied edit, ends far outside: skipped, not an error.
  std::vector<TextEdit> edits{edit(0, 2, "X"), edit(1, 100, "Y")};
  auto out = apply_edits(u"abc", 0, edits);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(utf16_to_utf8(*out), "Xc");
}

TEST(ReplaceUnpairedSurrogates, Table) {
  struct Case {
    std::u16string in, out;
  };
  // Lone halves are spelled as code units because a string literal cannot name a surrogate by
  // escape. In the last case the first 0xD83D is followed by another high half and is replaced,
  // while the second pairs with 0xDE00.
  const Case cases[] = {
      {u"ok", u"ok"},
      {u"\U0001F600", u"\U0001F600"},
      {std::u16string{0xD83D}, u"\uFFFD"},
      {std::u16string{0xDE00, 0xD83D}, u"\uFFFD\uFFFD"},
      {std::u16string{0xD83D, u'a', 0xDE00}, u"\uFFFDa\uFFFD"},
      {std::u16string{0xD83D, 0xD83D, 0xDE00}, u"\uFFFD\U0001F600"},
  };
  for (const Case& c : cases) {
    std::u16string s = c.in;
    replace_unpaired_surrogates(s);
    EXPECT_EQ(s, c.out);
    // Replacement must change the string exactly when the detector reports an unpaired half, which
    // ties the two functions together.
    EXPECT_EQ(has_unpaired_surrogate(c.in), c.in != c.out);
  }
}

}  // namespace
}  // namespace brindle
