/*
 * Checks the text filter derived from a rule: a formula of literals that a document's bytes must
 * satisfy if the rule matches anywhere in it. JSON text goes through try_build to a configured
 * rule, then either to a printed formula compared with an expected string, or to a FileCondition
 * asked whether given bytes may match. The table tests pin exact formulas for rules and regexes.
 * The random test builds rules out of the documents' own text and compares the filter's answer
 * with a real match count. Its one random engine is shared by the document edits and the rule
 * generator, so the order of draws decides which cases are run.
 */
#include "config/file_condition.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "config/rule_config.h"
#include "core/match_iterator.h"
#include "core/test_docs.h"
#include "support/json_text.h"

namespace brindle {
namespace {

using test::parse_json_text;
using testing::js;
using testing::parse;
using testing::preorder;

LanguageId lang_of(BuiltinLanguage b) { return LanguageId::builtin(b); }

// The text must hold a "rule" key, because that lookup is dereferenced; the other three lookups
// are passed on as found. Errors come back as a Result, so the random test can skip a config that
// does not build, while build() reports it as a failure.
Result<ConfiguredRule> try_build(std::string_view text, LanguageId lang) {
  BRINDLE_TRY(v, parse_json_text(text));
  BRINDLE_TRY(read, read_rule_config(*v.find("rule"), v.find("constraints"), v.find("transform"), v.find("utils")));
  return build_configured_rule(std::move(read), DeserializeEnv::with_new_tables(lang));
}

// Uses EXPECT_TRUE because a gtest ASSERT needs a function returning void. The streamed message,
// and with it built.error(), is evaluated only when the check fails.
ConfiguredRule build(std::string_view text, LanguageId lang = js()) {
  auto built = try_build(text, lang);
  EXPECT_TRUE(built.ok()) << text << ": " << built.error().join("\n |->");
  return std::move(built).value();
}

// In the printed form a literal stands in quotes, and(...) and or(...) combine terms, and TRUE
// means that no text is required.
std::string formula_of(std::string_view config, LanguageId lang = js()) {
  return configured_rule_formula(build(config, lang)).debug();
}

size_t count_matches(const ConfiguredRule& rule, const SyntaxDocument& doc) {
  // The iterator takes a pointer into this optional, so it has to live until the loop ends. A rule
  // without a kind set passes null instead.
  const auto& kinds = rule.matchable_kinds();
  MatchIterator<ConfiguredRule> it(doc.root(), rule, kinds ? &*kinds : nullptr);
  size_t n = 0;
  while (it.next()) ++n;
  return n;
}

// A formula may ask for less than the rule does, but not for more. So an any with one member that
// needs no text is TRUE as a whole: with foo() or any identifier, a file without "foo" can still
// match. An all just leaves such a member out. A not adds nothing, since it holds where its inner
// rule fails, and there the inner literals may be absent.
TEST(FileCondition, FormulaOfRuleForms) {
  struct Case {
    const char* config;
    const char* formula;
  } cases[] = {
      // Named leaves that are not meta-variables; unnamed tokens never.
      {R"j({"rule": {"pattern": "$A.forEach($$$B)"}})j", R"("forEach")"},
      {R"j({"rule": {"pattern": "$A.innerHTML = $B"}})j", R"("innerHTML")"},
      {R"j({"rule": {"pattern": "$A"}})j", "TRUE"},
      {R"j({"rule": {"pattern": "if ($A) { $$$B }"}})j", "TRUE"},
      {R"j({"rule": {"pattern": "foo(1, 'x')"}})j", R"(and("foo","1","x"))"},
      // An identifier with a meta-variable inside is compared as text.
      {R"j({"rule": {"pattern": "foo$A"}})j", R"("foo$A")"},
      {R"j({"rule": {"pattern": "größe(ñ)"}})j", R"(and("größe","ñ"))"},
      // Every level compares named leaves by text but signature.
      {R"j({"rule": {"pattern": {"context": "foo($A)", "strictness": "cst"}}})j", R"("foo")"},
      {R"j({"rule": {"pattern": {"context": "foo($A)", "strictness": "ast"}}})j", R"("foo")"},
      {R"j({"rule": {"pattern": {"context": "foo($A)", "strictness": "relaxed"}}})j", R"("foo")"},
      {R"j({"rule": {"pattern": {"context": "foo($A)", "strictness": "template"}}})j", R"("foo")"},
      {R"j({"rule": {"pattern": {"context": "foo($A)", "strictness": "signature"}}})j", "TRUE"},
      // The context around the selected node is not required.
      {R"j({"rule": {"pattern": {"context": "class K { bar = baz }", "selector": "field_definition"}}})j",
       R"(and("bar","baz"))"},
      {R"j({"rule": {"pattern": {"context": "outer(inner($A))", "selector": "call_expression"}}})j",
       R"(and("outer","inner"))"},
      // Combinations.
      {R"j({"rule": {"any": [{"pattern": "foo()"}, {"pattern": "bar()"}]}})j", R"(or("foo","bar"))"},
      {R"j({"rule": {"any": [{"pattern": "foo()"}, {"kind": "identifier"}]}})j", "TRUE"},
      {R"j({"rule": {"all": [{"pattern": "foo($A)"}, {"has": {"pattern": "bar", "stopBy": "end"}}]}})j",
       R"(and("foo","bar"))"},
      {R"j({"rule": {"pattern": "foo($A)", "inside": {"pattern": "qux($$$)", "stopBy": "end"}}})j",
       R"(and("foo","qux"))"},
      {R"j({"rule": {"kind": "call_expression", "precedes": {"pattern": "later()"}}})j", R"("later")"},
      {R"j({"rule": {"pattern": "foo($A)", "not": {"pattern": "foo(bar)"}}})j", R"("foo")"},
      {R"j({"rule": {"not": {"pattern": "foo(bar)"}, "kind": "call_expression"}})j", "TRUE"},
      {R"j({"rule": {"kind": "identifier", "nthChild": 1}})j", "TRUE"},
      {R"j({"rule": {"matches": "u"}, "utils": {"u": {"any": [{"pattern": "alpha"}, {"regex": "beta"}]}}})j",
       R"(or("alpha","beta"))"},
      {R"j({"rule": {"matches": "u"}, "utils": {"u": {"matches": "v"}, "v": {"pattern": "deep"}}})j", R"("deep")"},
      // Constraints count where the main rule always binds the capture.
      {R"j({"rule": {"pattern": "foo($A)"}, "constraints": {"A": {"regex": "^bar"}}})j", R"(and("foo","bar"))"},
      {R"j({"rule": {"pattern": {"context": "foo($A)", "strictness": "ast"}}, "constraints": {"A": {"regex": "bar"}}})j",
       R"("foo")"},
      {R"j({"rule": {"any": [{"pattern": "foo($A)"}, {"pattern": "x"}]}, "constraints": {"A": {"regex": "bar"}}})j",
       R"(or("foo","x"))"},
      {R"j({"rule": {"pattern": "foo($$$A)"}, "constraints": {"A": {"regex": "bar"}}})j", R"("foo")"},
  };
  for (const Case& c : cases) EXPECT_EQ(formula_of(c.config), c.formula) << c.config;
}

// A literal run is cut wherever the matched text can vary. In colou?r the u may be missing, which
// leaves "colo" and "r". In fo+x the o may repeat, and "foox" does not contain "fox", so the run
// ends after "fo" and "x" starts a new one. An alternation needs text from both sides, so the
// empty side of "foo|" makes the whole TRUE. U+FFFD is left out of a literal because decoded text
// can show it where the bytes hold something else.
TEST(FileCondition, FormulaOfRegex) {
  struct Case {
    const char* regex;
    const char* formula;
  } cases[] = {
      {"foo", R"("foo")"},
      {R"(^foo\.bar$)", R"("foo.bar")"},
      {"colou?r", R"(and("colo","r"))"},
      {"fo+x", R"(and("fo","x"))"},
      {"ab*c", R"(and("a","c"))"},
      {"x{0,3}yz", R"("yz")"},
      {"x{2}yz", R"(and("x","yz"))"},
      {R"(\d+px)", R"("px")"},
      {"[fF]oo", R"("oo")"},
      {"[]a]bc", R"("bc")"},
      {"foo|bar", R"(or("foo","bar"))"},
      {"foo|", "TRUE"},
      {"(foo|bar)baz", R"(and(or("foo","bar"),"baz"))"},
      {"(?:foo)?bar", R"("bar")"},
      {"(?P<n>foo)bar", R"(and("foo","bar"))"},
      {"(?<n>foo)", R"("foo")"},
      {"(?s:a.b)", R"(and("a","b"))"},
      {"a\\nb", R"("a\nb")"},
      {"größe", R"("größe")"},
      {".*", "TRUE"},
      // Case folding and escapes not read here give nothing.
      {"(?i)foo", "TRUE"},
      {"(?i:foo)bar", "TRUE"},
      {R"(\x41bc)", "TRUE"},
      {R"(\pLfoo)", "TRUE"},
      {R"(\Qa.b\E)", "TRUE"},
      {"\xEF\xBF\xBDx", R"("x")"},
  };
  for (const Case& c : cases) EXPECT_EQ(regex_text_formula(c.regex).debug(), c.formula) << c.regex;
}

TEST(FileCondition, FormulaOfCssAndHtmlPatterns) {
  // The expando character stands for '$' in these languages' patterns.
  EXPECT_EQ(formula_of(R"j({"rule": {"pattern": "a { color: $C }"}})j", lang_of(BuiltinLanguage::Css)),
            R"(and("a","color"))");
  // "div" stands in both the start and the end tag but appears once in the formula.
  EXPECT_EQ(formula_of(R"j({"rule": {"pattern": "<div class=\"x\">$A</div>"}})j", lang_of(BuiltinLanguage::Html)),
            R"(and("div","class","x"))");
}

// The two limits act differently. Dropping terms from an and only lets more files through, so a
// long one is cut to kMaxAndTerms. Dropping a branch from an or would turn away files that match
// by that branch, so an or with too many branches becomes TRUE.
TEST(FileCondition, FormulaSizeIsCapped) {
  std::string big = "f(";
  // The index makes each name distinct, so with f and end the call offers 42 different literals.
  for (int i = 0; i < 40; ++i) big += "name_" + std::to_string(i) + std::string(i % 7, 'z') + ",";
  big += "end)";
  LiteralFormula f = configured_rule_formula(build(R"j({"rule": {"pattern": ")j" + big + R"j("}})j"));
  ASSERT_EQ(f.op, LiteralFormula::Op::kAnd);
  EXPECT_EQ(f.terms.size(), kMaxAndTerms);

  std::string any = R"j({"rule": {"any": [)j";
  // Twenty alternatives, id0 to id19, with a comma before each but the first.
  for (int i = 0; i < 20; ++i) any += std::string(i ? "," : "") + R"j({"pattern": "id)j" + std::to_string(i) + "\"}";
  any += "]}}";
  EXPECT_EQ(formula_of(any), "TRUE");
}

// Literals are looked for as plain substrings, in any order and without word boundaries: "quxfoo"
// passes. A line break inside a literal does break it, so "fo\no bar" has no "foo".
TEST(FileCondition, MayMatch) {
  FileCondition c(LiteralFormula::all_of(
      {LiteralFormula::of("foo"), LiteralFormula::any_of({LiteralFormula::of("bar"), LiteralFormula::of("qux")})}));
  struct Case {
    const char* bytes;
    bool expected;
  } cases[] = {
      {"foo bar", true}, {"quxfoo", true}, {"foo", false}, {"bar qux", false}, {"", false}, {"fo\no bar", false},
  };
  for (const Case& k : cases) EXPECT_EQ(c.may_match(k.bytes), k.expected) << k.bytes;
  // A default condition requires nothing, so even an empty file passes.
  EXPECT_TRUE(FileCondition().may_match(""));
  EXPECT_TRUE(FileCondition().always());
  // Bytes after a NUL or invalid UTF-8 are searched too.
  FileCondition lit(LiteralFormula::of("x"));
  // The length is given because the text starts with a NUL; built from the pointer alone, the view
  // would be empty.
  EXPECT_TRUE(lit.may_match(std::string_view("\0\xFF x", 4)));
}

// ---- random rules over random documents: a rule that matches a node of
// a document has a condition that the document's bytes satisfy.

struct LangCorpus {
  BuiltinLanguage lang;
  std::vector<std::string> docs;
};

// Some words are repeated on purpose in different roles: forEach is a method name and a string,
// innerHTML a property and part of a comment. A literal can thus be in the bytes where the pattern
// has no match.
std::vector<LangCorpus> corpora() {
  return {
      {BuiltinLanguage::JavaScript,
       {"const a = foo.bar(1, \"forEach\"); // innerHTML\nitems.forEach(x => console.log(x));\n",
        "el.innerHTML = `<b>${name}</b>`;\nfunction größe(ñ) { return ñ + 1; }\n",
        "if (a) { b(); } else { c(foo, bar); }\nclass K { m() { return this.x; } bar = baz }\n",
        "let s = 'multi\\\nline'; /* foo.bar(1) */ obj.forEach(function (v) { v.innerHTML = s; });\n",
        "outer(inner(1)); qux(a, b); later(); x = y ? z : w;\n"}},
      {BuiltinLanguage::TypeScript,
       {"function f(a: number): string { return a.toString(); }\ninterface I { x: number; foo(): void }\n",
        "const v = <T>(x: T) => x; type U = A | B; enum E { A, B }\nitems.forEach((x: Item) => use(x));\n"}},
      {BuiltinLanguage::Tsx,
       {"const C = () => <div className=\"x\">{foo(bar)}</div>;\nexport default function App() { return <C />; }\n",
        "el.innerHTML = html; let y: number = 1; <span>{a.b}</span>;\n"}},
      {BuiltinLanguage::Css,
       {"a { color: red; } .x > b:hover { margin: 0 auto; }\n@media (max-width: 10px) { p { color: blue } }\n",
        "#id { background: url(x.png) } div, span { font-weight: bold; /* color: red */ }\n"}},
      {BuiltinLanguage::Html,
       {"<div class=\"x\"><p>hello world</p><!-- div --></div>\n<script>foo(1)</script>\n",
        "<ul><li id=a>one</li><li>two</li></ul><style>a { color: red }</style>\n"}},
  };
}

// Bytes not listed in the switch are copied as they are, which keeps UTF-8 sequences whole.
// Newline and tab are the only control characters escaped, which is enough for the corpus texts
// and for what mutate inserts.
std::string json_quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out.push_back(c);
    }
  }
  return out + "\"";
}

// Builds random configs out of the text and kinds of nodes in the given documents, so that a fair
// share of the rules match something. It keeps references to the engine and the documents, and
// both must outlive it.
class RuleGen {
 public:
  RuleGen(std::mt19937& rng, const std::vector<std::unique_ptr<SyntaxDocument>>& docs) : rng_(rng), docs_(docs) {}

  // Gives 0 to n - 1. n must be at least 1, because the distribution requires its lower bound not
  // to exceed the upper one.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  SyntaxNode random_node(bool named) {
    const SyntaxDocument& doc = *docs_[pick(static_cast<int>(docs_.size()))];
    std::vector<SyntaxNode> nodes;
    for (SyntaxNode n : preorder(doc.root())) {
      // Nodes with empty text are left out because regex_text picks a start offset inside the text
      // and needs at least one byte.
      if ((!named || n.is_named()) && !n.text().empty()) nodes.push_back(n);
    }
    return nodes[pick(static_cast<int>(nodes.size()))];
  }

  // A node's text with some identifiers turned into meta-variables.
  std::string pattern_text() {
    std::string text = random_node(true).text();
    // The cut may end in the middle of a construct. The random test skips configs that do not
    // build.
    if (text.size() > 80) text = text.substr(0, 80);
    std::string out;
    for (size_t i = 0; i < text.size();) {
      // The cast matters: std::isalpha is undefined for negative values, which bytes of non-ASCII
      // letters can have as plain char. In the default C locale such bytes end a run, so "größe"
      // has the runs "gr" and "e", and a meta-variable may land inside the word.
      if (std::isalpha(static_cast<unsigned char>(text[i])) || text[i] == '_') {
        size_t j = i;
        while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
        // About one run in three is replaced, and one in four of those by the $$$ form. Only the
        // names A, B and C are used, so names often repeat within a pattern and the constraints
        // drawn in config() often meet one. For example, foo(bar) may become foo($B).
        if (pick(3) == 0) {
          out += pick(4) == 0 ? "$$$" : "$";
          out.push_back(static_cast<char>('A' + pick(3)));
        } else {
          out.append(text, i, j - i);
        }
        i = j;
      } else {
        out.push_back(text[i++]);
      }
    }
    return out;
  }

  std::string regex_text() {
    std::string text = random_node(false).text();
    size_t start = pick(static_cast<int>(text.size()));
    // Takes one to six bytes; substr stops at the end of the text by itself.
    std::string part = text.substr(start, 1 + pick(6));
    std::string re;
    for (char c : part) {
      // Escapes regex operators so that the piece matches itself: "a.b" becomes a\.b. A newline is
      // written as backslash and n.
      if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) re.push_back('\\');
      if (c == '\n') {
        re += "\\n";
        continue;
      }
      re.push_back(c);
    }
    // Six of the eight draws wrap the piece in a form that changes what the formula may require.
    // With "foo", case 3 gives (foo)?x, where only "x" is certain. Case 2 calls this method again,
    // with a chance of one in eight each time, so the chain soon ends.
    switch (pick(8)) {
      case 0:
        return "(?i)" + re;
      case 1:
        return "^" + re;
      case 2:
        return re + "|" + regex_text();
      case 3:
        return "(" + re + ")?x";
      case 4:
        return re + "[a-z]+";
      case 5:
        return "\\w" + re + ".*";
      default:
        return re;
    }
  }

  std::string leaf() {
    static const char* kLevels[] = {"cst", "smart", "ast", "relaxed", "signature", "template"};
    switch (pick(6)) {
      case 0:
      case 1:
        return "{\"pattern\": " + json_quote(pattern_text()) + "}";
      case 2:
        return "{\"pattern\": {\"context\": " + json_quote(pattern_text()) + ", \"strictness\": \"" + kLevels[pick(6)] +
               "\"}}";
      case 3:
      case 4:
        return "{\"regex\": " + json_quote(regex_text()) + "}";
      default:
        return "{\"kind\": " + json_quote(random_node(true).kind()) + "}";
    }
  }

  // Each combination passes depth + 1 and depth 3 yields a leaf, so nesting ends after at most
  // three combinations.
  std::string rule(int depth) {
    if (depth >= 3) return leaf();
    switch (pick(9)) {
      case 0:
        return "{\"all\": [" + rule(depth + 1) + ", " + rule(depth + 1) + "]}";
      case 1:
        return "{\"any\": [" + rule(depth + 1) + ", " + rule(depth + 1) + "]}";
      case 2:
        return "{\"all\": [" + rule(depth + 1) + ", {\"not\": " + rule(depth + 1) + "}]}";
      case 3: {
        static const char* kRel[] = {"has", "inside", "precedes", "follows"};
        // The insert at position 1 puts stopBy just after the opening brace: {"kind": "x"} becomes
        // {"stopBy": "end", "kind": "x"}. This relies on rule() and leaf() returning an object
        // that has at least one key and starts with its brace.
        return "{\"kind\": " + json_quote(random_node(true).kind()) + ", \"" + kRel[pick(4)] +
               "\": " + rule(depth + 1).insert(1, "\"stopBy\": \"end\", ") + "}";
      }
      case 4:
        // config() defines the util u in each config, so this name resolves. The body of u is
        // drawn from rule() as well and may name u itself.
        return "{\"matches\": \"u\"}";
      default:
        return leaf();
    }
  }

  std::string config() {
    std::string out = "{\"rule\": " + rule(0) + ", \"utils\": {\"u\": " + rule(2) + "}";
    if (pick(3) == 0) {
      // The constrained name is drawn apart from the patterns, so the rule may not bind it at all,
      // or bind it in just one branch of an any.
      out += ", \"constraints\": {\"" + std::string(1, static_cast<char>('A' + pick(3))) + "\": " + leaf() + "}";
    }
    return out + "}";
  }

 private:
  std::mt19937& rng_;
  const std::vector<std::unique_ptr<SyntaxDocument>>& docs_;
};

// Variations on a document: case changes, line breaks and comments inside
// tokens, non-ASCII letters, cut text.
std::string mutate(std::string doc, std::mt19937& rng) {
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  int edits = 1 + static_cast<int>(pick(4));
  // Stops once the text is empty, since pick(0) would have no valid range.
  for (int e = 0; e < edits && !doc.empty(); ++e) {
    size_t at = pick(doc.size());
    while (at > 0 && (static_cast<unsigned char>(doc[at]) & 0xC0) == 0x80) --at;  // keep UTF-8 whole
    switch (pick(6)) {
      case 0:
        if (std::islower(static_cast<unsigned char>(doc[at]))) doc[at] = static_cast<char>(std::toupper(doc[at]));
        break;
      case 1:
        doc.insert(at, "\n");
        break;
      case 2:
        // Opens a comment without closing it, so code after it may turn into comment text while
        // its bytes stay in the file.
        doc.insert(at, "/* ");
        break;
      case 3:
        doc.insert(at, "é");
        break;
      case 4:
        // Removes one to five bytes, which may end inside a character. The loop below drops the
        // continuation bytes left over: erasing one byte of a two-byte "é" leaves a second byte
        // that must go too.
        doc.erase(at, 1 + pick(5));
        while (at < doc.size() && (static_cast<unsigned char>(doc[at]) & 0xC0) == 0x80) doc.erase(at, 1);
        break;
      default:
        // Repeats up to 20 bytes from the chosen place at the end. That copy may stop inside a
        // character, so non-ASCII bytes at the end are stripped, whole characters included.
        doc += doc.substr(at, 20);
        while (!doc.empty() && (static_cast<unsigned char>(doc.back()) & 0x80) != 0) doc.pop_back();
        break;
    }
  }
  return doc;
}

TEST(FileCondition, RandomRulesNeverRejectAMatchingDocument) {
  // The fixed seed repeats the same cases for a given build. The standard does not fix how
  // distributions draw, so another library may give other cases, and adding a draw shifts those
  // after it.
  std::mt19937 rng(20261230);
  size_t checked = 0;
  // Counts pairs of rule and document that the condition turned down. A condition that was always
  // TRUE would pass the assertion in the loop but leave this at zero.
  size_t rejected = 0;
  for (const LangCorpus& corpus : corpora()) {
    const LanguageId lang = lang_of(corpus.lang);
    std::vector<std::unique_ptr<SyntaxDocument>> docs;
    for (const std::string& text : corpus.docs) docs.push_back(parse(text, lang));
    for (const std::string& text : corpus.docs) {
      // Six edited variants join each original, so the five JavaScript texts give 35 documents.
      // All are added before the generator starts, which also draws its text from the variants.
      for (int i = 0; i < 6; ++i) docs.push_back(parse(mutate(text, rng), lang));
    }
    RuleGen gen(rng, docs);
    for (int r = 0; r < 150; ++r) {
      const std::string config = gen.config();
      auto rule = try_build(config, lang);
      if (!rule.ok()) continue;
      const FileCondition condition = FileCondition::for_rule(*rule);
      for (const auto& doc : docs) {
        // The bytes are made from the document's own UTF-16 source, so the filter and the matcher
        // judge the same text.
        const std::string bytes = utf16_to_utf8(doc->source());
        const bool may = condition.may_match(bytes);
        if (!may) ++rejected;
        // Only one direction is a rule: a match requires that the condition let the file in.
        // Without a match either answer is allowed, so the pair is passed over.
        if (count_matches(*rule, *doc) == 0) continue;
        ++checked;
        ASSERT_TRUE(may) << config << "\ncondition " << condition.debug() << "\ndocument:\n" << bytes;
      }
    }
  }
  // Without matching documents and rejected ones the test shows nothing.
  EXPECT_GT(checked, 500u);
  EXPECT_GT(rejected, 500u);
}

TEST(FileCondition, KnownTrapsStillMatch) {
  // The configs are raw strings, so \\n in them is a JSON escape that gives the regex \n, while \n
  // in a plain source string is a real line break.
  struct Case {
    const char* config;
    const char* source;
  } cases[] = {
      // A literal only inside a string or comment still lets the file in.
      {R"j({"rule": {"pattern": "forEach"}})j", "const s = 'forEach'; forEach;"},
      // Unicode identifiers and escapes in the source.
      {R"j({"rule": {"pattern": "größe($A)"}})j", "größe(1)"},
      {R"j({"rule": {"regex": "a\\nb"}})j", "const s = `a\nb`;"},
      // Regex across a line break inside one node.
      {R"j({"rule": {"regex": "x\\s+y", "kind": "template_string"}})j", "`x\n  y`"},
      // Template strictness compares leaves by text whatever their kinds.
      {R"j({"rule": {"pattern": {"context": "foo", "strictness": "template"}}})j", "foo"},
      // Signature compares kinds: other text matches.
      {R"j({"rule": {"pattern": {"context": "foo(1)", "strictness": "signature"}}})j", "bar(2)"},
  };
  for (const Case& c : cases) {
    ConfiguredRule rule = build(c.config);
    auto doc = parse(c.source);
    // Asserted first, because a case whose rule matches nothing would say nothing about the
    // filter.
    ASSERT_GT(count_matches(rule, *doc), 0u) << c.config;
    EXPECT_TRUE(FileCondition::for_rule(rule).may_match(c.source)) << c.config;
  }
}

}  // namespace
}  // namespace brindle
