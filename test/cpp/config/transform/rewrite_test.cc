#include "config/transform/rewrite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/configured_rule.h"
#include "config/fixer.h"
#include "config/rule_config.h"
#include "core/test_docs.h"
#include "support/json_text.h"

namespace brindle::config::transform {
namespace {

using brindle::test::json;
using testing::find_node;
using testing::js;
using testing::parse;
using testing::u8;

constexpr char kSep[] = "\n |->";

// A configuration (keys rule, constraints, transform, utils) with `fix`,
// built in an environment sharing `tables`.
Result<ConfiguredRule> build(std::string_view text, FixerSpec fix, const RuleRegistration& tables) {
  JsonValue v = json(text);
  auto read = read_rule_config(*v.find("rule"), v.find("constraints"), v.find("transform"), v.find("utils"));
  if (!read.ok()) return std::move(read).error();
  RuleConfig config = std::move(read).value();
  config.fix = std::move(fix);
  return build_configured_rule(std::move(config), DeserializeEnv::with_tables(js(), tables));
}

FixerSpec text_fix(const char* text) { return FixerSpec{std::string(text)}; }

// Rewriters registered in one set of tables. The rewriters share those
// tables (so that their own rewrites can find each other), which makes a
// reference cycle: the destructor breaks it.
struct Rewriters {
  RuleRegistration tables = RuleRegistration::make_empty();
  ~Rewriters() { tables.rewriters->clear(); }

  void add(const char* id, const char* config, FixerSpec fix) {
    auto built = build(config, std::move(fix), tables);
    ASSERT_TRUE(built.ok()) << built.error().join(kSep);
    ASSERT_TRUE(register_rewriter(*tables.rewriters, id, std::move(built).value()).ok());
  }
  void add(const char* id, const char* config, const char* fix) { add(id, config, text_fix(fix)); }
};

CompiledTransform compiled(std::string_view text) {
  Result<CompiledTransform> t = compile_transformation(Transformation(std::in_place_index<0>, std::string(text)), js());
  EXPECT_TRUE(t.ok()) << text;
  return t.ok() ? std::move(t).value() : CompiledTransform();
}

// The text `transform` stores under R, with `env` as both the match's and
// the outer environment.
std::string apply(const Rewriters& rw, std::string_view transform, CaptureEnv env) {
  CaptureEnv outer = env;
  TransformContext ctx{env, &outer, rw.tables.rewriters.get()};
  apply_transform(compiled(transform), "R", ctx);
  const std::u16string* text = env.find_transformed("R");
  return text == nullptr ? "(none)" : u8(*text);
}

TEST(RewriteTransformation, SplicesOrJoinsTheEdits) {
  Rewriters rw;
  rw.add("ident", R"j({"rule": {"kind": "identifier"}})j", "x");
  rw.add("ident_y", R"j({"rule": {"kind": "identifier"}})j", "y");
  rw.add("call", R"j({"rule": {"kind": "call_expression"}})j", "C");
  rw.add("swap", R"j({"rule": {"pattern": "$X + $Y"}})j", "$Y + $X");

  auto doc = parse("f(a, b); [g(h), k]; a + b + c; [a, b, c];");
  CaptureEnv env;
  env.set_single("CALL", find_node(*doc, "call_expression", "f(a, b)"));
  env.set_single("ARRAY", find_node(*doc, "array", "[g(h), k]"));
  env.set_single("SUM", find_node(*doc, "binary_expression", "a + b + c"));
  SyntaxNode list = find_node(*doc, "array", "[a, b, c]");
  std::vector<SyntaxNode> elements = list.children();
  env.set_multi("ITEMS", std::vector<SyntaxNode>(elements.begin() + 1, elements.end() - 1));
  env.set_multi("NONE", {});

  struct Case {
    const char* transform;
    const char* stored;
  };
  const Case cases[] = {
      {"rewrite($CALL, rewriters=[ident])", "x(x, x)"},
      {"rewrite($CALL, rewriters=[ident], joinBy=';')", "x;x;x"},
      // The call's edit comes first in pre-order; the identifiers inside it
      // are dropped, the one after it is kept.
      {"rewrite($ARRAY, rewriters=[call, ident])", "[C, x]"},
      {"rewrite($ARRAY, rewriters=[call, ident], joinBy=' + ')", "C + x"},
      // The first rewriter in the list that matches a node wins there.
      {"rewrite($CALL, rewriters=[ident_y, ident])", "y(y, y)"},
      {"rewrite($CALL, rewriters=[nope, ident])", "x(x, x)"},
      {"rewrite($CALL, rewriters=[nope])", "f(a, b)"},
      {"rewrite($CALL, rewriters=[nope], joinBy=',')", ""},
      // The rewriter's template reads its own captures.
      {"rewrite($SUM, rewriters=[swap])", "c + a + b"},
      // A multi capture: every node's subtree, the separators between kept.
      {"rewrite($$$ITEMS, rewriters=[ident])", "x, x, x"},
      {"rewrite($$$ITEMS, rewriters=[ident], joinBy='')", "xxx"},
      {"rewrite($$$NONE, rewriters=[ident])", ""},
      {"rewrite($UNBOUND, rewriters=[ident])", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transform);
    EXPECT_EQ(apply(rw, c.transform, env), c.stored);
  }
}

TEST(RewriteTransformation, FixerExpansionsWidenTheEdit) {
  Rewriters rw;
  FixerConfig trailing;
  trailing.template_text = "B";
  trailing.trailing_expansion = std::move(**Relation::from_json_value(json(R"j({"regex": "^,$"})j")));
  rw.add("trailing", R"j({"rule": {"regex": "^b$"}})j", FixerSpec{std::move(trailing)});
  FixerConfig leading;
  leading.template_text = "B";
  leading.leading_expansion = std::move(**Relation::from_json_value(json(R"j({"regex": "^,$"})j")));
  rw.add("leading", R"j({"rule": {"regex": "^b$"}})j", FixerSpec{std::move(leading)});
  FixerConfig outside;  // reaches before the captured text: dropped
  outside.template_text = "X";
  outside.leading_expansion =
      std::move(**Relation::from_json_value(json(R"j({"kind": "identifier", "stopBy": "end"})j")));
  rw.add("outside", R"j({"rule": {"regex": "^b$"}})j", FixerSpec{std::move(outside)});

  auto doc = parse("[a, b, c];");
  CaptureEnv env;
  env.set_single("L", find_node(*doc, "array", "[a, b, c]"));
  std::vector<SyntaxNode> elements = env.find_single("L")->children();
  env.set_multi("TAIL", std::vector<SyntaxNode>(elements.begin() + 3, elements.end() - 1));  // b , c

  EXPECT_EQ(apply(rw, "rewrite($L, rewriters=[trailing])", env), "[a, B c]");
  EXPECT_EQ(apply(rw, "rewrite($L, rewriters=[leading])", env), "[aB, c]");
  EXPECT_EQ(apply(rw, "rewrite($$$TAIL, rewriters=[trailing])", env), "B c");
  EXPECT_EQ(apply(rw, "rewrite($$$TAIL, rewriters=[outside])", env), "b, c");
}

TEST(RewriteTransformation, InsertedLinesFollowTheNodesIndentation) {
  Rewriters rw;
  rw.add("stop", R"j({"rule": {"pattern": "go()"}})j", "{\n  stop();\n}");
  auto doc = parse(
      "function f() {\n"
      "  if (c) {\n"
      "    go();\n"
      "  }\n"
      "}\n");
  CaptureEnv env;
  env.set_single("BODY", find_node(*doc, "statement_block", "{\n    go();\n  }"));
  env.set_single("FN", find_node(*doc, "function_declaration", "function f() {\n  if (c) {\n    go();\n  }\n}"));
  // Inserted at the call's column 4; the body starts on a line indented by
  // 2, so the stored text is moved back by 2 (insert_transformed).
  EXPECT_EQ(apply(rw, "rewrite($BODY, rewriters=[stop])", env), "{\n  {\n    stop();\n  };\n}");
  EXPECT_EQ(apply(rw, "rewrite($FN, rewriters=[stop])", env),
            "function f() {\n  if (c) {\n    {\n      stop();\n    };\n  }\n}");
}

TEST(RewriteTransformation, RewritersSeeTheEnclosingMatch) {
  Rewriters rw;
  rw.add("same", R"j({"rule": {"pattern": "$A"}})j", "SAME($A)");
  rw.add("ident", R"j({"rule": {"kind": "identifier"}})j", "x");
  auto main = build(R"j({"rule": {"pattern": "$F($A, $$$REST)"},
                        "transform": {"R": "rewrite($$$REST, rewriters=[same])",
                                      "J": "rewrite($$$REST, rewriters=[ident], joinBy='|')"}})j",
                    FixerSpec{}, rw.tables);
  ASSERT_TRUE(main.ok()) << main.error().join(kSep);

  auto doc = parse("f(a, b, a);");
  auto matched = match_configured_rule(*main, find_node(*doc, "call_expression", "f(a, b, a)"));
  ASSERT_TRUE(matched.has_value());
  // Only the node equal to the enclosing $A matches `same`.
  EXPECT_EQ(u8(*matched->env.find_transformed("R")), "b, SAME(a)");
  EXPECT_EQ(u8(*matched->env.find_transformed("J")), "x|x");
  // The rewriters' own bindings stay out of the enclosing match.
  EXPECT_EQ(matched->env.singles().size(), 2u);  // F and A
}

TEST(RewriteTransformation, NestedRewritesAreBounded) {
  // A rewriter whose own transformation rewrites with itself: each level
  // wraps the next in parentheses until the nesting limit makes no edit.
  Rewriters rw;
  rw.add("wrap", R"j({"rule": {"pattern": "$I", "kind": "identifier"},
                      "transform": {"T": "rewrite($I, rewriters=[wrap])"}})j",
         "($T)");
  auto doc = parse("a;");
  CaptureEnv env;
  env.set_single("A", find_node(*doc, "identifier", "a"));
  EXPECT_EQ(apply(rw, "rewrite($A, rewriters=[wrap])", env),
            std::string(kMaxRewriteDepth, '(') + "a" + std::string(kMaxRewriteDepth, ')'));
}

TEST(RegisterRewriter, NeedsExactlyOneFixer) {
  RuleRegistration tables = RuleRegistration::make_empty();
  struct Case {
    const char* name;
    FixerSpec fix;
    bool ok;
  };
  std::vector<Case> cases;
  cases.push_back({"no fixer", FixerSpec{}, false});
  cases.push_back({"a template", text_fix("x"), true});
  {
    std::vector<FixerConfig> two(2);
    two[0].title = "a";
    two[1].title = "b";
    cases.push_back({"two fixers", FixerSpec{std::move(two)}, false});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto built = build(R"j({"rule": {"kind": "identifier"}})j", std::move(c.fix), tables);
    ASSERT_TRUE(built.ok()) << built.error().join(kSep);
    Status st = register_rewriter(*tables.rewriters, "r", std::move(built).value());
    EXPECT_EQ(st.ok(), c.ok);
    if (!st.ok()) {
      EXPECT_EQ(st.error().message(), "Rewriter must have exactly one fixer.");
      EXPECT_EQ(st.error().code(), static_cast<int>(FixerDefErrorKind::kInvalidRewriter));
    }
  }
  EXPECT_EQ(tables.rewriters->size(), 1u);
  tables.rewriters->clear();
}

}  // namespace
}  // namespace brindle::config::transform
