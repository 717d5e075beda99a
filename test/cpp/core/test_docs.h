// Small helpers for tests that need parsed documents.
#ifndef BRINDLE_TEST_CORE_TEST_DOCS_H_
#define BRINDLE_TEST_CORE_TEST_DOCS_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf.h"
#include "core/document.h"

namespace brindle::testing {

inline LanguageId js() { return LanguageId::builtin(BuiltinLanguage::JavaScript); }
inline LanguageId css() { return LanguageId::builtin(BuiltinLanguage::Css); }
inline LanguageId ts() { return LanguageId::builtin(BuiltinLanguage::TypeScript); }

inline std::unique_ptr<SyntaxDocument> parse(std::string_view text, LanguageId lang = js()) {
  auto doc = SyntaxDocument::parse(text, lang);
  EXPECT_TRUE(doc.ok());
  return doc.ok() ? std::move(doc).value() : nullptr;
}

// Every node of the subtree in pre-order (explicit stack).
inline std::vector<SyntaxNode> preorder(SyntaxNode root) {
  std::vector<SyntaxNode> out;
  std::vector<SyntaxNode> stack{root};
  while (!stack.empty()) {
    SyntaxNode n = stack.back();
    stack.pop_back();
    out.push_back(n);
    for (uint32_t i = n.child_count(); i > 0; --i) stack.push_back(*n.child(i - 1));
  }
  return out;
}

// The first node in pre-order with this kind name and text.
inline SyntaxNode find_node(const SyntaxDocument& doc, std::string_view kind, std::string_view text, int nth = 0) {
  for (const SyntaxNode& n : preorder(doc.root())) {
    if (n.kind() == kind && n.text() == text && nth-- == 0) return n;
  }
  ADD_FAILURE() << "no " << kind << " `" << text << "`";
  return doc.root();
}

inline std::string u8(std::u16string_view s) { return utf16_to_utf8(s); }

}  // namespace brindle::testing

#endif  // BRINDLE_TEST_CORE_TEST_DOCS_H_
