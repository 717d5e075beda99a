/*
 * Checks the nthChild formula parser, the arithmetic that decides whether a position fits, and the
 * rule's choice of siblings, and ends with the exact-span range rule. The parser helpers turn a
 * result or its error message into one string, so a table row can expect either. Matching tests
 * run JSON rules over short sources and compare dumps of the matched nodes. One test instead
 * builds rules directly and compares them with a tree oracle on sources that have syntax errors.
 */
#include "config/rule/nth_child_rule.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config/rule/rule_test_util.h"
#include "core/broken_source_check.h"
#include "core/tree_oracle.h"
#include "language/builtin_language.h"

namespace brindle {
namespace {

using ruletest::matches;

// "step,offset", or the error message.
std::string parsed(const NthChildSimple& simple) {
  auto r = parse_nth_position(simple);
  // The error has to be dealt with before r is dereferenced. Returning its message lets good and
  // bad formulas share one table.
  if (!r.ok()) return r.error().message();
  return std::to_string(r->step) + "," + std::to_string(r->offset);
}
std::string parsed(std::string text) { return parsed(NthChildSimple{std::move(text)}); }

// The 1-based positions 1..8 that fit.
std::string fitting(const std::string& text) {
  auto r = parse_nth_position(NthChildSimple{text});
  if (!r.ok()) return r.error().message();
  std::string out;
  // nth_position_matches takes a 0-based index, while the output is 1-based: for "2n" the indexes
  // 1, 3, 5 and 7 fit and are written as "2 4 6 8".
  for (uint64_t i = 0; i < 8; ++i) {
    if (nth_position_matches(*r, i)) out.append(out.empty() ? "" : " ").append(std::to_string(i + 1));
  }
  return out;
}

TEST(NthChildRule, ParsesFormulas) {
  struct Case {
    std::string text;
    std::string expected;
  };
  for (const Case& c : std::vector<Case>{
           {"2n+1", "2,1"},
           {" 2 n + 1 ", "2,1"},
           {"2N+1", "2,1"},
           {"1 0", "0,10"},
           {"n", "1,0"},
           {"-n+3", "-1,3"},
           {"+5", "0,5"},
           {"-5", "0,-5"},
           {"\u3000n\u00a0-\t2", "1,-2"},
           {"99999999999n+99999999999", "2147483647,2147483647"},
           {"-99999999999n-99999999999", "-2147483648,-2147483648"},
           {"", "Invalid syntax"},
           {"   ", "Invalid syntax"},
           {"+", "Invalid syntax"},
           {"2n+", "Invalid syntax"},
           {"n2", "Invalid syntax"},
           {"2n3", "Invalid syntax"},
           {"nn", "Invalid syntax"},
           {"n+n", "Invalid syntax"},
           {"n+2n", "Invalid syntax"},
           {"3+2n", "Invalid syntax"},
           {"--1", "Invalid syntax"},
           {"odd", "Illegal character o encountered"},
           {"1.5", "Illegal character . encountered"},
           {"2n+é", "Illegal character é encountered"},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parsed(c.text), c.expected);
  }
  // A plain number is an offset with step 0, the same result as the text "3". One above INT32_MAX
  // becomes offset 0, which fits no position, while text that large is clamped.
  EXPECT_EQ(parsed(NthChildSimple{uint64_t{3}}), "0,3");
  EXPECT_EQ(parsed(NthChildSimple{uint64_t{2147483648}}), "0,0");
  // Callers can tell the two failures apart by code, without comparing message text.
  auto bad = parse_nth_position(NthChildSimple{std::string("x")});
  EXPECT_EQ(bad.error().code(), static_cast<int>(NthChildSyntaxErrorKind::kIllegalCharacter));
  auto invalid = parse_nth_position(NthChildSimple{std::string("")});
  EXPECT_EQ(invalid.error().code(), static_cast<int>(NthChildSyntaxErrorKind::kInvalidSyntax));
}

TEST(NthChildRule, PositionsThatFit) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // A position p fits when p = step * n + offset for some n of 0 or more. "-n+3" gives 3, 2, 1 for
  // n = 0, 1, 2 and then drops below 1; "3n-1" starts at -1, which is no position, and goes on
  // with 2, 5, 8. "-5", "0" and "-n" never reach 1.
  for (const Case& c : std::vector<Case>{
           {"2n+1", "1 3 5 7"},
           {"2n", "2 4 6 8"},
           {"n", "1 2 3 4 5 6 7 8"},
           {"-n+3", "1 2 3"},
           {"3", "3"},
           {"+5", "5"},
           {"-5", ""},
           {"0", ""},
           {"-n", ""},
           {"3n-1", "2 5 8"},
           {"-2n+7", "1 3 5 7"},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(fitting(c.text), c.expected);
  }
  // Extremes stay exact.
  EXPECT_TRUE(nth_position_matches({INT32_MIN, INT32_MAX}, uint64_t{INT32_MAX} - 1));
  // Index 0 is position 1, and 1 - INT32_MIN is 2147483649, which does not fit in int32_t, so the
  // difference has to be taken in a wider type to get these answers.
  EXPECT_FALSE(nth_position_matches({INT32_MIN, INT32_MIN}, 0));
  EXPECT_FALSE(nth_position_matches({INT32_MAX, INT32_MIN}, 0));
}

TEST(NthChildRule, Matching) {
  struct Case {
    std::string name;
    std::string rule;
    std::string source;
    std::string expected;
  };
  // In `f(a, b)` the arguments' named children are a and b, so position 2 is b from the front and
  // a from the back. The `inside` part keeps out `(a, b)`, itself the second named child of the
  // call. With ofRule, siblings are filtered before they are counted: in `f(1, x, 2, y)` the
  // identifiers are x and y, so y has position 2 though it is the fourth named child.
  for (const Case& c : std::vector<Case>{
           {"named children only", R"j({"nthChild": 2, "inside": {"kind": "arguments"}})j", "f(a, b)", "identifier`b`"},
           {"reverse", R"j({"nthChild": {"position": 2, "reverse": true}, "inside": {"kind": "arguments"}})j",
            "f(a, b)", "identifier`a`"},
           {"punctuation never counts", R"j({"nthChild": "n", "regex": "^[(),]$"})j", "f(a, b)", ""},
           {"ofRule counts only matching siblings",
            R"j({"nthChild": {"position": 2, "ofRule": {"kind": "identifier"}}, "inside": {"kind": "arguments"}})j",
            "f(1, x, 2, y)", "identifier`y`"},
           {"ofRule position 1",
            R"j({"nthChild": {"position": 1, "ofRule": {"kind": "identifier"}}, "inside": {"kind": "arguments"}})j",
            "f(1, x, 2, y)", "identifier`x`"},
           {"a node that fails ofRule is no candidate",
            R"j({"nthChild": {"position": "n", "ofRule": {"kind": "identifier"}}, "kind": "number"})j", "f(1, x)", ""},
           {"ofRule with reverse",
            R"j({"nthChild": {"position": 1, "ofRule": {"kind": "number"}, "reverse": true}, "kind": "number"})j",
            "f(1, x, 2, y)", "number`2`"},
           {"never the root", R"j({"nthChild": 1, "kind": "program"})j", "a", ""},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(matches(c.rule, c.source), c.expected);
  }
}

// In `f(x, y, x)` the first x binds A, y then fails the pattern and is not counted, and the last x
// is number 2. The binding shows up in the match's own captures, next to the node found by
// `inside`.
TEST(NthChildRule, OfRuleBindingsStayInTheView) {
  // ofRule binds $A at the first identifier; later siblings must repeat it.
  EXPECT_EQ(
      matches(
          R"j({"nthChild": {"position": 2, "ofRule": {"pattern": "$A"}}, "kind": "identifier", "inside": {"kind": "arguments"}})j",
          "f(x, y, x)", true),
      "identifier`x`{A=x,secondary=[(x, y, x)]}");
}

// Every node of `doc` at positions around its place among its parent's named
// children, from the front and from the back, against the oracle: only its
// own place matches, and only a named node has one. The first few
// disagreements, one per line.
std::string check_positions(const SyntaxDocument& doc) {
  const testing::TreeOracle oracle(doc);
  std::string report;
  size_t failures = 0;
  for (const SyntaxNode& n : oracle.preorder()) {
    std::vector<SyntaxNode> named;
    for (const SyntaxNode& s : oracle.siblings(n.raw())) {
      if (s.is_named()) named.push_back(s);
    }
    // Stays empty when n is not in the named list, as for punctuation; then no position may match
    // in either direction.
    std::optional<int32_t> place;  // 1-based
    for (size_t i = 0; i < named.size(); ++i) {
      if (named[i] == n) place = static_cast<int32_t>(i + 1);
    }
    const int32_t count = static_cast<int32_t>(named.size());
    for (bool reverse : {false, true}) {
      // Counting from the back turns place p into count + 1 - p: with three named children, place
      // 1 becomes 3.
      const std::optional<int32_t> own = place ? std::optional<int32_t>(reverse ? count + 1 - *place : *place) : place;
      // Goes one past the count, so a position that no sibling holds is tried as well, and
      // position 1 is tried even when there are no named siblings.
      for (int32_t position = 1; position <= count + 1; ++position) {
        // Step 0 makes the formula a single fixed position, and the null pointer stands for a rule
        // without ofRule.
        NthChildRule rule(NthChildPosition{0, position}, nullptr, reverse);
        CaptureEnv env;
        CaptureView view = CaptureView::direct(env);
        const bool got = match_nth_child(rule, n, view).has_value();
        const bool want = own == position;
        // The counter is only reached on a disagreement, because || stops at agreement. From the
        // sixth on, disagreements are counted but not printed.
        if (got == want || ++failures > 5) continue;
        report += oracle.dump(std::vector<SyntaxNode>{n}) + " `" + n.text() + "` position " + std::to_string(position) +
                  (reverse ? " reverse" : "") + ": got " + (got ? "match" : "none") + "\n";
      }
    }
  }
  if (failures > 5) report += "... " + std::to_string(failures - 5) + " more\n";
  return report;
}

TEST(NthChildRule, PositionsAgreeWithATopDownWalkOnBrokenSources) {
  // `px` is the second named child of the error node it sits in, behind
  // hidden error wrappers that once hid it from the descent.
  auto fixed = testing::parse("c(1px", testing::css());
  ASSERT_TRUE(fixed);
  EXPECT_EQ(check_positions(*fixed), "");
  testing::expect_consistent_on_broken_sources(3, 40, [](const SyntaxDocument& doc) { return check_positions(doc); });
}

TEST(RangeRule, ExactSpan) {
  struct Case {
    std::string name;
    std::string rule;
    std::string source;
    std::string expected;
  };
  // Lines and columns start at 0 and the end is exclusive: [1, 2] to [1, 4] is `bc` on the second
  // line. The emoji takes two UTF-16 code units, so with its quotes the string ends at column 4.
  // That row also asks for the kind, since the enclosing statement and program have the same span.
  for (const Case& c : std::vector<Case>{
           {"first three code units",
            R"j({"range": {"start": {"line": 0, "column": 0}, "end": {"line": 0, "column": 3}}})j", "abc.d; ab",
            "identifier`abc`"},
           {"a later line", R"j({"range": [[1, 2], [1, 4]]})j", "a;\n  bc;", "identifier`bc`"},
           {"astral characters count two columns", R"j({"range": [[0, 0], [0, 4]], "kind": "string"})j", "'\U0001F600'",
            "string`'\U0001F600'`"},
           {"an empty range at the end", R"j({"range": [[0, 5], [0, 5]]})j", "f(a);", ""},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(matches(c.rule, c.source), c.expected);
  }
}

}  // namespace
}  // namespace brindle
