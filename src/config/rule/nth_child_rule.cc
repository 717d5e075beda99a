/*
 * Turns an nthChild value into a step and an offset, and tests a node's place among its named
 * siblings against them. Parsing gives either a position or a syntax error, and matching then
 * works on the numbers alone. A match walks the parent's children once with a pooled cursor, lets
 * the optional sub-rule filter or replace each candidate, and hands the resulting 0-based place to
 * the arithmetic test. Counting from the end changes only how that place is computed.
 */
#include "config/rule/nth_child_rule.h"

#include <tree_sitter/api.h>

#include <cstdint>
#include <limits>
#include <string>

#include "base/utf.h"
#include "config/rule/evaluate.h"
#include "config/rule/rule.h"
#include "config/rule/white_space.h"
#include "core/cursor_pool.h"
#include "core/node_walk.h"
#include "core/ts_handles.h"

namespace brindle {

// The special members are defined here because the header only forward-declares CompiledRule, and
// destroying the unique_ptr needs the complete type.
NthChildRule::NthChildRule() = default;
NthChildRule::NthChildRule(NthChildPosition p, std::unique_ptr<CompiledRule> of, bool rev)
    : position(p), of_rule(std::move(of)), reverse(rev) {}
NthChildRule::~NthChildRule() = default;
NthChildRule::NthChildRule(NthChildRule&&) noexcept = default;
NthChildRule& NthChildRule::operator=(NthChildRule&&) noexcept = default;

namespace {

// One more than the largest int32, so a negated capped number is still exactly the smallest int32,
// while a positive one is clamped down by clamp32.
constexpr int64_t kCap = int64_t{std::numeric_limits<int32_t>::max()} + 1;

Error invalid_syntax() {
  return Error("Invalid syntax", static_cast<int>(NthChildSyntaxErrorKind::kInvalidSyntax)).with_debug("InvalidSyntax");
}

Error illegal_character(char32_t c) {
  std::string ch;
  append_utf8(c, ch);
  return Error("Illegal character " + ch + " encountered", static_cast<int>(NthChildSyntaxErrorKind::kIllegalCharacter))
      .with_debug("IllegalCharacter('" + ch + "')");
}

int32_t clamp32(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// A state machine over single characters. "2n+1" stores 2 as number, moves it to step at the n,
// then reads 1 as the new number, giving {2, 1}; "-n+3" gives {-1, 3}. A text without n, such as
// "3", leaves step at 0.
Result<NthChildPosition> parse_formula(std::string_view text) {
  enum class State { kStart, kSigned, kNumber, kAfterN };
  State state = State::kStart;
  int64_t sign = 1;
  int64_t step = 0;
  int64_t number = 0;  // saturates at kCap, so no digit count can overflow
  bool sign_after_n = false;
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t c = decode_utf8(text, &pos);
    // Skipping leaves the state untouched, so digits split by white space join: "1 2" reads as 12.
    if (is_white_space(c)) continue;
    const bool is_digit = c >= '0' && c <= '9';
    const bool is_n = c == 'n' || c == 'N';
    const bool is_sign = c == '+' || c == '-';
    // Checked before the state, but only as characters are reached: in "n5x" the 5 already ends
    // parsing with a syntax error.
    if (!is_digit && !is_n && !is_sign) return illegal_character(c);
    switch (state) {
      case State::kStart:
        if (is_sign) {
          sign = c == '+' ? 1 : -1;
          sign_after_n = false;
          state = State::kSigned;
        } else if (is_digit) {
          number = c - '0';
          sign_after_n = false;
          state = State::kNumber;
        } else {
          step = sign;
          state = State::kAfterN;
        }
        break;
      case State::kSigned:
        if (is_sign) return invalid_syntax();
        if (is_digit) {
          number = c - '0';
          state = State::kNumber;
        } else {
          if (sign_after_n) return invalid_syntax();
          step = sign;
          state = State::kAfterN;
        }
        break;
      case State::kNumber:
        if (is_sign) return invalid_syntax();
        if (is_digit) {
          number = number * 10 + (c - '0');
          if (number > kCap) number = kCap;
        } else {
          // A digit run after the first n must be the offset, so a second n, as in "2n+3n", is
          // refused.
          if (sign_after_n) return invalid_syntax();
          step = number * sign;
          // Cleared so that a text ending at the n, such as "2n", gets offset 0 and not its
          // coefficient.
          number = 0;
          state = State::kAfterN;
        }
        break;
      case State::kAfterN:
        if (!is_sign) return invalid_syntax();
        sign = c == '+' ? 1 : -1;
        number = 0;
        sign_after_n = true;
        state = State::kSigned;
        break;
    }
  }
  // Empty or blank text, a lone sign and a dangling one as in "2n+" end here; ending right after n
  // is valid.
  if (state == State::kStart || state == State::kSigned) return invalid_syntax();
  return NthChildPosition{clamp32(step), clamp32(sign * number)};
}

}  // namespace

Result<NthChildPosition> parse_nth_position(const NthChildSimple& simple) {
  if (simple.is_numeric()) {
    uint64_t n = simple.number();
    // Numbers past the signed 32-bit range fit no position.
    if (n > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return NthChildPosition{0, 0};
    return NthChildPosition{0, static_cast<int32_t>(n)};
  }
  return parse_formula(simple.text());
}

bool nth_position_matches(NthChildPosition position, uint64_t index) {
  // Child counts are 32-bit, so p and d below fit in 64 bits exactly.
  if (index > std::numeric_limits<uint32_t>::max()) index = std::numeric_limits<uint32_t>::max();
  const int64_t p = static_cast<int64_t>(index) + 1;
  if (position.step == 0) return p == position.offset;
  const int64_t d = p - position.offset;
  const int64_t step = position.step;
  // The quotient is the n of the formula and must not be negative: with {-1, 3}, position 5 gives
  // 2 / -1 = -2 and fails. Division truncates towards zero, so d = -1 with step 2 passes the first
  // test and is rejected by the remainder. The 64-bit operands also keep the smallest int32
  // divided by -1 from overflowing.
  return d / step >= 0 && d % step == 0;
}

Error nth_child_invalid_rule(Error rule_error) {
  // The debug text is built before rule_error is moved into the new error below.
  std::string debug = "InvalidRule";
  if (!rule_error.debug().empty()) debug.append("(").append(rule_error.debug()).append(")");
  return Error("Invalid ofRule", std::move(rule_error), static_cast<int>(NthChildSyntaxErrorKind::kInvalidRule))
      .with_debug(debug);
}

std::optional<SyntaxNode> match_nth_child(const NthChildRule& rule, SyntaxNode node, CaptureView& env) {
  // The parent is reached by descending from the root by identity
  // (locate_parent), and the cursor then reads the parent's children.
  PooledCursor pooled(ts_tree_root_node(node.raw().tree));
  TreeCursor& cursor = pooled.cursor();
  if (!locate_parent(cursor, node.raw())) return std::nullopt;
  // The candidate list is not built: only the tested node's first and last
  // place in it and its length are needed (an ofRule that yields a related
  // node may put the tested node into the list more than once).
  const uintptr_t target = node.id();
  uint64_t count = 0;
  std::optional<uint64_t> first;
  uint64_t last = 0;
  if (cursor.goto_first_child()) {
    do {
      TSNode child = cursor.node();
      // In a do-while, continue jumps to the condition, so the cursor still advances past a
      // skipped child.
      if (!ts_node_is_named(child)) continue;
      SyntaxNode candidate(node.doc(), child);
      if (rule.of_rule) {
        // Every named sibling is tried, before and after the tested node:
        // its bindings stay in the caller's view.
        std::optional<SyntaxNode> got = match_compiled_rule_with_env(*rule.of_rule, candidate, env);
        if (!got) continue;
        candidate = *got;
      }
      if (candidate.id() == target) {
        if (!first) first = count;
        last = count;
      }
      ++count;
    } while (cursor.goto_next_sibling());
  }
  if (!first) return std::nullopt;
  // With five candidates and the node last seen at index 3, reverse gives 5 - 1 - 3 = 1, the
  // second from the end. No underflow is possible, since first being set means last is below
  // count.
  const uint64_t place = rule.reverse ? count - 1 - last : *first;
  if (!nth_position_matches(rule.position, place)) return std::nullopt;
  return node;
}

}  // namespace brindle
