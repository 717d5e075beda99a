// FileCondition: a test on a file's raw bytes that every file holding a
// match of a rule passes, so that a file search can leave the others
// unparsed. It is a formula of literal byte strings under AND and OR, or
// TRUE (every file may match).
//
// Soundness is the whole point: a literal enters the formula only where the
// matcher compares exact text, so that any match implies its presence in
// the document's text. Sources:
//   - pattern leaves that are named and not meta-variables, at every
//     strictness but signature (which compares their kinds only); unnamed
//     leaves are never compared by text;
//   - regex rules: the literal runs that every match of the expression
//     contains, read off a conservative parse (no case folding, no classes);
//   - all (AND), any (OR), matches (the util's rule; cycles and chains
//     deeper than the rule limit give TRUE), relations (the related node is
//     in the same document), constraints on captures the main rule always
//     binds.
// Everything else (not, kind, nthChild, range, global utils) gives TRUE.
//
// A document's text is its bytes decoded as UTF-8; a literal is the UTF-8 of
// text the matcher compares. A literal that holds U+FFFD is dropped, since
// invalid bytes decode to it; every other literal occurs in the decoded
// text only where it occurs in the bytes, so the raw bytes can be tested.
//
// Immutable once built; may_match may run on any number of threads.
#ifndef BRINDLE_CONFIG_FILE_CONDITION_H_
#define BRINDLE_CONFIG_FILE_CONDITION_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/configured_rule.h"
#include "config/rule/rule.h"
#include "core/pattern.h"
#include "core/regex.h"

namespace brindle {

// The formula while it is built; simplified as it goes.
struct LiteralFormula {
  enum class Op : uint8_t { kTrue, kLiteral, kAnd, kOr };
  Op op = Op::kTrue;
  std::string literal;                // kLiteral
  std::vector<LiteralFormula> terms;  // kAnd, kOr: two or more

  static LiteralFormula always() { return {}; }
  // TRUE for an empty literal or one holding U+FFFD.
  static LiteralFormula of(std::string literal);
  static LiteralFormula all_of(std::vector<LiteralFormula> terms);
  static LiteralFormula any_of(std::vector<LiteralFormula> terms);

  bool is_true() const { return op == Op::kTrue; }
  // For tests: TRUE, "lit", and(...), or(...).
  std::string debug() const;
};

// At most this many literals in a formula; a larger one becomes TRUE (an
// AND keeps only its longest few terms before that).
inline constexpr size_t kMaxConditionLiterals = 32;
inline constexpr size_t kMaxAndTerms = 6;
inline constexpr size_t kMaxOrTerms = 16;

LiteralFormula pattern_formula(const CompiledPattern& pattern);
LiteralFormula regex_formula(const Regex& regex);
// `pattern` as the user wrote it (exposed for tests).
LiteralFormula regex_text_formula(std::string_view pattern);
LiteralFormula rule_formula(const CompiledRule& rule);
LiteralFormula configured_rule_formula(const ConfiguredRule& rule);

class FileCondition {
 public:
  FileCondition() = default;  // TRUE
  explicit FileCondition(const LiteralFormula& formula);
  static FileCondition for_rule(const ConfiguredRule& rule) { return FileCondition(configured_rule_formula(rule)); }

  // Whether a file with these bytes may hold a match.
  bool may_match(std::string_view bytes) const;
  bool always() const { return nodes_.empty(); }
  std::string debug() const { return debug_; }

 private:
  struct Node {
    LiteralFormula::Op op;
    uint32_t index;  // kLiteral: into literals_; kAnd/kOr: first child in nodes_
    uint32_t count;  // kAnd/kOr: number of children (contiguous after index)
  };
  void add_at(const LiteralFormula& f, uint32_t at);
  bool eval(uint32_t at, std::string_view bytes, int8_t* seen) const;

  std::vector<std::string> literals_;
  std::vector<Node> nodes_;  // nodes_[0] is the root when not empty
  std::string debug_ = "TRUE";
};

}  // namespace brindle

#endif  // BRINDLE_CONFIG_FILE_CONDITION_H_
