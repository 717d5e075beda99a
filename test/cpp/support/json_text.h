// A small JSON text reader for tests: turns JSON text into a JsonValue the
// way the binding would turn the equivalent JavaScript value into one.
//
// Numbers follow the JavaScript conversion: a whole number from 0 to
// 4294967295 becomes an unsigned integer, a whole number from -2147483648 to
// -1 a signed integer, anything else a float (so 2.0 is unsigned 2 and
// 5000000000 a float). Strings take the JSON escapes, \u surrogate pairs
// included. Nesting is limited to kMaxTestNesting levels so that tests can
// build values somewhat deeper than the readers accept; the reader
// recurses, so deeper test values are built directly (nested_not).
#ifndef BRINDLE_TEST_SUPPORT_JSON_TEXT_H_
#define BRINDLE_TEST_SUPPORT_JSON_TEXT_H_

#include <string>
#include <string_view>

#include "base/error.h"
#include "config/value/json_value.h"

namespace brindle::test {

inline constexpr int kMaxTestNesting = 512;

// The value of `text`, or an error naming the byte offset of the fault.
Result<JsonValue> parse_json_text(std::string_view text);

// parse_json_text for test literals; aborts the test binary on bad text.
JsonValue json(std::string_view text);

// {"not": {"not": ... {}}} with `depth` keys, built without the text reader
// so that it can be deeper than kMaxTestNesting.
JsonValue nested_not(int depth);

}  // namespace brindle::test

#endif  // BRINDLE_TEST_SUPPORT_JSON_TEXT_H_
