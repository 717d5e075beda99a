// Random broken sources for the navigation cross-checks: valid snippets of
// each built-in language, mutated by deleting, duplicating and inserting
// brackets, quotes and keywords, so that the parser recovers with ERROR
// nodes, MISSING tokens of zero width (often several at one offset) and
// hidden error wrappers. Deterministic: a fixed seed gives the same texts
// with every standard library.
#ifndef BRINDLE_TEST_CORE_BROKEN_SOURCES_H_
#define BRINDLE_TEST_CORE_BROKEN_SOURCES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "language/language_id.h"

namespace brindle::testing {

// splitmix64: small, and the same on every platform.
class SeededRandom {
 public:
  // Any seed works, zero included, because next() adds its constant before it mixes the bits.
  explicit SeededRandom(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    // The state advances by a fixed odd step, so it passes through all 2^64 values before it
    // repeats. The arithmetic relies on unsigned wrap-around, which is well defined. Changing a
    // constant or a shift changes every text that a seed produces.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform enough in [0, n) for test data; n > 0.
  size_t below(size_t n) { return static_cast<size_t>(next() % n); }

 private:
  // Advances once per draw, so an extra or missing draw shifts everything generated after it.
  uint64_t state_;
};

// The views do not own their text, so they must point at something that outlives the list, here
// string literals. Neither vector may be empty: broken_source passes their sizes to below(), which
// divides by them.
struct BrokenSourceLanguage {
  BuiltinLanguage lang;
  std::vector<std::string_view> snippets;  // valid texts
  std::vector<std::string_view> inserts;   // tokens to insert
};

// Built on first use and kept until the program ends, so the reference stays valid. The number and
// order of languages, snippets and inserts are part of what a seed means: one generator usually
// runs across all of them, so an added entry changes the texts that come after it.
inline const std::vector<BrokenSourceLanguage>& broken_source_languages() {
  static const std::vector<BrokenSourceLanguage> langs = [] {
    const std::vector<std::string_view> js_snippets = {
        "try { f(a, b); } catch (e) { g({ x: [1, 2], ...y }); } finally {}",
        "class A extends B { #p = 1; static m(x = 2) { return x?.y ?? `t${x}u`; } get q() {} }",
        "for (let i = 0; i < n; i++) { if (a) { b; } else if (c) { d(); } else { while (e) break; } }",
        "const f = async ({ a, b: [c, , d] }, ...r) => { await g(a); return /re+/g.test(c); };",
        "switch (x) { case 1: y(); break; default: { z = 'q' + \"w\"; } }",
        "import a, { b as c } from 'm'; export default function* h() { yield* [1, 2, 3]; }",
        "label: do { x = y ? z : w; } while (0); obj = { m() {}, [k]: v, 'p': 1 };",
    };
    const std::vector<std::string_view> js_inserts = {
        "{",  "}",    "(",        ")",     "[",      "]",     "'",   "\"",     "`",   "${",  "/*",
        "<",  ">",    "</",       "/>",    ";",      ",",     ":",   "?",      "=>",  "...", "=",
        "if", "else", "function", "class", "return", "async", "let", "import", "try", "{{{", "}}}",
    };
    // Kept apart from the JavaScript and TypeScript lists because both JavaScript and Tsx add
    // them, while plain TypeScript goes without.
    const std::vector<std::string_view> jsx_snippets = {
        "const c = <div a=\"1\" b={x}>text {y} <br /><C.D {...p}>z</C.D></div>;",
        "function F() { return <><p>{items.map(i => <li key={i}>{i}</li>)}</p></>; }",
    };
    const std::vector<std::string_view> ts_snippets = {
        "interface I<T> extends J { a?: T[]; readonly b: (x: number) => void; [k: string]: unknown }",
        "type U = A | B & { c: 'd' }; enum E { A = 1, B } let x = <T>y as U; declare module 'm' {}",
        "abstract class K<T extends object = {}> implements I<T> { private constructor(public p: T) { super(); } }",
        "function g<T>(this: Window, a: T, ...r: Array<[T, string?]>): asserts a is T { return; }",
        "namespace N { export const v: Record<string, number> = {}; } for (const k of Object.keys(v)) {}",
    };
    const std::vector<std::string_view> ts_inserts = {
        "{",    "}",    "(",  ")",       "[",          "]",   "<",        ">",     "'",  "\"",
        "`",    ";",    ",",  ":",       "?",          "=>",  "=",        "|",     "&",  "interface",
        "type", "enum", "as", "extends", "implements", "<T>", "function", "class", "{{", "}}",
    };
    const std::vector<std::string_view> css_snippets = {
        "a > b:hover, .c::before { color: red !important; margin: 0 auto; }",
        "@media (max-width: 600px) and (orientation: landscape) { d + e ~ f { width: calc(100% - 2px); } }",
        "@import url('x.css') screen; :root { --v: 1px; } g[h='i'] { background: url(j.png) no-repeat; }",
        "@keyframes k { from { opacity: 0; } 50% { opacity: .5 } to { transform: rotate(1turn) } }",
        "c(1px) { } #id.cls:not(.x):nth-child(2n+1) { font: 12px/1.5 'A', sans-serif; }",
    };
    const std::vector<std::string_view> css_inserts = {
        "{",          "}",  "(", ")", "[", "]",  ";",  ":", ",", "'", "\"", "@media", "@import",
        "!important", "/*", ">", "+", "~", "::", "px", "#", ".", "1", "{{", "}}",
    };
    const std::vector<std::string_view> html_snippets = {
        "<!DOCTYPE html><html><head><title>t</title><style>a { b: c }</style></head><body></body></html>",
        "<p class=x id='y' data-z=\"w\">a<br>b<img src=i.png/></p><!-- c --><ul><li>1<li>2</ul>",
        "<div><script>let x = 1 < 2;</script><textarea>a<b</textarea><span>&amp; q</span></div>",
        "<table><tr><td>1</td><td>2</tr></table><select><option>o</select><input disabled>",
    };
    // Tokens such as `<!--` and `<script>` change how the text after them is read, not only the
    // tag they belong to.
    const std::vector<std::string_view> html_inserts = {
        "<", ">", "</",   "/>",  "<div>", "</div>",          "<p",   "</p>", "<script>", "</script>", "<style>", "\"",
        "'", "=", "<!--", "-->", "&amp;", "<!DOCTYPE html>", "<li>",
    };
    std::vector<std::string_view> tsx_snippets = ts_snippets;
    tsx_snippets.insert(tsx_snippets.end(), jsx_snippets.begin(), jsx_snippets.end());
    std::vector<std::string_view> js_all = js_snippets;
    js_all.insert(js_all.end(), jsx_snippets.begin(), jsx_snippets.end());
    // The vectors are copied into the entries, so the local lists may go out of scope; the views
    // inside still refer to literals.
    return std::vector<BrokenSourceLanguage>{
        {BuiltinLanguage::JavaScript, js_all, js_inserts},    {BuiltinLanguage::TypeScript, ts_snippets, ts_inserts},
        {BuiltinLanguage::Tsx, tsx_snippets, ts_inserts},     {BuiltinLanguage::Css, css_snippets, css_inserts},
        {BuiltinLanguage::Html, html_snippets, html_inserts},
    };
  }();
  return langs;
}

// Splits a text into tokens: runs of word characters, runs of white space,
// and single other characters.
inline std::vector<std::string> split_tokens(std::string_view text) {
  // `-` and `$` count as word characters, so `no-repeat`, `data-z` and `--v` are deleted or
  // duplicated as a whole. The ranges are ASCII only and do not depend on the locale.
  auto is_word = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '-';
  };
  auto is_space = [](char c) { return c == ' ' || c == '\n' || c == '\t'; };
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    // Starting one past `i` means each round consumes at least one character, so the loop ends.
    // `f(a, b)` splits into `f`, `(`, `a`, `,`, a blank, `b` and `)`. No character is dropped, so
    // joining the tokens gives back the input.
    size_t j = i + 1;
    if (is_word(text[i])) {
      while (j < text.size() && is_word(text[j])) ++j;
    } else if (is_space(text[i])) {
      while (j < text.size() && is_space(text[j])) ++j;
    }
    out.emplace_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

// One or two snippets of `lang`, then one to six mutations: delete a token,
// duplicate one, or insert one of the language's tokens (with or without a
// blank) between two tokens.
inline std::string broken_source(const BrokenSourceLanguage& lang, SeededRandom& random) {
  std::string text(lang.snippets[random.below(lang.snippets.size())]);
  // One time in three a second snippet follows, possibly the same one again. The line break keeps
  // the last token of the first from running into it.
  if (random.below(3) == 0) text.append("\n").append(lang.snippets[random.below(lang.snippets.size())]);
  std::vector<std::string> tokens = split_tokens(text);
  const size_t mutations = 1 + random.below(6);
  for (size_t m = 0; m < mutations; ++m) {
    // The position may equal the number of tokens, meaning the end. An insertion can use that
    // place; a deletion or duplication drawn there leaves the text as it was. The added 1 also
    // keeps the argument of below() above zero once every token has been deleted.
    const size_t at = random.below(tokens.size() + 1);
    switch (random.below(3)) {
      case 0:
        if (at < tokens.size()) tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(at));
        break;
      case 1:
        // Passing an element of the same vector is fine here: insert() by const reference must
        // work even when the argument lies inside the container.
        if (at < tokens.size()) tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(at), tokens[at]);
        break;
      default: {
        std::string token(lang.inserts[random.below(lang.inserts.size())]);
        // Without the blank an inserted word can merge with the one after it: `if` put before `x`
        // gives `ifx`, an identifier instead of a keyword.
        if (random.below(2) == 0) token.push_back(' ');
        tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(at), std::move(token));
      }
    }
  }
  std::string out;
  // Nothing is put between the tokens, because white space is itself a token. Deleting a blank
  // therefore joins its neighbours.
  for (const std::string& t : tokens) out += t;
  return out;
}

}  // namespace brindle::testing

#endif  // BRINDLE_TEST_CORE_BROKEN_SOURCES_H_
