// Relational rules: inside (ancestors), has (descendants), precedes (later
// siblings) and follows (earlier siblings). Each searches its candidates in
// a fixed order for the first at which the relation's rule matches; that
// candidate is the related node. `stop_by` bounds the search and `field`
// (inside and has only) ties it to one field of the grammar.
//
// Candidates are tried with the caller's environment view itself, so the
// bindings of the candidate that matches stay, and so does whatever a
// failing candidate's rule leaves behind. Stop rules are tested with an
// environment of their own and bind nothing that the match keeps.
//
// Every walk uses tree cursors and no recursion: ancestors come from the
// cursor's path after it descended to the node, later siblings and
// descendants from cursor moves, earlier siblings from by-byte jumps
// backwards in growing windows (so reading the k nearest costs about k
// steps, not the node's index among its siblings).
#ifndef BRINDLE_CONFIG_RULE_RELATIONAL_RULE_H_
#define BRINDLE_CONFIG_RULE_RELATIONAL_RULE_H_

#include <cstdint>
#include <memory>
#include <optional>

#include "config/rule/rule.h"
#include "core/capture_env.h"
#include "core/document.h"

namespace brindle {

struct StopBy {
  enum class Kind : uint8_t { kNeighbor, kEnd, kRule };
  Kind kind = Kind::kNeighbor;
  std::unique_ptr<CompiledRule> rule;  // set for kRule only

  static StopBy neighbor() { return StopBy{}; }
  static StopBy end() { return StopBy{Kind::kEnd, nullptr}; }
  static StopBy stop_rule(CompiledRule rule) {
    return StopBy{Kind::kRule, std::make_unique<CompiledRule>(std::move(rule))};
  }
};

struct RelationalRule {
  CompiledRule rule;  // what the related node must match
  StopBy stop_by;
  std::optional<uint16_t> field;  // inside and has only
};

// The related node, or nothing.
std::optional<SyntaxNode> match_inside(const RelationalRule& relation, SyntaxNode node, CaptureView& env);
std::optional<SyntaxNode> match_has(const RelationalRule& relation, SyntaxNode node, CaptureView& env);
std::optional<SyntaxNode> match_precedes(const RelationalRule& relation, SyntaxNode node, CaptureView& env);
std::optional<SyntaxNode> match_follows(const RelationalRule& relation, SyntaxNode node, CaptureView& env);

// Names the meta-variables of the stop rule; none for neighbor and end.
void collect_stop_by_meta_vars(const StopBy& stop_by, MetaVarNames& out);
MetaVarNames stop_by_meta_vars(const StopBy& stop_by);

}  // namespace brindle

#endif  // BRINDLE_CONFIG_RULE_RELATIONAL_RULE_H_
