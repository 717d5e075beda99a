/*
 * Covers the matchers that need no pattern, which test a node by its kind or by a regular
 * expression over its text, and the kind sets used to filter nodes. Inputs that cannot be compiled
 * have to come back as errors with fixed messages.
 */
#include "core/predicates.h"

#include <gtest/gtest.h>

#include "test_docs.h"

namespace brindle {
namespace {

using testing::find_node;
using testing::js;
using testing::parse;

TEST(KindPredicate, FromName) {
  auto ok = kind_predicate_from_name("identifier", js());
  ASSERT_TRUE(ok.ok());
  // Tree-sitter uses 0 for a name it does not know, so a valid kind is never 0.
  EXPECT_NE(ok->kind, 0);
  // The first two are real JavaScript tokens but anonymous ones, and only named kinds are
  // accepted.
  for (const char* bad : {"(", "if", "no_such_kind"}) {
    SCOPED_TRACE(bad);
    auto r = kind_predicate_from_name(bad, js());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), std::string("Kind `") + bad + "` is invalid.");
    EXPECT_EQ(r.error().code(), static_cast<int>(KindNameErrorKind::kInvalidKindName));
  }
}

TEST(TextRegexPredicate, SearchesTheWholeNodeText) {
  auto doc = parse("foobar; foo;");
  SyntaxNode foobar = find_node(*doc, "identifier", "foobar");
  SyntaxNode foo = find_node(*doc, "identifier", "foo");
  auto anchored = TextRegexPredicate::compile("^foo$");
  auto plain = TextRegexPredicate::compile("foo");
  ASSERT_TRUE(anchored.ok() && plain.ok());
  EXPECT_FALSE(anchored->matches(foobar));
  EXPECT_TRUE(anchored->matches(foo));
  // An unanchored expression may match anywhere in the text, so an exact match needs both anchors.
  EXPECT_TRUE(plain->matches(foobar));

  auto bad = TextRegexPredicate::compile("(");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "Parsing text matcher fails.");
  ASSERT_NE(bad.error().cause(), nullptr);
  EXPECT_EQ(bad.error().cause()->message(), "missing ): (");
}

TEST(KindSet, MembershipAndSetOperations) {
  KindSet s = KindSet::of(300);
  // The length is the highest member plus one, and asking about a kind beyond it is simply false.
  EXPECT_EQ(s.length(), 301u);
  EXPECT_TRUE(s.contains(300));
  EXPECT_FALSE(s.contains(299));
  EXPECT_FALSE(s.contains(301));
  EXPECT_FALSE(s.contains(65535));
  KindSet t = KindSet::of(5);
  KindSet u = s.united(t);
  EXPECT_EQ(u.members(), (std::vector<uint16_t>{5, 300}));
  EXPECT_EQ(u.length(), 301u);
  KindSet i = u.intersected(t);
  EXPECT_EQ(i.members(), std::vector<uint16_t>{5});
  // The result is only as long as the shorter operand: 5 + 1 = 6.
  EXPECT_EQ(i.length(), 6u);
  EXPECT_TRUE(s.intersected(t).empty());
  // The largest 16-bit kind needs a length of 65536, which no longer fits in 16 bits.
  KindSet full = KindSet::of(65535);
  EXPECT_TRUE(full.contains(65535));
}

}  // namespace
}  // namespace brindle
