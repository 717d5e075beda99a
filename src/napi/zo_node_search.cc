// ZoNode search and test methods (find, findAll, matches, inside, has,
// precedes, follows) and the capture readers (getMatch, getMultipleMatches,
// getTransformed).
//
// The matcher is built once per call for the document's language and lives
// for the call. Every node is tested from an empty environment: the
// environment `this` carries never constrains a new search. Matches are
// collected first and turned into objects after the walk.
#include <optional>
#include <variant>
#include <vector>

#include "base/utf.h"
#include "config/configured_rule.h"
#include "core/match_iterator.h"
#include "core/match_refusal.h"
#include "napi/convert.h"
#include "napi/entry_points.h"
#include "napi/errors.h"
#include "napi/matcher_arg.h"
#include "napi/napi_config.h"
#include "napi/zo_objects.h"

namespace brindle::napi {
namespace {

using SearchMatcher = std::variant<CompiledPattern, KindPredicate, ConfiguredRule>;

Result<SearchMatcher> build_matcher(napi_env env, napi_value arg, LanguageId lang) {
  BRINDLE_TRY(parsed, matcher_from_js(env, arg));
  if (auto* kind = std::get_if<uint16_t>(&parsed.value)) return SearchMatcher(KindPredicate{*kind});
  if (auto* config = std::get_if<NapiConfig>(&parsed.value)) {
    BRINDLE_TRY(rule, compile_napi_config(std::move(*config), lang));
    return SearchMatcher(std::move(rule));
  }
  BRINDLE_TRY(pattern, pattern_from_js_string(std::get<std::string>(parsed.value), lang));
  return SearchMatcher(std::move(pattern));
}

std::optional<KindSet> kinds_of(const CompiledPattern& pattern) { return pattern.matchable_kinds(); }
std::optional<KindSet> kinds_of(const KindPredicate& predicate) { return predicate.matchable_kinds(); }
std::optional<KindSet> kinds_of(const ConfiguredRule& rule) { return rule.matchable_kinds(); }

// A rule that gave up on a node (one of its limits reached) fails the
// whole call rather than answer without it.
template <typename T>
Result<T> unless_refused(T value) {
  if (std::optional<Error> refusal = take_match_refusal()) return generic_failure(*refusal);
  return value;
}

// Whether any node of `nodes` matches, in order.
Result<bool> any_matches(const SearchMatcher& matcher, const std::vector<SyntaxNode>& nodes) {
  clear_match_refusal();
  return unless_refused(std::visit(
      [&](const auto& m) {
        CaptureEnv scratch;
        for (const SyntaxNode& n : nodes) {
          scratch.clear();
          if (match_into(m, n, scratch)) return true;
          if (match_refused()) return false;
        }
        return false;
      },
      matcher));
}

// Whether any node below `start` matches, in pre-order; `start` itself is
// not tested. The visited node decides, not the node a match yields (a
// rule made of one relation yields the related node, which may lie
// anywhere).
Result<bool> any_descendant_matches(const SearchMatcher& matcher, SyntaxNode start) {
  clear_match_refusal();
  return unless_refused(std::visit(
      [&](const auto& m) {
        SubtreeWalk walk(start);
        walk.next();  // the start node
        CaptureEnv scratch;
        while (std::optional<SyntaxNode> n = walk.next()) {
          scratch.clear();
          if (match_into(m, *n, scratch)) return true;
          if (match_refused()) return false;
        }
        return false;
      },
      matcher));
}

// Calls `on_match(MatchedNode&&)` for the matches in the subtree of `start`
// in pre-order until it returns false.
template <typename OnMatch>
Status each_match(const SearchMatcher& matcher, SyntaxNode start, OnMatch&& on_match) {
  std::visit(
      [&](const auto& m) {
        std::optional<KindSet> kinds = kinds_of(m);
        MatchIterator<std::decay_t<decltype(m)>> it(start, m, kinds ? &*kinds : nullptr);
        while (auto found = it.next()) {
          if (!on_match(std::move(*found))) return;
        }
      },
      matcher);
  if (std::optional<Error> refusal = take_match_refusal()) return generic_failure(*refusal);
  return Ok{};
}

Result<napi_value> nodes_to_array(napi_env env, const ZoNode& self, std::vector<MatchedNode> matches) {
  BRINDLE_TRY(maker, NodeMaker::for_node(env, self));
  return maker.make_array(std::move(matches));
}

// The receiver and its matcher, read in that order.
struct SearchCall {
  ZoNode* self;
  SearchMatcher matcher;
};

Result<SearchCall> begin_search(napi_env env, napi_callback_info info) {
  BRINDLE_TRY(args, get_args(env, info));
  BRINDLE_TRY(self, unwrap_zonode(env, args.this_arg));
  BRINDLE_TRY(matcher, build_matcher(env, args[0], self->doc().lang()));
  return SearchCall{self, std::move(matcher)};
}

// The receiver and a name argument.
struct NameCall {
  ZoNode* self;
  std::string name;
};

Result<NameCall> begin_name(napi_env env, napi_callback_info info) {
  BRINDLE_TRY(args, get_args(env, info));
  BRINDLE_TRY(self, unwrap_zonode(env, args.this_arg));
  BRINDLE_TRY(name, read_string(env, args[0]));
  return NameCall{self, std::move(name)};
}

}  // namespace

napi_value JsFind(napi_env env, napi_callback_info info) {
  return finish(env, [&]() -> Result<napi_value> {
    BRINDLE_TRY(call, begin_search(env, info));
    std::optional<MatchedNode> first;
    BRINDLE_TRY_STATUS(each_match(call.matcher, call.self->syntax(), [&](MatchedNode&& m) {
      first = std::move(m);
      return false;
    }));
    if (!first) return null_value(env);
    return node_from(env, *call.self, std::move(*first));
  }());
}

napi_value JsFindAll(napi_env env, napi_callback_info info) {
  return finish(env, [&]() -> Result<napi_value> {
    BRINDLE_TRY(call, begin_search(env, info));
    std::vector<MatchedNode> matches;
    BRINDLE_TRY_STATUS(each_match(call.matcher, call.self->syntax(), [&](MatchedNode&& m) {
      matches.push_back(std::move(m));
      return true;
    }));
    return nodes_to_array(env, *call.self, std::move(matches));
  }());
}

napi_value JsMatches(napi_env env, napi_callback_info info) {
  return finish(env, [&]() -> Result<napi_value> {
    BRINDLE_TRY(call, begin_search(env, info));
    BRINDLE_TRY(found, any_matches(call.matcher, {call.self->syntax()}));
    return make_bool(env, found);
  }());
}

napi_value JsInside(napi_env env, napi_callback_info info) {
  return finish(env, [&]() -> Result<napi_value> {
    BRINDLE_TRY(call, begin_search(env, info));
    SyntaxNode node = call.self->syntax();
    std::vector<SyntaxNode> path = collect_ancestor_path(node, node.doc()->root());
    std::vector<SyntaxNode> parent_first(path.rbegin(), path.rend());
    BRINDLE_TRY(found, any_matches(call.matcher, parent_first));
    return make_bool(env, found);
  }());
}

napi_value JsHas(napi_env env, napi_callback_info info) {
  return finish(env, [&]() -> Result<napi_value> {
    BRINDLE_TRY(call, begin_search(env, info));
    BRINDLE_TRY(found, any_descendant_matches(call.matcher, call.self->syntax()));
    return make_bool(env, found);
  }());
}

napi_value JsPrecedes(napi_env env, napi_callback_info info) {
  return finish(env, [&]() -> Result<napi_value> {
    BRINDLE_TRY(call, begin_search(env, info));
    BRINDLE_TRY(found, any_matches(call.matcher, following_siblings(call.self->syntax())));
    return make_bool(env, found);
  }());
}

napi_value JsFollows(napi_env env, napi_callback_info info) {
  return finish(env, [&]() -> Result<napi_value> {
    BRINDLE_TRY(call, begin_search(env, info));
    BRINDLE_TRY(found, any_matches(call.matcher, preceding_siblings(call.self->syntax())));
    return make_bool(env, found);
  }());
}

napi_value JsGetMatch(napi_env env, napi_callback_info info) {
  return finish(env, [&]() -> Result<napi_value> {
    BRINDLE_TRY(call, begin_name(env, info));
    const SyntaxNode* node = call.self->captures().find_single(call.name);
    if (node == nullptr) return null_value(env);
    return optional_node_from(env, *call.self, *node);
  }());
}

napi_value JsGetMultipleMatches(napi_env env, napi_callback_info info) {
  return finish(env, [&]() -> Result<napi_value> {
    BRINDLE_TRY(call, begin_name(env, info));
    std::vector<MatchedNode> nodes;
    for (const SyntaxNode& n : get_multi_capture(call.self->captures(), call.name)) {
      nodes.push_back(MatchedNode{n, CaptureEnv()});
    }
    return nodes_to_array(env, *call.self, std::move(nodes));
  }());
}

napi_value JsGetTransformed(napi_env env, napi_callback_info info) {
  return finish(env, [&]() -> Result<napi_value> {
    BRINDLE_TRY(call, begin_name(env, info));
    const std::u16string* text = call.self->captures().find_transformed(call.name);
    if (text == nullptr) return null_value(env);
    return make_string(env, utf16_to_utf8(*text));
  }());
}

}  // namespace brindle::napi
