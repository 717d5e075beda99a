// Seeded random rule objects: the reader must never fail other than with
// one of the value model's errors, and what it reads must dump, whatever the
// shape of the input.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "config/rule/serializable_rule.h"
#include "config/value/value_reader.h"

namespace brindle {
namespace {

// Produces nested JSON values that are partly rule-like, using real key names in arbitrary places.
// One engine feeds all choices, so adding or reordering a draw changes every value after it.
class RandomValues {
 public:
  explicit RandomValues(uint32_t seed) : rng_(seed) {}

  JsonValue value(int depth) {
    // With depth left, six of ten draws are scalars, two arrays and two objects. At depth 0 only
    // scalars remain, which ends the recursion.
    switch (pick(depth > 0 ? 10 : 6)) {
      case 0:
        return JsonValue::null();
      case 1:
        return JsonValue::boolean(pick(2) == 0);
      case 2:
        return JsonValue::unsigned_int(pick(5));
      case 3:
        // The cast comes first because subtracting an unsigned draw would wrap; a draw of 2 gives
        // -3.
        return JsonValue::signed_int(-1 - static_cast<int64_t>(pick(3)));
      case 4:
        return JsonValue::floating(pick(2) == 0 ? 1.5 : 5e9);
      case 5:
        return JsonValue::string(word());
      case 6:
      case 7: {
        JsonValue::Array a;
        // Up to 3 elements near the top, up to 15 at depth 2 or less, which limits growth.
        for (uint32_t i = pick(depth > 2 ? 4 : 16); i > 0; --i) a.push_back(value(depth - 1));
        return JsonValue::array(std::move(a));
      }
      default: {
        JsonValue::Object o;
        // A repeated key overwrites the earlier entry, so the object may end up smaller than the
        // count drawn.
        for (uint32_t i = pick(5); i > 0; --i) o.insert_or_assign(key(), value(depth - 1));
        return JsonValue::object(std::move(o));
      }
    }
  }

 private:
  // Bounds are inclusive, hence `n - 1`; `n` must be at least 1 or it wraps.
  uint32_t pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }

  std::string word() {
    static const char* kWords[] = {"neighbor", "end", "relaxed", "2n+1", "x", "", "identifier"};
    // The 7 must equal the number of words above.
    return kWords[pick(7)];
  }

  std::string key() {
    static const char* kKeys[] = {"pattern",  "kind",    "regex",    "nthChild",   "range",    "inside",  "has",
                                  "precedes", "follows", "all",      "any",        "not",      "matches", "stopBy",
                                  "field",    "context", "selector", "strictness", "position", "ofRule",  "reverse",
                                  "start",    "end",     "line",     "column",     "zz"};
    return kKeys[pick(sizeof kKeys / sizeof kKeys[0])];
  }

  std::mt19937 rng_;
};

TEST(RuleReaderRandom, OnlyValueModelErrors) {
  RandomValues gen(20261221);
  int read_ok = 0;
  for (int i = 0; i < 20000; ++i) {
    JsonValue v = gen.value(6);
    Result<SerializableRule> r = SerializableRule::from_json_value(v);
    if (r.ok()) {
      ++read_ok;
      EXPECT_FALSE(to_debug_string(r.value()).empty());
      continue;
    }
    // The range check relies on these two codes being the ends of the enum.
    int code = r.error().code();
    EXPECT_GE(code, static_cast<int>(ValueErrorCode::kInvalidType)) << r.error().message();
    EXPECT_LE(code, static_cast<int>(ValueErrorCode::kNoVariantMatched)) << r.error().message();
    EXPECT_FALSE(r.error().message().empty());
  }
  // The generator must reach the readers beyond the first key.
  EXPECT_GT(read_ok, 100);
}

}  // namespace
}  // namespace brindle
