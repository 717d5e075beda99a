// Runs a consistency check over seeded broken sources of every built-in
// language, reporting the first inconsistent document of each language.
#ifndef BRINDLE_TEST_CORE_BROKEN_SOURCE_CHECK_H_
#define BRINDLE_TEST_CORE_BROKEN_SOURCE_CHECK_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/broken_sources.h"
#include "core/document.h"
#include "language/builtin_language.h"

namespace brindle::testing {

// `check` returns "" for a consistent document, else a report of what
// disagrees.
template <class Check>
void expect_consistent_on_broken_sources(uint64_t seed, int per_language, Check check) {
  SeededRandom random(seed);
  for (const BrokenSourceLanguage& lang : broken_source_languages()) {
    SCOPED_TRACE(display_name(lang.lang));
    for (int i = 0; i < per_language; ++i) {
      const std::string text = broken_source(lang, random);
      auto parsed = SyntaxDocument::parse(text, LanguageId::builtin(lang.lang));
      ASSERT_TRUE(parsed.ok());
      const std::string report = check(**parsed);
      EXPECT_EQ(report, "") << "source: " << text;
      if (!report.empty()) break;  // one document per language is enough to read
    }
  }
}

}  // namespace brindle::testing

#endif  // BRINDLE_TEST_CORE_BROKEN_SOURCE_CHECK_H_
