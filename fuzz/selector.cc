// Kind selectors and nthChild texts, as rule keys matched over a document.
// Input: language byte, selector or An+B text, NUL, source text (a sample
// document of the language when empty).
#include "config/rule/nth_child.h"
#include "config/rule/nth_child_rule.h"
#include "fuzz_support.h"

using namespace brindle;

namespace {

JsonValue object1(std::string key, JsonValue value) {
  JsonValue::Object o;
  o.emplace(std::move(key), std::move(value));
  return JsonValue::object(std::move(o));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  LanguageId lang = in.language();
  std::string text(in.part());
  std::string_view source = in.rest();
  if (source.empty()) source = fuzz::sample_source(lang);

  fuzz::run_config(object1("kind", JsonValue::string(text)), nullptr, nullptr, nullptr, lang, source);

  Result<NthChildSimple> simple = NthChildSimple::from_content(JsonValue::string(text));
  if (simple.ok()) {
    Result<NthChildPosition> position = parse_nth_position(simple.value());
    if (position.ok()) {
      for (uint64_t i : {uint64_t{0}, uint64_t{1}, uint64_t{7}, uint64_t{1} << 31, ~uint64_t{0}}) {
        (void)nth_position_matches(position.value(), i);
      }
    }
  }
  fuzz::run_config(object1("nthChild", JsonValue::string(text)), nullptr, nullptr, nullptr, lang, source);
  JsonValue::Object complex;
  complex.emplace("position", JsonValue::string(text));
  complex.emplace("reverse", JsonValue::boolean(true));
  complex.emplace("ofRule", object1("regex", JsonValue::string("^[a-z]")));
  fuzz::run_config(object1("nthChild", JsonValue::object(std::move(complex))), nullptr, nullptr, nullptr, lang, source);
  return 0;
}
