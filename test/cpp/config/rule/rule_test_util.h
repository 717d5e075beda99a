// Helpers for the rule tests: rules from JSON text, error chains as one
// line, and the matches of a rule over a whole document as a compact dump.
#ifndef BRINDLE_TEST_CONFIG_RULE_RULE_TEST_UTIL_H_
#define BRINDLE_TEST_CONFIG_RULE_RULE_TEST_UTIL_H_

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/rule/compile.h"
#include "config/rule/evaluate.h"
#include "config/rule/serializable_rule.h"
#include "core/match_iterator.h"
#include "core/test_docs.h"
#include "support/json_text.h"

namespace brindle::ruletest {

using testing::js;
using testing::parse;

// The messages of an error and its causes, joined by " | ".
inline std::string chain(const Error& e) {
  std::string out;
  for (const std::string& m : e.chain()) {
    if (!out.empty()) out.append(" | ");
    out.append(m);
  }
  return out;
}

// Runs `f` on a new thread with a stack of `bytes` and waits for it: deep
// evaluations meet the count limit on a large stack and the stack watch on
// a small one, whatever the build's frame sizes.
inline void on_stack_of(size_t bytes, const std::function<void()>& f) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, bytes);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  const bool started = pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&f)) == 0;
  pthread_attr_destroy(&attr);
  ASSERT_TRUE(started);
  pthread_join(thread, nullptr);
}

inline constexpr size_t kLargeStack = size_t{256} << 20;
inline constexpr size_t kSmallStack = size_t{512} << 10;
inline const char kStackRefusal[] = "rule evaluation nested deeper than the thread's stack allows";

inline SerializableRule read_rule(std::string_view json_text) {
  auto read = SerializableRule::from_json_value(test::json(json_text));
  if (!read.ok()) {
    ADD_FAILURE() << "rule does not read: " << read.error().message();
    return SerializableRule();
  }
  return std::move(read).value();
}

inline Result<CompiledRule> compile_json(std::string_view json_text, const DeserializeEnv& env) {
  return compile_rule(read_rule(json_text), env);
}

// The compiled rule's dump, or the error chain.
inline std::string compile_dump(std::string_view json_text, LanguageId lang = js()) {
  DeserializeEnv env = DeserializeEnv::with_new_tables(lang);
  auto r = compile_json(json_text, env);
  return r.ok() ? dump_rule(*r, lang) : chain(r.error());
}

// "kind`text`" of a node.
inline std::string node_dump(SyntaxNode n) { return std::string(n.kind()) + "`" + n.text() + "`"; }

// The bindings as {A=text,B=[a,b]}, names sorted; empty text when none.
inline std::string env_dump(const CaptureEnv& env) {
  std::vector<std::string> parts;
  for (const auto& [name, node] : env.singles()) parts.push_back(name + "=" + node.text());
  for (const auto& [name, nodes] : env.multis()) {
    std::string list;
    for (const SyntaxNode& n : nodes) list.append(list.empty() ? "" : ",").append(n.text());
    parts.push_back(name + "=[" + list + "]");
  }
  if (parts.empty()) return "";
  std::sort(parts.begin(), parts.end());
  std::string out = "{";
  for (const std::string& p : parts) out.append(out.size() == 1 ? "" : ",").append(p);
  return out + "}";
}

// Every node of the document tested in pre-order with a fresh environment
// (no kind pre-filter, so the rule's own kind tests are exercised); the
// matched nodes, "; "-joined, each with its bindings when `with_env`.
inline std::string find_all(const CompiledRule& rule, const SyntaxDocument& doc, bool with_env = false) {
  std::string out;
  SubtreeWalk walk(doc.root());
  while (std::optional<SyntaxNode> node = walk.next()) {
    std::optional<MatchedNode> m = match_compiled_rule(rule, *node);
    if (!m) continue;
    if (!out.empty()) out.append("; ");
    out.append(node_dump(m->node));
    if (with_env) out.append(env_dump(m->env));
  }
  return out;
}

// Compiles `rule_json` for `lang` and runs find_all over `source`; an error
// chain when it does not compile.
inline std::string matches(std::string_view rule_json, std::string_view source, bool with_env = false,
                           LanguageId lang = js()) {
  DeserializeEnv env = DeserializeEnv::with_new_tables(lang);
  auto rule = compile_json(rule_json, env);
  if (!rule.ok()) return chain(rule.error());
  auto doc = parse(source, lang);
  if (!doc) return "<no document>";
  return find_all(*rule, *doc, with_env);
}

}  // namespace brindle::ruletest

#endif  // BRINDLE_TEST_CONFIG_RULE_RULE_TEST_UTIL_H_
