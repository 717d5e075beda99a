/*
 * Loads grammars from fixture shared libraries into the process-wide registry and checks lookup,
 * parsing, replacement, failure and the closing of libraries. A successful
 * register_dynamic_languages call replaces the whole set, and a failed one leaves the earlier set
 * as it was. A library stays open while a document still uses its grammar, so tests release their
 * documents before expecting it to be closed. The registry is shared by the tests, and the fixture
 * class empties it around each one.
 */
#include "dynamic/dynamic_registry.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/document.h"
#include "dynamic/grammar_load_error.h"
#include "dynamic/registration.h"
#include "language/language.h"

namespace brindle {
namespace {

// The macro must expand to a string literal, since it is joined to the next literal by the
// compiler. The trailing slash lets file names be appended directly.
const std::string kDir = BRINDLE_TEST_BINARY_DIR "/fixtures/grammars/";
const std::string kJson = kDir + "libfixture_json.so";
const std::string kPython = kDir + "libfixture_python.so";

// Leaves language_symbol unset, so the loader looks for "tree_sitter_" plus the registered name.
// It therefore loads only under the name that the library exports; python_as_is and json_as_is
// work under any.
CustomLang lang_at(std::string path, std::vector<std::string> extensions = {}) {
  CustomLang l;
  l.library_path = std::move(path);
  l.extensions = std::move(extensions);
  return l;
}

// A language under any name: the symbol is given.
CustomLang python_as_is() {
  CustomLang l = lang_at(kPython);
  l.language_symbol = "tree_sitter_python";
  return l;
}
CustomLang json_as_is() {
  CustomLang l = lang_at(kJson);
  l.language_symbol = "tree_sitter_json";
  return l;
}

// Whether the loader still has the library open (without opening it).
bool is_loaded(const std::string& path) {
  // RTLD_NOLOAD yields a handle only if the library is already open, but that handle adds a
  // reference. Without the dlclose below, the check itself would keep the library loaded.
  void* h = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (h == nullptr) return false;
  dlclose(h);
  return true;
}

std::vector<std::string> registered_names() {
  std::vector<std::string> names;
  for (const auto& e : DynamicLanguageRegistry::instance().snapshot()->entries) names.push_back(e.name);
  return names;
}

// Registering an empty list clears the registry. Doing so on both sides keeps a test from
// inheriting languages and from leaving libraries open for the is_loaded checks of the next.
class DynamicRegistry : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(register_dynamic_languages({}).ok()); }
  void TearDown() override { ASSERT_TRUE(register_dynamic_languages({}).ok()); }
};

TEST_F(DynamicRegistry, RegisteredGrammarParsesAndLooksUpKindsAndFields) {
  ASSERT_TRUE(register_dynamic_languages({{"json", lang_at(kJson, {"json"})}, {"python", lang_at(kPython, {"py"})}}).ok());
  EXPECT_EQ(dynamic_language_ids().size(), 2u);

  auto py = resolve_language("python");
  ASSERT_TRUE(py.ok());
  EXPECT_FALSE(py->is_builtin());
  // The id carries the expando character in ch, which is `$` when the registration sets none.
  EXPECT_EQ(py->ch, U'$');
  EXPECT_FALSE(resolve_language("Python").ok());  // exact names only
  EXPECT_EQ(*language_name(*py), "python");

  auto doc = SyntaxDocument::parse("def f(x):\n    return x\n", *py);
  ASSERT_TRUE(doc.ok()) << doc.error().message();
  SyntaxNode fn = *(*doc)->root().named_child(0);
  EXPECT_EQ(fn.kind(), "function_definition");
  EXPECT_EQ(fn.kind_id(), kind_id_for_name(*py, "function_definition"));
  auto name_field = field_id_for_name(*py, "name");
  ASSERT_TRUE(name_field.has_value());
  EXPECT_EQ(fn.field_child(*name_field)->text(), "f");

  // An unknown kind gives id 0, while an unknown field gives an empty optional.
  EXPECT_EQ(kind_id_for_name(*py, "no_such_kind"), 0);
  EXPECT_FALSE(field_id_for_name(*py, "no_such_field").has_value());
  // The same kind name has its own id in each grammar.
  auto json = resolve_language("json");
  ASSERT_TRUE(json.ok());
  EXPECT_NE(kind_id_for_name(*json, "document"), 0);
  EXPECT_EQ(kind_id_for_name(*py, "document"), 0);
  EXPECT_NE(kind_id_for_name(*py, "module"), 0);
  EXPECT_EQ(kind_id_for_name(*json, "module"), 0);
}

TEST_F(DynamicRegistry, ReplacementKeepsOnlyTheLatestLanguages) {
  ASSERT_TRUE(register_dynamic_languages({{"json", lang_at(kJson)}}).ok());
  // The new list is not merged with the old: "json" disappears even though "b" uses the same
  // library file.
  ASSERT_TRUE(register_dynamic_languages({{"a", python_as_is()}, {"b", json_as_is()}}).ok());
  EXPECT_EQ(registered_names(), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(resolve_language("json").ok());
  EXPECT_EQ(resolve_language("json").error().message(), "json is not supported in napi");

  ASSERT_TRUE(register_dynamic_languages({}).ok());
  EXPECT_TRUE(dynamic_language_ids().empty());
  EXPECT_FALSE(is_loaded(kPython));
  EXPECT_FALSE(is_loaded(kJson));
}

// A document of a replaced language keeps its grammar and library; only when
// the last user is gone is the library closed, and its id then fails cleanly.
TEST_F(DynamicRegistry, ReplacedGrammarLivesWhileADocumentUsesIt) {
  ASSERT_TRUE(register_dynamic_languages({{"python", lang_at(kPython)}}).ok());
  LanguageId id = *resolve_language("python");
  auto doc = SyntaxDocument::parse("x = 1\n", id);
  ASSERT_TRUE(doc.ok());

  // Same name, other grammar: the old document must not see the new one.
  ASSERT_TRUE(register_dynamic_languages({{"python", json_as_is()}}).ok());
  EXPECT_TRUE(is_loaded(kPython));
  // The name now leads to a new id; the old id keeps meaning the python grammar.
  EXPECT_NE(*resolve_language("python"), id);

  EXPECT_EQ((*doc)->root().named_child(0)->kind(), "expression_statement");
  EXPECT_EQ(kind_id_for_name(id, "expression_statement"), (*doc)->root().named_child(0)->kind_id());
  // The temporary document is gone at the end of the statement, so `doc` remains the last user of
  // the python library.
  EXPECT_TRUE(SyntaxDocument::parse("y = 2\n", id).ok());

  // Assigning an error to the result destroys the document it held, and with it the last use of
  // the replaced grammar.
  doc = Error("released");
  EXPECT_FALSE(is_loaded(kPython));
  // The old id must now fail with the stale message and not fall through to the json grammar
  // registered under the same name.
  auto stale = SyntaxDocument::parse("x = 1\n", id);
  ASSERT_FALSE(stale.ok());
  EXPECT_EQ(stale.error().message(), kStaleLanguageMessage);
  EXPECT_EQ(kind_id_for_name(id, "expression_statement"), 0);
  EXPECT_FALSE(language_name(id).ok());
  EXPECT_FALSE(prepare_pattern_text(id, "$A").ok());
}

TEST_F(DynamicRegistry, FailedRegistrationLeavesRegistryAndClosesWhatItOpened) {
  ASSERT_TRUE(register_dynamic_languages({{"json", lang_at(kJson, {"json"})}}).ok());
  LanguageId json = *resolve_language("json");
  // Loaded in order: "a" opens python, then "b" fails.
  Status st = register_dynamic_languages({{"a", python_as_is()}, {"b", lang_at(kDir + "missing.so")}});
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().code(), static_cast<int>(GrammarLoadErrorKind::kGetLibPath));
  // The python library opened for "a" is closed again when "b" fails.
  EXPECT_FALSE(is_loaded(kPython));
  EXPECT_EQ(registered_names(), std::vector<std::string>{"json"});
  // The id is the very same one, so ids handed out before a failed registration stay usable.
  EXPECT_EQ(*resolve_language("json"), json);
  EXPECT_TRUE(SyntaxDocument::parse("[1]", json).ok());
}

TEST_F(DynamicRegistry, LoadFailures) {
  struct Case {
    const char* what;
    CustomLang lang;
    GrammarLoadErrorKind kind;
    std::string debug;  // the whole debug form, or its beginning when it ends with '*'
  };
  // Each path misses the expected target x86_64-unknown-linux-musl by one part, the first by its C
  // library and the second by its processor, so a partial match would be caught.
  CustomLang not_configured;
  not_configured.library_path = std::vector<std::pair<std::string, std::string>>{
      {"x86_64-unknown-linux-gnu", kJson}, {"aarch64-unknown-linux-musl", kJson}};
  CustomLang no_symbol = lang_at(kDir + "libfixture_nosym.so");
  CustomLang nul_symbol = lang_at(kJson);
  // The length is given because construction from a plain literal would stop at the NUL. The four
  // bytes are 97, 98, 0, 99 with the NUL at index 2, as the expected debug text shows.
  nul_symbol.language_symbol = std::string("ab\0c", 4);
  CustomLang abi12 = lang_at(kDir + "libfixture_abi12.so");
  abi12.language_symbol = "tree_sitter_stub";
  // Copied after the symbol is set, so the two cases differ only in the library path.
  CustomLang abi16 = abi12;
  abi16.library_path = kDir + "libfixture_abi16.so";
  const Case cases[] = {
      {"no path for the target", not_configured, GrammarLoadErrorKind::kNotConfigured,
       "NotConfigured(\"x86_64-unknown-linux-musl\")"},
      {"missing file", lang_at(kDir + "missing.so"), GrammarLoadErrorKind::kGetLibPath,
       "GetLibPath(Os { code: 2, kind: NotFound, message: \"No such file or directory\" })"},
      {"NUL in path", lang_at(std::string("a\0b", 3)), GrammarLoadErrorKind::kGetLibPath,
       "GetLibPath(Error { kind: InvalidInput, message: \"file name contained an unexpected NUL byte\" })"},
      {"not a library", lang_at(kDir), GrammarLoadErrorKind::kOpenLib, "OpenLib(DlOpen { desc: \"*"},
      {"default symbol absent", no_symbol, GrammarLoadErrorKind::kReadSymbol,
       "ReadSymbol(DlSym { desc: \"" + kDir + "libfixture_nosym.so: undefined symbol: tree_sitter_x\" })"},
      {"NUL in symbol", nul_symbol, GrammarLoadErrorKind::kReadSymbol,
       "ReadSymbol(CreateCString { source: NulError(2, [97, 98, 0, 99]) })"},
      {"ABI 12", abi12, GrammarLoadErrorKind::kIncompatibleVersion, "IncompatibleVersion(12)"},
      {"ABI 16", abi16, GrammarLoadErrorKind::kIncompatibleVersion, "IncompatibleVersion(16)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The name "x" is what makes the default symbol tree_sitter_x in the expected text.
    Status st = register_dynamic_languages({{"x", c.lang}});
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().code(), static_cast<int>(c.kind));
    // Only the beginning is compared for such a case, because the rest of the text comes from the
    // system's dynamic loader. Both sides are cut to the length without the '*'.
    if (c.debug.back() == '*') {
      EXPECT_EQ(st.error().debug().substr(0, c.debug.size() - 1), c.debug.substr(0, c.debug.size() - 1));
    } else {
      EXPECT_EQ(st.error().debug(), c.debug);
    }
    EXPECT_TRUE(dynamic_language_ids().empty());
  }
}

// These are the two ends of the accepted range and the value between them; LoadFailures covers 12
// and 16 just outside.
TEST_F(DynamicRegistry, AcceptsAbiThirteenToFifteen) {
  CustomLang abi13 = lang_at(kDir + "libfixture_abi13.so");
  abi13.language_symbol = "tree_sitter_stub";
  // json is ABI 14, python 15.
  ASSERT_TRUE(register_dynamic_languages({{"a", abi13}, {"b", json_as_is()}, {"c", python_as_is()}}).ok());
}

TEST_F(DynamicRegistry, DefaultSymbolKeepsTheNameAsRegistered) {
  // The capital letter is kept, so the loader asks for tree_sitter_Python, which the library does
  // not export.
  Status st = register_dynamic_languages({{"Python", lang_at(kPython)}});
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().debug().find("undefined symbol: tree_sitter_Python"), std::string::npos) << st.error().debug();
}

TEST_F(DynamicRegistry, RelativePathsResolveAgainstTheCurrentDirectory) {
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(kDir.c_str()), 0);
  // The current directory belongs to the whole process, so both results are stored and examined
  // only after the old directory is restored.
  Status st = register_dynamic_languages({{"json", lang_at("./sub/../libfixture_json.so")}});
  Status missing = register_dynamic_languages({{"json", lang_at("../libfixture_json.so")}});
  ASSERT_EQ(chdir(old), 0);
  // "sub" does not exist: the path is resolved by the file system, not as text.
  EXPECT_EQ(st.error().code(), static_cast<int>(GrammarLoadErrorKind::kGetLibPath));
  EXPECT_EQ(missing.error().code(), static_cast<int>(GrammarLoadErrorKind::kGetLibPath));

  ASSERT_EQ(chdir(kDir.c_str()), 0);
  Status ok = register_dynamic_languages({{"json", lang_at("libfixture_json.so")}});
  ASSERT_EQ(chdir(old), 0);
  EXPECT_TRUE(ok.ok());

  // A relative path is appended with exactly one slash, an absolute one replaces the base, and
  // ".." is kept for the file system to resolve.
  EXPECT_EQ(join_onto("/a/b", "c.so"), "/a/b/c.so");
  EXPECT_EQ(join_onto("/", "c.so"), "/c.so");
  EXPECT_EQ(join_onto("/a/b", "/abs/c.so"), "/abs/c.so");
  EXPECT_EQ(join_onto("/a/b", "../c.so"), "/a/b/../c.so");
}

TEST_F(DynamicRegistry, MarkerCharactersAndPatternText) {
  struct Case {
    const char* name;
    std::optional<char32_t> meta, expando;
    char32_t want_meta, want_expando;
    const char* pattern;
    const char* prepared;
  };
  // The meta character is what a pattern is written with, and the expando character is what
  // replaces it before parsing. Unset, the meta character is `$` and the expando follows the meta:
  // "hash" sets only `#` and gets `#` for both. Replacement touches only the meta character, so
  // `$B` stays as it is under "hash", but it also covers a lone `#` and `$1`.
  const Case cases[] = {
      {"plain", {}, {}, '$', '$', "f($A, $$$B)", "f($A, $$$B)"},
      {"hash", U'#', {}, '#', '#', "f(#A, $B)", "f(#A, $B)"},
      {"micro", {}, U'µ', '$', U'µ', "$A + $1 + $$$", "µA + µ1 + µµµ"},
      {"both", U'#', U'_', '#', '_', "#A #$ #", "_A _$ _"},
      {"wide", U'😀', U'µ', U'😀', U'µ', "😀A😀", "µAµ"},
  };
  CustomLangs langs;
  for (const Case& c : cases) {
    CustomLang l = python_as_is();
    l.meta_var_char = c.meta;
    l.expando_char = c.expando;
    // The case name doubles as the language name, so the five entries share one library file while
    // each keeps its own characters.
    langs.emplace_back(c.name, l);
  }
  ASSERT_TRUE(register_dynamic_languages(langs).ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LanguageId id = *resolve_language(c.name);
    GrammarPtr g = *grammar_for(id);
    EXPECT_EQ(g->meta_char, c.want_meta);
    EXPECT_EQ(g->expando_char, c.want_expando);
    EXPECT_EQ(id.ch, static_cast<uint32_t>(c.want_expando));
    EXPECT_EQ(*prepare_pattern_text(id, c.pattern), c.prepared);
  }
}

TEST_F(DynamicRegistry, ExtensionEntriesBelongToTheirLanguage) {
  ASSERT_TRUE(register_dynamic_languages({{"json", lang_at(kJson, {"json", "jsonc"})}, {"py", python_as_is()}}).ok());
  auto snap = DynamicLanguageRegistry::instance().snapshot();
  ASSERT_EQ(snap->entries.size(), 2u);
  // extensions_of takes the position of the entry in the snapshot, here 0 for "json" and 1 for
  // "py".
  EXPECT_EQ(snap->extensions_of(0), (std::vector<std::string>{"json", "jsonc"}));
  EXPECT_TRUE(snap->extensions_of(1).empty());
  CustomLang py = python_as_is();
  py.extensions = {"py"};
  ASSERT_TRUE(register_dynamic_languages({{"py", py}}).ok());
  // A new snapshot is taken because `snap` still describes the earlier registration.
  EXPECT_EQ(DynamicLanguageRegistry::instance().snapshot()->extensions_of(0), std::vector<std::string>{"py"});
}

// Readers on another thread see either the old or the new grammar of a
// name, or none; never a closed library.
TEST_F(DynamicRegistry, ReplacementRacesWithReaders) {
  std::atomic<bool> done{false};
  std::atomic<int> parsed{0};
  std::thread reader([&] {
    while (!done.load()) {
      auto id = resolve_language("lang");
      // The name is absent during every third round, so a failed lookup is expected and simply
      // tried again.
      if (!id.ok()) continue;
      auto doc = SyntaxDocument::parse("[1]\n", *id);
      if (!doc.ok()) {
        // The language can be replaced between the lookup and the parse. The id is then stale, and
        // that is the only parse error accepted here.
        EXPECT_EQ(doc.error().message(), kStaleLanguageMessage);
        continue;
      }
      std::string_view top = (*doc)->root().kind();
      // The root is "module" under python and "document" under json, so either answer proves a
      // complete grammar was used.
      EXPECT_TRUE(top == "module" || top == "document") << top;
      ++parsed;
    }
  });
  // The rounds cycle through python, json and an empty registry. The last one, 59, leaves
  // remainder 2 and so ends with the registry empty, which the final is_loaded check depends on.
  for (int i = 0; i < 60; ++i) {
    switch (i % 3) {
      case 0: ASSERT_TRUE(register_dynamic_languages({{"lang", python_as_is()}}).ok()); break;
      case 1: ASSERT_TRUE(register_dynamic_languages({{"lang", json_as_is()}}).ok()); break;
      default: ASSERT_TRUE(register_dynamic_languages({}).ok()); break;
    }
    // Let the reader parse at least once more against each registry that
    // has the name. The bound only keeps a broken reader from hanging the
    // suite; a busy machine needs far less.
    const int before = parsed.load();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (i % 3 != 2 && parsed.load() == before && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  }
  done = true;
  // After the join the reader holds no document or id, so nothing of its work can still keep the
  // python library open.
  reader.join();
  EXPECT_GT(parsed.load(), 0);
  EXPECT_FALSE(is_loaded(kPython));
}

TEST(GrammarLoadError, DebugQuoting) {
  EXPECT_EQ(debug_quoted("a\"b\\c\nd\te\x01"), "\"a\\\"b\\\\c\\nd\\te\\u{1}\"");
  EXPECT_EQ(debug_quoted("µ"), "\"µ\"");
  EXPECT_EQ(debug_quoted("\xff"), "\"\\xff\"");
  EXPECT_EQ(os_error_display(2), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace brindle
