// compile_napi_config: a NapiConfig read from JavaScript into a
// ConfiguredRule for one language.
#include "config/rule/deserialize_env.h"
#include "config/rule_config.h"
#include "napi/errors.h"
#include "napi/napi_config.h"

namespace brindle::napi {

namespace {
// Between the messages of a configuration error's chain.
constexpr char kChainSeparator[] = "\n |->";
}  // namespace

Result<ConfiguredRule> compile_napi_config(NapiConfig config, LanguageId lang) {
  auto opt = [](const std::optional<JsonValue>& v) { return v ? &*v : nullptr; };
  auto read = read_rule_config(config.rule, opt(config.constraints), opt(config.transform), opt(config.utils));
  if (!read.ok()) return invalid_arg(read.error().message());
  // A fresh environment per configuration: its utils are its own.
  DeserializeEnv env = DeserializeEnv::with_new_tables(lang);
  auto built = build_configured_rule(std::move(read).value(), env);
  if (!built.ok()) return invalid_arg(built.error().join(kChainSeparator));
  return std::move(built).value();
}

}  // namespace brindle::napi
