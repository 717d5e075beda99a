// Transformation strings: parsed, compiled, then applied to a text and to a
// captured node.
// Input: language byte, transformation text, NUL, the text transformed.
#include "config/transform/parse.h"
#include "config/transform/trans.h"
#include "fuzz_support.h"

using namespace brindle;
using namespace brindle::config::transform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  LanguageId lang = in.language();
  std::string_view text = in.part();
  std::string_view subject = in.rest();

  Result<TransformObject> object = parse_transform_string(text);
  if (!object.ok()) {
    // A rejected text must explain itself, so an error without a message counts as a failure.
    FUZZ_CHECK(!object.error().message().empty());
    return 0;
  }
  Result<CompiledTransform> compiled = compile_transform(object.value(), lang);
  if (!compiled.ok()) return 0;
  (void)transform_text(compiled.value(), subject);

  auto doc = fuzz::parse_or_die(subject, lang);
  if (!doc) return 0;
  CaptureEnv env;
  // The root is bound under the very name the compiled transformation reads, both as a single and
  // as a multiple capture, so the lookup has a node whichever form it uses.
  const std::string& source = transform_source_name(compiled.value());
  env.set_single(source, doc->root());
  env.set_multi(source, doc->root().children());
  TransformContext ctx{env};
  apply_transform(compiled.value(), "OUT", ctx);
  // The result may be absent, which is accepted. When there is one, it must stay below 2^30 UTF-16
  // units.
  if (const std::u16string* out = env.find_transformed("OUT")) FUZZ_CHECK(out->size() < (size_t{1} << 30));
  return 0;
}
