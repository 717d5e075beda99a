/*
 * Checks which nodes `inside`, `has`, `precedes` and `follows` try, in what order, and how
 * `stopBy` and `field` narrow the search. Tables of JSON rules fix the behavior on short sources.
 * Two further checks work out the expected answer on their own: one walks a long list of
 * statements by index, the other takes ancestors, siblings and children from a tree oracle on
 * sources with syntax errors. The latter calls the relation functions directly and compares the
 * related node they return, so finding the wrong candidate fails as much as finding none.
 */
#include "config/rule/relational_rule.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config/rule/range_rule.h"
#include "config/rule/rule_test_util.h"
#include "core/broken_source_check.h"
#include "core/tree_oracle.h"
#include "language/builtin_language.h"

namespace brindle {
namespace {

using ruletest::matches;

// A row of the tables below. The rule is JSON text; several matched nodes are joined by "; ", and
// an empty string means that nothing matches.
struct Case {
  std::string name;
  std::string rule;
  std::string source;
  std::string expected;  // the matched nodes in pre-order
};

void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // All rows share one EXPECT line, so the name is what identifies a failing row.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(matches(c.rule, c.source), c.expected);
  }
}

// Above `a` in `f(a + b)` come the binary expression, then the arguments. The default, neighbor,
// tries only the first of them, so it does not find the arguments. A stop rule for the binary
// expression ends the climb one step too early, while one for the arguments still finds them,
// because a candidate is tried before it stops the search.
TEST(RelationalRule, Inside) {
  // A field is tested on the ancestor's child that leads down to the node, not on the node itself:
  // `h` counts in `h.i(y)` because `h.i` is the call's function. In `f(1)(2)` the outer call holds
  // `1` below its function, but the climb has already stopped at the arguments. The stop rule
  // applies there even though the arguments fail the field.
  run({
      {"neighbor: the parent only", R"j({"regex": "^a$", "inside": {"kind": "arguments"}})j", "f(a + b)", ""},
      {"end: any ancestor", R"j({"regex": "^a$", "inside": {"kind": "arguments", "stopBy": "end"}})j", "f(a + b)",
       "identifier`a`"},
      {"a stop rule ends after the candidate it matches",
       R"j({"regex": "^a$", "inside": {"kind": "arguments", "stopBy": {"kind": "binary_expression"}}})j", "f(a + b)",
       ""},
      {"the stopping candidate is itself tried",
       R"j({"regex": "^a$", "inside": {"kind": "arguments", "stopBy": {"kind": "arguments"}}})j", "f(a + b)",
       "identifier`a`"},
      {"field and neighbor", R"j({"kind": "identifier", "inside": {"kind": "binary_expression", "field": "right"}})j",
       "a + b", "identifier`b`"},
      {"field and end: ancestors that fail the field are passed over",
       R"j({"kind": "identifier", "inside": {"kind": "call_expression", "field": "function", "stopBy": "end"}})j",
       "f(g(x)); h.i(y)", "identifier`f`; identifier`g`; identifier`h`"},
      {"field with a stop rule tested at every ancestor reached",
       R"j({"kind": "number", "inside": {"kind": "call_expression", "field": "function", "stopBy": {"kind": "arguments"}}})j",
       "f(1)(2)", ""},
      {"never at the root", R"j({"kind": "program", "inside": {"regex": "", "stopBy": "end"}})j", "a", ""},
  });
}

// Neighbor looks at direct children only, and end walks all descendants in pre-order. A node that
// matches the stop rule is tried, but its subtree is not entered: in `f(g(x))` the search for `x`
// ends at the outer arguments, while `f`, which comes before them, is found.
TEST(RelationalRule, Has) {
  // With a field the search begins at the field child. Neighbor tries that child alone, so the `x`
  // within `(x)` is not reached. A stop rule allows its children as well but nothing deeper, which
  // finds the number in `f(1)` but not in `g([2])`. If the stop rule matches the field child
  // itself, its children are left out too.
  run({
      {"neighbor: children, named and anonymous", R"j({"kind": "call_expression", "has": {"kind": "identifier"}})j",
       "f(x)", "call_expression`f(x)`"},
      {"neighbor does not look below children", R"j({"kind": "expression_statement", "has": {"kind": "identifier"}})j",
       "f(x)", ""},
      {"end: pre-order, so the first identifier is f",
       R"j({"kind": "expression_statement", "has": {"kind": "identifier", "stopBy": "end"}})j", "f(x)",
       "expression_statement`f(x)`"},
      {"a stop rule is tried but not entered",
       R"j({"kind": "call_expression", "has": {"regex": "^x$", "kind": "identifier", "stopBy": {"kind": "arguments"}}})j",
       "f(g(x))", ""},
      {"stop rule: nodes before the stop are found",
       R"j({"kind": "call_expression", "has": {"regex": "^f$", "stopBy": {"kind": "arguments"}}})j", "f(g(x))",
       "call_expression`f(g(x))`"},
      {"stop rule: the stopping node itself is tried",
       R"j({"kind": "call_expression", "has": {"kind": "arguments", "stopBy": {"kind": "arguments"}}})j", "f(x)",
       "call_expression`f(x)`"},
      {"anonymous children count", R"j({"kind": "arguments", "has": {"regex": "^,$"}})j", "f(a, b)",
       "arguments`(a, b)`"},
      {"field and end tries the field child itself first",
       R"j({"kind": "call_expression", "has": {"kind": "arguments", "field": "arguments", "stopBy": "end"}})j", "f(x)",
       "call_expression`f(x)`"},
      {"field and neighbor: the field child only",
       R"j({"kind": "call_expression", "has": {"kind": "identifier", "field": "arguments"}})j", "f(x)", ""},
      {"field and a stop rule: the field child and its children, no deeper",
       R"j({"kind": "call_expression", "has": {"kind": "number", "field": "arguments", "stopBy": {"kind": "string"}}})j",
       "f(1); g([2])", "call_expression`f(1)`"},
      {"field and a stop rule matching the field child",
       R"j({"kind": "call_expression", "has": {"kind": "number", "field": "arguments", "stopBy": {"kind": "arguments"}}})j",
       "f(1)", ""},
      {"no field child", R"j({"kind": "identifier", "has": {"regex": "", "field": "arguments", "stopBy": "end"}})j",
       "f", ""},
  });
}

// Punctuation counts as a sibling, so in `f(1, x)` the node just before `x` is the comma and
// neighbor does not find the number.
TEST(RelationalRule, PrecedesAndFollows) {
  // A stop rule ends the search at the nearest match in the direction of travel. In `f(1, 'a', x,
  // 2, y)` the way forward from 1 meets 'a' before `x`, while 2 reaches `y`. Going backward in the
  // longer list, `x` meets 'a' and `y` meets 'c' before either gets to a number.
  run({
      {"precedes neighbor: the next sibling, anonymous included",
       R"j({"kind": "identifier", "inside": {"kind": "arguments"}, "precedes": {"regex": "^,$"}})j", "f(a, b)",
       "identifier`a`"},
      {"precedes end", R"j({"kind": "number", "precedes": {"kind": "identifier", "stopBy": "end"}})j", "f(1, 2, x)",
       "number`1`; number`2`"},
      {"precedes with a stop rule",
       R"j({"kind": "number", "precedes": {"kind": "identifier", "stopBy": {"kind": "string"}}})j",
       "f(1, 'a', x, 2, y)", "number`2`"},
      {"follows neighbor skips nothing", R"j({"kind": "identifier", "follows": {"kind": "number"}})j", "f(1, x)", ""},
      {"follows end, nearest first", R"j({"kind": "identifier", "follows": {"kind": "number", "stopBy": "end"}})j",
       "f(1, x, y)", "identifier`x`; identifier`y`"},
      {"follows with a stop rule",
       R"j({"kind": "identifier", "follows": {"kind": "number", "stopBy": {"kind": "string"}}})j",
       "f(1, 'a', x, 2, 'b', 'c', y)", ""},
      {"follows with a stop rule that is itself the related node",
       R"j({"kind": "identifier", "follows": {"kind": "string", "stopBy": {"kind": "string"}}})j", "f(1, 'a', x)",
       "identifier`x`"},
      {"last child precedes nothing", R"j({"regex": "^\\)$", "precedes": {"regex": "", "stopBy": "end"}})j", "f(a)",
       ""},
      {"first child follows nothing", R"j({"regex": "^\\($", "follows": {"regex": "", "stopBy": "end"}})j", "f(a)", ""},
      {"the root has no siblings",
       R"j({"kind": "program", "any": [{"precedes": {"regex": "", "stopBy": "end"}}, {"follows": {"regex": "", "stopBy": "end"}}]})j",
       "a", ""},
  });
}

TEST(RelationalRule, FollowsAgreesWithANaiveWalkInLongLists) {
  // Statements of varied widths, so the backward windows land at many
  // different places; a string statement every few.
  std::string source;
  for (int i = 0; i < 3000; ++i) {
    // The strings hold 0 to 4 letters and the numbers have up to three digits, for example 37 for
    // i = 1, which varies the widths.
    if (i % 7 == 3 || i % 11 == 0) {
      source.append("'").append(static_cast<size_t>(i % 5), 's').append("';");
    } else {
      source += std::to_string(i * 37 % 1000) + (i % 3 == 0 ? ";\n" : "; ");
    }
  }
  auto doc = testing::parse(source);
  ASSERT_TRUE(doc);
  // The kind is tested first, so child(0) is dereferenced only for expression statements.
  auto is_string_statement = [](const SyntaxNode& n) {
    return n.kind() == "expression_statement" && n.child(0)->kind() == "string";
  };
  // These are JSON fragments, quotes included, because they are pasted into the rule as they
  // stand; the comparisons in the loop need the quotes as well.
  for (const char* stop : {"\"neighbor\"", "\"end\"", "{\"regex\": \"^1\"}"}) {
    SCOPED_TRACE(stop);
    // The reference walks the program's children (all statements) by
    // index, nearest first.
    const std::vector<SyntaxNode> statements = doc->root().children();
    std::string expected;
    for (size_t i = 0; i < statements.size(); ++i) {
      bool found = false;
      // Runs from i - 1 down to 0. The test comes before the decrement, so i = 0 does no round and
      // the unsigned index is not used after wrapping.
      for (size_t j = i; j-- > 0;) {
        const SyntaxNode& before = statements[j];
        // Has to come before the stop tests below: a sibling that matches the stop rule is still
        // tried itself.
        if (is_string_statement(before)) {
          found = true;
          break;
        }
        if (std::string_view(stop) == "\"neighbor\"") break;
        // Repeats the regex `^1` as a plain prefix test, so the reference does not depend on the
        // rule engine.
        if (std::string_view(stop) != "\"end\"" && before.text().rfind('1', 0) == 0) break;
      }
      if (found) expected.append(expected.empty() ? "" : "; ").append(ruletest::node_dump(statements[i]));
    }
    std::string rule = R"j({"kind": "expression_statement", "follows": {"has": {"kind": "string"}, "stopBy": )j" +
                       std::string(stop) + "}}";
    EXPECT_EQ(matches(rule, source), expected);
  }
}

// A rule that matches exactly the nodes with `node`'s span.
CompiledRule span_of(SyntaxNode node) {
  // Nodes can share a span, such as a statement without a semicolon and its expression, so this
  // rule may match more than one candidate, and the order in which they are tried decides which is
  // returned.
  const Position start = node.start_position();
  const Position end = node.end_position();
  return CompiledRule::range(RangeRule{start.row, start.column, end.row, end.column});
}

// Gives the answer expected for span_of(like): the first candidate in the given order, or nothing.
// It returns the node rather than its span, since the caller has to tell apart nodes of equal
// extent.
std::optional<SyntaxNode> first_with_span_of(const std::vector<SyntaxNode>& candidates, SyntaxNode like) {
  for (const SyntaxNode& c : candidates) {
    if (c.start_index() == like.start_index() && c.end_index() == like.end_index() &&
        c.start_position() == like.start_position()) {
      return c;
    }
  }
  return std::nullopt;
}

// For every node of `doc` and every relation: a rule that matches one
// candidate's span finds the first candidate (in the relation's order) with
// that span, and the node's own span finds no candidate but one with an
// equal span. The candidates are the oracle's ancestors and siblings (and
// children for has). The first few disagreements, one per line.
std::string check_relations(const SyntaxDocument& doc) {
  const testing::TreeOracle oracle(doc);
  std::string report;
  size_t failures = 0;
  using Match = std::optional<SyntaxNode> (*)(const RelationalRule&, SyntaxNode, CaptureView&);
  for (const SyntaxNode& n : oracle.preorder()) {
    // The lists have to be in the order in which the relation tries its candidates, nearest first,
    // because the code below takes the first entry as the neighbor and the first equal span as the
    // expected node.
    const struct {
      const char* name;
      Match match;
      std::vector<SyntaxNode> candidates;
      bool end;  // also with stopBy end (has: that reaches the descendants)
    } relations[] = {
        {"inside", match_inside, oracle.ancestors(n.raw()), true},
        {"precedes", match_precedes, oracle.following(n.raw()), true},
        {"follows", match_follows, oracle.preceding(n.raw()), true},
        {"has", match_has, oracle.children(n.raw()), false},
    };
    for (const auto& relation : relations) {
      std::vector<SyntaxNode> probes = relation.candidates;
      // Shows that a relation does not offer n as its own relative. A result is right here only if
      // a real candidate has the same extent, as a parent with a single child does.
      probes.push_back(n);
      for (const SyntaxNode& probe : probes) {
        for (bool end : {false, true}) {
          if (end && !relation.end) continue;
          RelationalRule rule{span_of(probe), end ? StopBy::end() : StopBy::neighbor(), std::nullopt};
          // New for each probe, so nothing captured by one match can affect the next.
          CaptureEnv env;
          CaptureView view = CaptureView::direct(env);
          const std::optional<SyntaxNode> got = relation.match(rule, n, view);
          // A copy, because it may be cut to one entry below while the full list is needed again
          // for the next probe.
          std::vector<SyntaxNode> reach = relation.candidates;
          // neighbor: the nearest candidate only, except for has (children).
          if (!end && relation.match != match_has && reach.size() > 1) reach.resize(1);
          const std::optional<SyntaxNode> want = first_with_span_of(reach, probe);
          // Two empty results agree as well. Only disagreements raise the counter, and those after
          // the fifth are counted without being printed.
          if (got == want || ++failures > 5) continue;
          report += oracle.dump(std::vector<SyntaxNode>{n}) + " `" + n.text() + "` " + relation.name +
                    (end ? " end" : " neighbor") + " probe " + oracle.dump(probe) + ": got {" + oracle.dump(got) +
                    "} want {" + oracle.dump(want) + "}\n";
        }
      }
    }
  }
  if (failures > 5) report += "... " + std::to_string(failures - 5) + " more\n";
  return report;
}

TEST(RelationalRule, CandidatesAgreeWithATopDownWalkOnBrokenSources) {
  // The faults these found: nodes under nested error nodes had no
  // ancestors or siblings (CSS `c(1px`), and a missing "}" after nested
  // blocks took the inner block's missing "}" as its previous sibling.
  const struct {
    BuiltinLanguage lang;
    const char* text;
  } fixed[] = {{BuiltinLanguage::Css, "c(1px"}, {BuiltinLanguage::JavaScript, "try{{{{{}}});{}"}};
  // These two texts are checked on their own, so they stay covered whatever sources the run below
  // goes through.
  for (const auto& f : fixed) {
    SCOPED_TRACE(f.text);
    auto doc = testing::parse(f.text, LanguageId::builtin(f.lang));
    ASSERT_TRUE(doc);
    EXPECT_EQ(check_relations(*doc), "");
  }
  testing::expect_consistent_on_broken_sources(77, 40, [](const SyntaxDocument& doc) { return check_relations(doc); });
}

}  // namespace
}  // namespace brindle
