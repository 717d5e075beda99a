/*
 * Turns transformation strings into compiled transforms, orders them by dependency and applies
 * them to captured syntax nodes, checking the stored text or the error at each stage. Most tests
 * get from text to a CompiledTransform through compiled(). The ApplyTransform tests share a parsed
 * script and a capture environment, which the fixture creates anew for each test. apply() both
 * reads from and writes to that environment, so a capture has to be bound before the call that
 * uses it, and a later call can use what an earlier one stored.
 */
#include "config/transform/trans.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "config/transform/parse.h"
#include "core/test_docs.h"

namespace brindle::config::transform {
namespace {

using testing::find_node;
using testing::js;
using testing::parse;
using testing::u8;
using K = TransformDefErrorKind;

// Index 0 picks the string form of Transformation. A text that does not compile is recorded as a
// non-fatal failure and yields a default CompiledTransform, since a function that returns a value
// cannot use ASSERT_*.
CompiledTransform compiled(std::string_view text) {
  Result<CompiledTransform> t = compile_transformation(Transformation(std::in_place_index<0>, std::string(text)), js());
  EXPECT_TRUE(t.ok()) << text << ": " << (t.ok() ? "" : t.error().message());
  return t.ok() ? std::move(t).value() : CompiledTransform();
}

TEST(ParseTransformSource, Tokens) {
  // The flag passed to single() is true for one `$` and false for two; three dollars with a name
  // give a named ellipsis.
  struct Case {
    std::string source;
    MetaVarToken token;
  } cases[] = {
      {"$A", MetaVarToken::single("A", true)},
      {"$$A", MetaVarToken::single("A", false)},
      {"$$$ARGS", MetaVarToken::named_ellipsis("ARGS")},
      {"$FOO_1", MetaVarToken::single("FOO_1", true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Result<MetaVarToken> t = parse_transform_source(c.source, js());
    ASSERT_TRUE(t.ok());
    EXPECT_EQ(*t, c.token);
  }
}

TEST(ParseTransformSource, MalformedVar) {
  // A name must start with an upper-case letter: a lower-case letter or an underscore in first
  // place is refused. The whole source has to be the variable, so a leading blank or a trailing
  // `-B` is refused as well.
  for (std::string source : {"A", "$_X", "$_", "$$$", "$$$_", "$a", "", " $A", "$A-B"}) {
    SCOPED_TRACE(source);
    Result<MetaVarToken> t = parse_transform_source(source, js());
    ASSERT_FALSE(t.ok());
    EXPECT_EQ(t.error().code(), static_cast<int>(K::kMalformedVar));
    // The wording is the same for each bad source, even for `$a`, which does begin with a dollar
    // sign.
    EXPECT_EQ(t.error().message(), "source `" + source + "` should be $-prefixed.");
  }
}

TEST(ParseTransformSource, CssUsesItsExpando) {
  // Css meta-variables are expanded like pattern text before reading.
  Result<MetaVarToken> t = parse_transform_source("$A", testing::css());
  ASSERT_TRUE(t.ok()) << t.error().message();
  EXPECT_EQ(*t, MetaVarToken::single("A", true));
}

TEST(CompileTransform, CopiesFieldsAndWrapsParseErrors) {
  Result<CompiledTransform> c =
      compile_transform(Convert{"$$$A", StringCase::kKebabCase, std::vector<CaseSeparator>{CaseSeparator::kDot}}, js());
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(*c, CompiledTransform(BasicConvert<MetaVarToken>{MetaVarToken::named_ellipsis("A"), StringCase::kKebabCase,
                                                             std::vector<CaseSeparator>{CaseSeparator::kDot}}));

  // The source here is `A` without a dollar sign. The error is about the source variable, and the
  // debug form quotes it as written.
  Result<CompiledTransform> bad = compile_transform(Replace{"A", "a", "b"}, js());
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().debug(), "MalformedVar(\"A\")");

  // `startChar=x` is well-formed syntax, so the failure comes from converting the value to an
  // integer. The join shows three levels, outermost first: the transform string, the argument, the
  // value.
  Result<CompiledTransform> p =
      compile_transformation(Transformation(std::in_place_index<0>, "substring($A, startChar=x)"), js());
  ASSERT_FALSE(p.ok());
  EXPECT_EQ(p.error().code(), static_cast<int>(K::kParse));
  EXPECT_EQ(p.error().join("\n |->"),
            "Cannot parse transform string.\n |->Invalid argument value.\n |->"
            "invalid type: string \"x\", expected i32");
  // cause() may be null, so the test stops here before following it. The cause is one level down
  // and carries a code from a different enum, TransformArgErrorKind.
  ASSERT_NE(p.error().cause(), nullptr);
  EXPECT_EQ(p.error().cause()->code(), static_cast<int>(TransformArgErrorKind::kArgValue));
}

TEST(TransformDefError, MessagesAndDebugForms) {
  EXPECT_EQ(cyclic_transform_error("A").message(), "`A` has a cyclic dependency.");
  EXPECT_EQ(cyclic_transform_error("A").debug(), "Cyclic(\"A\")");
  EXPECT_EQ(already_defined_error("B").message(), "Transform var `B` has already defined.");
  EXPECT_EQ(already_defined_error("B").code(), static_cast<int>(K::kAlreadyDefined));
  // The wrapper builds its debug form around the debug form of the inner error, not around its
  // message: `Syntax("x")` becomes `Parse(Syntax("x"))`.
  Error parse_error = transform_parse_error(Error("x", 1).with_debug("Syntax(\"x\")"));
  EXPECT_EQ(parse_error.debug(), "Parse(Syntax(\"x\"))");
}

std::vector<std::string> names_in_order(const std::unordered_map<std::string, CompiledTransform>& map) {
  Result<std::vector<std::pair<std::string, CompiledTransform>>> r = order_transforms(map);
  // The streamed part runs only when the check fails, so error() is not read from a successful
  // result. On failure the function returns an empty list, which the callers' size checks then
  // catch.
  EXPECT_TRUE(r.ok()) << r.error().message();
  std::vector<std::string> out;
  if (r.ok()) {
    for (const auto& [name, t] : *r) out.push_back(name);
  }
  return out;
}

// A name that is not in the list gives v.size(), one past the last real index.
size_t position(const std::vector<std::string>& v, std::string_view name) {
  return static_cast<size_t>(std::find(v.begin(), v.end(), name) - v.begin());
}

TEST(OrderTransforms, EveryTransformAfterItsSource) {
  // `$X` and `$$$ARGS` are not keys of the map, so they put no constraint on the order. That
  // leaves the chain A, B, C, D and the pair A, E. The map has no fixed iteration order, so only
  // relative positions are checked, and M may stand anywhere.
  std::unordered_map<std::string, CompiledTransform> map = {
      {"D", compiled("substring($C,)")},
      {"B", compiled("substring($A,)")},
      {"A", compiled("substring($X,)")},
      {"C", compiled("convert($B, toCase=lowerCase)")},
      {"M", compiled("replace($$$ARGS, replace=a, by=b)")},
      {"E", compiled("substring($A,)")},
  };
  std::vector<std::string> order = names_in_order(map);
  ASSERT_EQ(order.size(), map.size());
  EXPECT_LT(position(order, "A"), position(order, "B"));
  EXPECT_LT(position(order, "B"), position(order, "C"));
  EXPECT_LT(position(order, "C"), position(order, "D"));
  EXPECT_LT(position(order, "A"), position(order, "E"));
}

TEST(OrderTransforms, LongChainNeedsNoRecursion) {
  std::unordered_map<std::string, CompiledTransform> map;
  // Visiting sources by recursion could go 20,000 calls deep if it began at the last transform.
  const int n = 20000;
  auto name = [](int i) {
    std::string s = "T";
    s.append(std::to_string(i));
    return s;
  };
  for (int i = 0; i < n; ++i) {
    std::string text = "substring($";
    // T0 reads `$X`, which no entry defines, and every later entry reads the one before it, so T2
    // is `substring($T1,)`. Only one order satisfies the whole chain, which is why the loop below
    // can compare exact positions.
    text.append(i == 0 ? std::string("X") : name(i - 1)).append(",)");
    map.emplace(name(i), compiled(text));
  }
  std::vector<std::string> order = names_in_order(map);
  ASSERT_EQ(order.size(), static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) ASSERT_EQ(order[static_cast<size_t>(i)], name(i));
}

TEST(OrderTransforms, Cycles) {
  {
    // A transform that reads its own result is the shortest possible cycle.
    std::unordered_map<std::string, CompiledTransform> map = {{"A", compiled("substring($A,)")}};
    auto r = order_transforms(map);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code(), static_cast<int>(K::kCyclic));
    EXPECT_EQ(r.error().message(), "`A` has a cyclic dependency.");
  }
  {
    // Either member of the cycle may be named, because the iteration order of an unordered_map is
    // not fixed. C only reads `$X`, so it must not be blamed.
    std::unordered_map<std::string, CompiledTransform> map = {
        {"A", compiled("substring($B,)")}, {"B", compiled("substring($A,)")}, {"C", compiled("substring($X,)")}};
    auto r = order_transforms(map);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().message() == "`A` has a cyclic dependency." ||
                r.error().message() == "`B` has a cyclic dependency.")
        << r.error().message();
  }
  {
    // A chain leading into a cycle names a member of the cycle.
    std::unordered_map<std::string, CompiledTransform> map = {
        {"A", compiled("substring($B,)")}, {"B", compiled("substring($C,)")}, {"C", compiled("substring($B,)")}};
    auto r = order_transforms(map);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().message() == "`B` has a cyclic dependency." ||
                r.error().message() == "`C` has a cyclic dependency.")
        << r.error().message();
  }
}

// A match environment over one parsed document.
class ApplyTransform : public ::testing::Test {
 protected:
  // The four blanks before `a;` and `b;` matter: the re-indent test depends on them.
  void SetUp() override { doc_ = parse("fooBar(key=val, 2);\nif (x) {\n    a;\n    b;\n}\n"); }

  // The context gets the same environment for reading and for writing, and that is what makes
  // chained calls work. Calls that keep the default name overwrite one another's result.
  std::string apply(std::string_view text, std::string_view name = "T") {
    TransformContext ctx{env_, &env_};
    apply_transform(compiled(text), name, ctx);
    const std::u16string* out = env_.find_transformed(name);
    EXPECT_NE(out, nullptr) << "nothing stored for " << text;
    return out ? u8(*out) : "<none>";
  }

  std::unique_ptr<SyntaxDocument> doc_;
  CaptureEnv env_;
};

TEST_F(ApplyTransform, EachKindOverABoundNode) {
  env_.set_single("F", find_node(*doc_, "identifier", "fooBar"));
  env_.set_single("E", find_node(*doc_, "assignment_expression", "key=val"));
  // Negative positions count from the end. `fooBar` has 6 characters, so endChar=-1 means 5, and
  // the range from 1 up to but not including 5 is `ooBa`. The rewrite cases set up no rewriter
  // `r1`: without joinBy the source text comes back unchanged, with joinBy the result is empty.
  struct Case {
    std::string transform, expected;
  } cases[] = {
      {"substring($F, startChar=1, endChar=-1)", "ooBa"},
      {"convert($F, toCase=snakeCase)", "foo_bar"},
      {"convert($F, toCase=upperCase)", "FOOBAR"},
      {"replace($E, replace='(\\w+)=(\\w+)', by='$2=$1')", "val=key"},
      {"replace($E, replace=(a, by=x)", ""},  // does not compile: empty text
      {"rewrite($F, rewriters=[r1])", "fooBar"},
      {"rewrite($F, rewriters=[r1], joinBy=', ')", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transform);
    EXPECT_EQ(apply(c.transform), c.expected);
  }
}

TEST_F(ApplyTransform, UnboundSourceLeavesEmptyTextAndChainsOn) {
  // An unbound source still stores a value, the empty text under B, and the next line then reads B
  // as its source.
  EXPECT_EQ(apply("substring($A, startChar=1)", "B"), "");
  EXPECT_EQ(apply("convert($B, toCase=upperCase)", "C"), "");
  // An earlier transformation's result is a source too.
  env_.set_single("F", find_node(*doc_, "identifier", "fooBar"));
  // K is stored as `foo-bar`, and the next call reads it through `$K`.
  EXPECT_EQ(apply("convert($F, toCase=kebabCase)", "K"), "foo-bar");
  EXPECT_EQ(apply("convert($K, toCase=upperCase)", "U"), "FOO-BAR");
  // Rewrite works on captured nodes only, not on transformed texts.
  EXPECT_EQ(apply("rewrite($K, rewriters=[r])", "R"), "");
}

TEST_F(ApplyTransform, ReplacesAnEarlierValue) {
  // The old value must not survive when the new transform finds no source; it is overwritten with
  // empty text.
  env_.set_transformed("T", u"stale");
  EXPECT_EQ(apply("substring($MISSING,)"), "");
}

TEST_F(ApplyTransform, MultiCaptureSpanAndReindent) {
  SyntaxNode a = find_node(*doc_, "expression_statement", "a;");
  SyntaxNode b = find_node(*doc_, "expression_statement", "b;");
  // In the document the span reads `a;`, a line break, four blanks and `b;`. Both substring and
  // rewrite see it with those blanks removed.
  env_.set_multi("BODY", {a, b});
  // The span from a to b, its second line re-indented to column 0.
  EXPECT_EQ(apply("substring($$$BODY,)"), "a;\nb;");
  EXPECT_EQ(apply("rewrite($$$BODY, rewriters=[r])"), "a;\nb;");
  // A multi capture bound to no nodes has no first or last node to take a span from, and yields
  // empty text.
  env_.set_multi("NONE", {});
  EXPECT_EQ(apply("rewrite($$$NONE, rewriters=[r])"), "");
  EXPECT_EQ(apply("substring($$$NONE,)"), "");
}

TEST(CompileTransform, ReplaceExpressionIsCompiledOnce) {
  CompiledTransform t = compiled("replace($A, replace='(\\d)', by='<$1>')");
  const auto& r = std::get<BasicReplace<MetaVarToken>>(t);
  // The regex is optional because an expression may fail to compile, so its presence is checked
  // before it is used.
  ASSERT_TRUE(r.regex.has_value());
  EXPECT_EQ(r.regex->pattern(), "(\\d)");
  // Copies of the configuration share the one program.
  CompiledTransform copy = t;
  // Comparing addresses, not patterns, shows that a copy points at the same RE2 object instead of
  // compiling another.
  EXPECT_EQ(&std::get<BasicReplace<MetaVarToken>>(copy).regex->re2(), &r.regex->re2());
  // Every match is replaced, not just the first: `1` becomes `<1>` and `2` becomes `<2>`.
  EXPECT_EQ(transform_text(copy, "a1b2"), "a<1>b<2>");
  // An expression that does not compile is no error of the configuration;
  // it yields no value at every match.
  for (const char* bad : {"replace($A, replace='(', by=x)", "replace($A, replace='a{1001}', by=x)"}) {
    // The first expression is a syntax error. The second is well-formed, but RE2 refuses repeat
    // counts above 1000.
    SCOPED_TRACE(bad);
    CompiledTransform b = compiled(bad);
    EXPECT_FALSE(std::get<BasicReplace<MetaVarToken>>(b).regex.has_value());
    EXPECT_EQ(transform_text(b, "a"), std::nullopt);
  }
}

TEST(TransformBudget, SixteenTimesTheDocumentAndAtLeast64Ki) {
  // 16 times 4096 is exactly 65536, so the floor holds up to that size and the factor takes over
  // at 4097, giving 65552. For SIZE_MAX / 8 the product would wrap around, and the result is
  // SIZE_MAX instead.
  EXPECT_EQ(transform_budget(0), 65536u);
  EXPECT_EQ(transform_budget(4096), 65536u);
  EXPECT_EQ(transform_budget(4097), 65552u);
  EXPECT_EQ(transform_budget(SIZE_MAX / 8), SIZE_MAX);
}

TEST_F(ApplyTransform, ResultsPastTheBudgetYieldNoValue) {
  env_.set_single("F", find_node(*doc_, "identifier", "fooBar"));
  // The stored text and its length as the context reports it.
  auto run = [&](std::string_view text, std::string_view name, size_t budget) {
    TransformContext ctx{env_, &env_};
    ctx.budget = budget;
    // The value 99 is a marker that matches no expected length. It shows that apply_transform sets
    // the field on every path, including to 0 when the result is refused.
    ctx.stored = 99;
    apply_transform(compiled(text), name, ctx);
    const std::u16string* out = env_.find_transformed(name);
    return (out ? u8(*out) : "<none>") + "/" + std::to_string(ctx.stored);
  };
  // Exactly the budget fits; one code unit more does not, for every kind.
  EXPECT_EQ(run("replace($F, replace='(.*)', by='$1$1')", "D", 12), "fooBarfooBar/12");
  EXPECT_EQ(run("replace($F, replace='(.*)', by='$1$1')", "D", 11), "/0");
  EXPECT_EQ(run("convert($F, toCase=snakeCase)", "S", 7), "foo_bar/7");
  EXPECT_EQ(run("convert($F, toCase=snakeCase)", "S", 6), "/0");
  EXPECT_EQ(run("substring($F, startChar=3)", "T", 3), "Bar/3");
  EXPECT_EQ(run("substring($F, startChar=3)", "T", 2), "/0");
  EXPECT_EQ(run("rewrite($F, rewriters=[r])", "R", 6), "fooBar/6");
  EXPECT_EQ(run("rewrite($F, rewriters=[r])", "R", 5), "/0");
  // UTF-16 code units count, not UTF-8 bytes: "ñ" is one.
  env_.set_transformed("N", u"ñññ");
  // The text takes 6 bytes in UTF-8 but only 3 code units, so a budget of 3 is enough.
  EXPECT_EQ(run("substring($N,)", "M", 3), "ñññ/3");
}

TEST_F(ApplyTransform, DecodesUnpairedSurrogates) {
  // The lone surrogate sits at index 1, so the range from 1 to 2 selects just that unit.
  // Converting it to UTF-8 gives U+FFFD, the three bytes expected below.
  env_.set_transformed("S", std::u16string(u"a") + char16_t(0xD800) + u"b");
  EXPECT_EQ(apply("substring($S, startChar=1, endChar=2)"), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace brindle::config::transform
