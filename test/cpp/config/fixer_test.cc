/*
 * Checks how fix settings become fixers and how far a fixer's range reaches beyond the matched
 * node. build_fixers is tested directly for its errors and accepted forms, then through
 * build_configured_rule, which also checks the names used in the template. The range tests build a
 * single fixer and apply fixer_range to a chosen node. Many error cases hold two faults on
 * purpose: the chain they expect fixes the order in which the parts are compiled.
 */
#include "config/fixer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/rule_config.h"
#include "core/test_docs.h"
#include "support/json_text.h"

namespace brindle {
namespace {

using test::json;
using testing::find_node;
using testing::js;
using testing::parse;

// The expected chains below spell this separator out, so the two have to change together.
constexpr char kSep[] = "\n |->";

// Null text means no expansion at all, which differs from the text {}: that is a relation whose
// rule is empty and is refused when built. Of the two dereferences, the first unwraps the read
// result and the second the relation held in it.
std::optional<Relation> relation(const char* text) {
  if (text == nullptr) return std::nullopt;
  auto read = Relation::from_json_value(json(text));
  EXPECT_TRUE(read.ok()) << read.error().message();
  return std::move(**read);
}

// A FixerConfig: template, title (nullptr for none), leading and trailing
// expansions as relation objects (nullptr for none).
FixerConfig fixer_config(const char* tpl, const char* title, const char* leading = nullptr,
                         const char* trailing = nullptr) {
  FixerConfig c;
  c.template_text = tpl;
  // The title stays unset rather than becoming an empty text, because the list cases depend on a
  // title that is missing.
  if (title != nullptr) c.title = title;
  c.leading_expansion = relation(leading);
  c.trailing_expansion = relation(trailing);
  return c;
}

// A list is a different form from a lone config, even with one element: elements of a list need
// titles, a lone config does not.
FixerSpec list_of(std::vector<FixerConfig> configs) { return FixerSpec{std::move(configs)}; }

// Chains read from the outermost message to the innermost cause. An expected chain that ends in
// the separator stops just before the regex engine's text.
TEST(BuildFixers, FailuresWithTheirChains) {
  struct Case {
    const char* name;
    FixerSpec spec;
    FixerDefErrorKind kind;
    const char* chain;
  };
  std::vector<Case> cases;
  {
    std::vector<FixerConfig> l;
    l.push_back(fixer_config("a", "first"));
    l.push_back(fixer_config("b", nullptr));
    cases.push_back({"second list element without a title", list_of(std::move(l)), FixerDefErrorKind::kMissingTitle,
                     "Fixer in list must have title."});
  }
  {
    // The first element has a bad regex and the second lacks a title. Getting the regex error
    // shows that elements are built in list order and that titles are not checked for the whole
    // list beforehand.
    std::vector<FixerConfig> l;
    l.push_back(fixer_config("a", "first", R"j({"regex": "("})j"));
    l.push_back(fixer_config("b", nullptr));
    cases.push_back({"the first failure ends the list", list_of(std::move(l)), FixerDefErrorKind::kWrongExpansion,
                     "Fixer expansion contains invalid rule.\n |->Rule contains invalid regex matcher.\n |->"});
  }
  cases.push_back({"leading expansion without a positive matcher", FixerSpec{fixer_config("x", nullptr, "{}")},
                   FixerDefErrorKind::kWrongExpansion,
                   "Fixer expansion contains invalid rule.\n |->Rule must have one positive matcher."});
  // Both the regex and the empty stop rule are invalid. The error about a positive matcher can
  // only come from the stop rule, so that one is compiled first.
  cases.push_back({"stop rule compiled before the expansion's own rule",
                   FixerSpec{fixer_config("x", nullptr, nullptr, R"j({"regex": "(", "stopBy": {}})j")},
                   FixerDefErrorKind::kWrongExpansion,
                   "Fixer expansion contains invalid rule.\n |->Rule must have one positive matcher."});
  // Here the leading regex is malformed and the trailing rule is empty; the regex message proves
  // that the leading side is built first.
  cases.push_back({"leading expansion built before the trailing one",
                   FixerSpec{fixer_config("x", nullptr, R"j({"regex": "("})j", "{}")},
                   FixerDefErrorKind::kWrongExpansion,
                   "Fixer expansion contains invalid rule.\n |->Rule contains invalid regex matcher.\n |->"});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The spec is moved out of the case, so a case can be built once only; this is why the loop
    // takes cases by non-const reference.
    auto built = build_fixers(std::move(c.spec), DeserializeEnv::with_new_tables(js()), {});
    ASSERT_FALSE(built.ok());
    EXPECT_EQ(built.error().code(), static_cast<int>(c.kind));
    // The regex engine's own text ends the chain; compare up to it.
    std::string chain = built.error().join(kSep);
    EXPECT_EQ(chain.substr(0, std::string_view(c.chain).size()), c.chain);
  }
  // None of the specs above leads to this error, so its text and code are checked on the error
  // object itself.
  EXPECT_EQ(invalid_rewriter_error().message(), "Rewriter must have exactly one fixer.");
  EXPECT_EQ(invalid_rewriter_error().code(), static_cast<int>(FixerDefErrorKind::kInvalidRewriter));
}

TEST(BuildFixers, AcceptedForms) {
  DeserializeEnv env = DeserializeEnv::with_new_tables(js());
  // The names of the transformations known to the fixer. A template hole with one of these names
  // becomes a transformed hole, and other names become captures.
  const std::vector<std::string> names = {"T"};

  auto none = build_fixers(FixerSpec{}, env, names);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());

  // A plain string is a template with neither title nor expansions. Its dump alternates literal
  // pieces and holes: A is a capture, while T is found in names.
  auto text = build_fixers(FixerSpec{std::string("f($A, $T)")}, env, names);
  ASSERT_TRUE(text.ok());
  ASSERT_EQ(text->size(), 1u);
  EXPECT_EQ(to_string((*text)[0].template_), R"x("f(" Single(A@0) ", " Transformed(T@0) ")")x");
  EXPECT_FALSE((*text)[0].title || (*text)[0].leading_expansion || (*text)[0].trailing_expansion);

  // One fixer needs no title; an expansion's field is ignored, where the
  // precedes and follows rules refuse one.
  auto one = build_fixers(FixerSpec{fixer_config("$T", nullptr, R"j({"kind": "identifier", "field": "nope"})j",
                                                 R"j({"kind": "number", "stopBy": "end"})j")},
                          env, {});
  ASSERT_TRUE(one.ok()) << one.error().join(kSep);
  const Fixer& f = one->at(0);
  EXPECT_EQ(to_string(f.template_), R"x("" Single(T@0) "")x");  // no transform map: no transformed hole
  ASSERT_TRUE(f.leading_expansion && f.trailing_expansion);
  // The leading expansion gives no stopBy, and neighbor is the default; the trailing one asks for
  // end.
  EXPECT_EQ(f.leading_expansion->stop_by.kind, StopBy::Kind::kNeighbor);
  EXPECT_EQ(f.trailing_expansion->stop_by.kind, StopBy::Kind::kEnd);

  std::vector<FixerConfig> l;
  l.push_back(fixer_config("a", "first"));
  l.push_back(fixer_config("b", "second"));
  auto list = build_fixers(list_of(std::move(l)), env, {});
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ(*(*list)[0].title, "first");
  EXPECT_EQ(*(*list)[1].title, "second");
}

// The configuration compiler's fix phase and its meta-variable check.
TEST(BuildConfiguredRule, FixPhase) {
  // The cases pin down three steps in order: the fixers are built, then references to utils are
  // resolved, then the template's holes are checked against the names that the rule, constraints,
  // utils and transformations define. A fault in an earlier step hides those in later ones.
  struct Case {
    const char* name;
    const char* config;  // rule, constraints, transform, utils
    FixerSpec fix;
    const char* chain;  // "" for a build that succeeds
  };
  std::vector<Case> cases;
  {
    std::vector<FixerConfig> l;
    l.push_back(fixer_config("$A", "ok"));
    l.push_back(fixer_config("$A", nullptr));
    cases.push_back({"list element without a title", R"j({"rule": {"pattern": "$A"}})j", list_of(std::move(l)),
                     "`fix` pattern is invalid.\n |->Fixer in list must have title."});
  }
  cases.push_back({"expansion without a positive matcher", R"j({"rule": {"pattern": "$A"}})j",
                   FixerSpec{fixer_config("$A", nullptr, nullptr, R"j({"stopBy": "end"})j")},
                   "`fix` pattern is invalid.\n |->Fixer expansion contains invalid rule.\n |->"
                   "Rule must have one positive matcher."});
  {
    // The untitled list element and the undefined util are both faults; the fix is reported
    // because fixers are built before references are resolved.
    std::vector<FixerConfig> l;
    l.push_back(fixer_config("$A", nullptr));
    cases.push_back({"a fix fault comes before an undefined util", R"j({"rule": {"matches": "nope"}})j",
                     list_of(std::move(l)), "`fix` pattern is invalid.\n |->Fixer in list must have title."});
  }
  // A is bound, but REST and B are not. The one that comes first in the template is named in the
  // error.
  cases.push_back({"a hole that nothing binds", R"j({"rule": {"pattern": "$A"}})j",
                   FixerSpec{std::string("$A + $$$REST + $B")}, "Undefined meta var `REST` used in `fix`."});
  cases.push_back({"an undefined util comes before an undefined hole", R"j({"rule": {"matches": "nope"}})j",
                   FixerSpec{std::string("$B")},
                   "`rule` is not configured correctly.\n |->Rule contains invalid matches reference.\n |->"
                   "Rule `nope` is not defined."});
  cases.push_back({"a hole naming a transformation",
                   R"j({"rule": {"pattern": "$A"}, "transform": {"T": "substring($A,)"}})j",
                   FixerSpec{std::string("$T($A)")}, ""});
  // C comes from the constraint on A and U from a relation inside the util. The hole $$$A is
  // accepted although A is captured as a single node, so the check goes by name and not by the
  // form of the hole.
  cases.push_back({"a hole bound by a constraint or a util",
                   R"j({"rule": {"all": [{"pattern": "$A"}, {"matches": "u"}]}, "constraints": {"A": {"pattern": "$C"}},
                        "utils": {"u": {"has": {"pattern": "$U"}}}})j",
                   FixerSpec{std::string("$C $U $$$A")}, ""});
  // NOWHERE stands in the expansion's pattern; the check covers the holes of the template and
  // leaves expansions out.
  cases.push_back({"meta-variables in expansions need no binding", R"j({"rule": {"pattern": "$A"}})j",
                   FixerSpec{fixer_config("$A", nullptr, R"j({"pattern": "$NOWHERE"})j")}, ""});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    JsonValue v = json(c.config);
    auto read = read_rule_config(*v.find("rule"), v.find("constraints"), v.find("transform"), v.find("utils"));
    ASSERT_TRUE(read.ok()) << read.error().message();
    RuleConfig config = std::move(read).value();
    // The reader is given four sections, none of them the fix, so the fix is put into the config
    // by hand before the build.
    config.fix = std::move(c.fix);
    auto built = build_configured_rule(std::move(config), DeserializeEnv::with_new_tables(js()));
    EXPECT_EQ(built.ok() ? std::string() : built.error().join(kSep), c.chain);
    if (built.ok()) {
      EXPECT_EQ(built->fixers().size(), 1u);
    }
  }
}

TEST(FixerRange, ExpandsOverMatchingSiblings) {
  // The parentheses around b2 set the start of the statement (offset 4) apart from the start of
  // the identifier (offset 5), so a test can tell which of the two an expansion took.
  auto doc = parse("a1; (b2); c3; d4; e5; f(x, y, z);");
  SyntaxNode c3 = find_node(*doc, "expression_statement", "c3;");
  SyntaxNode y = find_node(*doc, "identifier", "y");
  // Gives the offset of the first occurrence. Ranges exclude their end, so expected ends are found
  // by the text that follows: c3; covers 10 to 13, and " d4" starts at 13.
  auto pos = [&](std::string_view text) { return doc->root().text().find(text); };

  struct Case {
    const char* name;
    SyntaxNode node;
    const char* leading;
    const char* trailing;
    size_t start;
    size_t end;
  };
  // By default just the adjacent sibling is tried: regex a fails on (b2); and the start stays at
  // c3. With end, the search goes outwards and takes the first match, so [ab] stops at (b2); and
  // never reaches a1;. A sibling matching the stop rule is itself still tried, but nothing beyond
  // it. Commas are siblings too: next to y, regex x fails on the comma by default, while end
  // passes over it to x.
  const std::vector<Case> cases = {
      {"no expansion", c3, nullptr, nullptr, pos("c3"), pos(" d4")},
      {"adjacent sibling", c3, R"j({"kind": "expression_statement"})j", R"j({"regex": "d"})j", pos("(b2)"), pos(" e5")},
      {"neighbor looks at the adjacent sibling only", c3, R"j({"regex": "a"})j", R"j({"regex": "e"})j", pos("c3"),
       pos(" d4")},
      {"end searches all, nearest first", c3, R"j({"regex": "[ab]", "stopBy": "end"})j",
       R"j({"regex": "[de]", "stopBy": "end"})j", pos("(b2)"), pos(" e5")},
      {"the sibling itself, not a related node", c3, R"j({"has": {"kind": "identifier", "stopBy": "end"}})j", nullptr,
       pos("(b2)"), pos(" d4")},
      {"a stop rule's sibling is still tried", c3, R"j({"regex": "b", "stopBy": {"regex": "b"}})j", nullptr,
       pos("(b2)"), pos(" d4")},
      {"nothing after the stop rule's sibling", c3, R"j({"regex": "a", "stopBy": {"regex": "b"}})j", nullptr, pos("c3"),
       pos(" d4")},
      {"anonymous siblings count", y, R"j({"regex": "x"})j", R"j({"regex": ","})j", pos("y"), pos(" z")},
      {"anonymous siblings are passed over with end", y, R"j({"regex": "x", "stopBy": "end"})j", nullptr, pos("x,"),
       pos(", z")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The template is empty because the range depends on the expansions and the node alone.
    auto built =
        build_fixer(fixer_config("", nullptr, c.leading, c.trailing), DeserializeEnv::with_new_tables(js()), {});
    ASSERT_TRUE(built.ok()) << built.error().join(kSep);
    FixerRange range = fixer_range(*built, c.node, CaptureEnv());
    EXPECT_EQ(range.start, c.start);
    EXPECT_EQ(range.end, c.end);
  }
}

TEST(FixerRange, ExpansionRulesSeeTheMatchBindings) {
  auto doc = parse("a; b; c;");
  SyntaxNode c = find_node(*doc, "expression_statement", "c;");
  SyntaxNode a = find_node(*doc, "identifier", "a");
  CaptureEnv env;
  // With X already bound to a, the pattern fails on b; and the search goes on to a; at offset 0.
  // Were X unbound, the nearer b; at offset 3 would match.
  env.set_single("X", a);
  auto built = build_fixer(fixer_config("", nullptr, R"j({"pattern": "$X;", "stopBy": "end"})j"),
                           DeserializeEnv::with_new_tables(js()), {});
  ASSERT_TRUE(built.ok()) << built.error().join(kSep);
  EXPECT_EQ(fixer_range(*built, c, env).start, 0u);  // `a;`, not the nearer `b;`
  EXPECT_EQ(env.singles().size(), 1u);               // and bound nothing
}

}  // namespace
}  // namespace brindle
