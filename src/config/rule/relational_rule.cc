#include "config/rule/relational_rule.h"

#include <tree_sitter/api.h>

#include <vector>

#include "config/rule/evaluate.h"
#include "core/cursor_pool.h"
#include "core/node_walk.h"
#include "core/ts_handles.h"

namespace brindle {
namespace {

// The inclusive stop of inside, precedes and follows: the candidate at which
// the stop rule matches is still tried, nothing after it is.
class InclusiveStop {
 public:
  explicit InclusiveStop(const StopBy& stop_by) : stop_by_(stop_by) {}

  // Whether the walk ends before `candidate`; otherwise tests the stop rule
  // there for the next call.
  bool ends_before(SyntaxNode candidate) {
    if (stopped_) return true;
    if (stop_by_.kind == StopBy::Kind::kRule) stopped_ = test_compiled_rule(candidate, *stop_by_.rule);
    return false;
  }
  // Neighbor: the first candidate only.
  bool neighbor_done(bool first) const { return stop_by_.kind == StopBy::Kind::kNeighbor && !first; }

 private:
  const StopBy& stop_by_;
  bool stopped_ = false;
};

bool is_field_child(TSNode parent, uint16_t field, TSNode child) {
  TSNode f = ts_node_child_by_field_id(parent, field);
  return !ts_node_is_null(f) && f.id == child.id;
}

}  // namespace

std::optional<SyntaxNode> match_inside(const RelationalRule& relation, SyntaxNode node, CaptureView& env) {
  PooledCursor pooled(ts_tree_root_node(node.raw().tree));
  TreeCursor& cursor = pooled.cursor();
  if (!locate_node(cursor, node.raw())) return std::nullopt;
  InclusiveStop stop(relation.stop_by);
  TSNode below = node.raw();
  bool first = true;
  // The cursor's path from the root is the ancestor path; going up reads it
  // nearest first.
  while (cursor.goto_parent()) {
    if (stop.neighbor_done(first) || rule_evaluation_exhausted()) return std::nullopt;
    first = false;
    SyntaxNode ancestor(node.doc(), cursor.node());
    if (stop.ends_before(ancestor)) return std::nullopt;
    const bool candidate = !relation.field || is_field_child(ancestor.raw(), *relation.field, below);
    below = ancestor.raw();
    if (!candidate) continue;
    if (std::optional<SyntaxNode> got = match_compiled_rule_with_env(relation.rule, ancestor, env)) return got;
  }
  return std::nullopt;
}

namespace {

// The searches below hold cursors; kept out of line so that match_has,
// through which a recursive util descends one field at a time, stays small.

// Pre-order over `top` and its descendants (top first when `include_top`),
// the first at which the rule matches.
[[gnu::noinline]] std::optional<SyntaxNode> search_subtree(const CompiledRule& rule, SyntaxNode top, bool include_top, CaptureView& env) {
  PooledCursor pooled(top.raw());
  TreeCursor& cursor = pooled.cursor();
  if (include_top) {
    if (std::optional<SyntaxNode> got = match_compiled_rule_with_env(rule, top, env)) return got;
  }
  if (!cursor.goto_first_child()) return std::nullopt;
  for (;;) {
    if (rule_evaluation_exhausted()) return std::nullopt;
    SyntaxNode current(top.doc(), cursor.node());
    if (std::optional<SyntaxNode> got = match_compiled_rule_with_env(rule, current, env)) return got;
    if (cursor.goto_first_child()) continue;
    while (!cursor.goto_next_sibling()) {
      if (!cursor.goto_parent()) return std::nullopt;
      // Back at the top: its subtree is done.
      if (cursor.node().id == top.raw().id) return std::nullopt;
    }
  }
}

// Depth first below `top`: each node is tried; a node that fails and
// matches the stop rule is not entered.
[[gnu::noinline]] std::optional<SyntaxNode> search_until_stop(const RelationalRule& relation, SyntaxNode top, CaptureView& env) {
  PooledCursor pooled(top.raw());
  TreeCursor& cursor = pooled.cursor();
  if (!cursor.goto_first_child()) return std::nullopt;
  for (;;) {
    if (rule_evaluation_exhausted()) return std::nullopt;
    SyntaxNode current(top.doc(), cursor.node());
    if (std::optional<SyntaxNode> got = match_compiled_rule_with_env(relation.rule, current, env)) return got;
    if (!test_compiled_rule(current, *relation.stop_by.rule) && cursor.goto_first_child()) continue;
    while (!cursor.goto_next_sibling()) {
      if (!cursor.goto_parent()) return std::nullopt;
      if (cursor.node().id == top.raw().id) return std::nullopt;
    }
  }
}

[[gnu::noinline]] std::optional<SyntaxNode> search_children(const CompiledRule& rule, SyntaxNode parent, CaptureView& env) {
  PooledCursor pooled(parent.raw());
  TreeCursor& cursor = pooled.cursor();
  if (!cursor.goto_first_child()) return std::nullopt;
  do {
    if (rule_evaluation_exhausted()) return std::nullopt;
    SyntaxNode child(parent.doc(), cursor.node());
    if (std::optional<SyntaxNode> got = match_compiled_rule_with_env(rule, child, env)) return got;
  } while (cursor.goto_next_sibling());
  return std::nullopt;
}

}  // namespace

std::optional<SyntaxNode> match_has(const RelationalRule& relation, SyntaxNode node, CaptureView& env) {
  const StopBy::Kind stop = relation.stop_by.kind;
  if (!relation.field) {
    switch (stop) {
      case StopBy::Kind::kNeighbor:
        return search_children(relation.rule, node, env);
      case StopBy::Kind::kEnd:
        return search_subtree(relation.rule, node, false, env);
      case StopBy::Kind::kRule:
        return search_until_stop(relation, node, env);
    }
  }
  TSNode f = ts_node_child_by_field_id(node.raw(), *relation.field);
  if (ts_node_is_null(f)) return std::nullopt;
  SyntaxNode field_child(node.doc(), f);
  switch (stop) {
    case StopBy::Kind::kNeighbor:
      return match_compiled_rule_with_env(relation.rule, field_child, env);
    case StopBy::Kind::kEnd:
      return search_subtree(relation.rule, field_child, true, env);
    case StopBy::Kind::kRule:
      if (std::optional<SyntaxNode> got = match_compiled_rule_with_env(relation.rule, field_child, env)) return got;
      if (test_compiled_rule(field_child, *relation.stop_by.rule)) return std::nullopt;
      return search_children(relation.rule, field_child, env);
  }
  return std::nullopt;
}

std::optional<SyntaxNode> match_precedes(const RelationalRule& relation, SyntaxNode node, CaptureView& env) {
  PooledCursor pooled(ts_tree_root_node(node.raw().tree));
  TreeCursor& cursor = pooled.cursor();
  if (!locate_node(cursor, node.raw())) return std::nullopt;
  InclusiveStop stop(relation.stop_by);
  bool first = true;
  while (cursor.goto_next_sibling()) {
    if (stop.neighbor_done(first) || rule_evaluation_exhausted()) return std::nullopt;
    first = false;
    SyntaxNode sibling(node.doc(), cursor.node());
    if (stop.ends_before(sibling)) return std::nullopt;
    if (std::optional<SyntaxNode> got = match_compiled_rule_with_env(relation.rule, sibling, env)) return got;
  }
  return std::nullopt;
}

std::optional<SyntaxNode> match_follows(const RelationalRule& relation, SyntaxNode node, CaptureView& env) {
  PrecedingSiblings siblings(node.raw());
  InclusiveStop stop(relation.stop_by);
  bool first = true;
  TSNode raw;
  while (siblings.next(&raw)) {
    if (stop.neighbor_done(first) || rule_evaluation_exhausted()) return std::nullopt;
    first = false;
    SyntaxNode sibling(node.doc(), raw);
    if (stop.ends_before(sibling)) return std::nullopt;
    if (std::optional<SyntaxNode> got = match_compiled_rule_with_env(relation.rule, sibling, env)) return got;
  }
  return std::nullopt;
}

}  // namespace brindle
