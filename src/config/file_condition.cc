/*
 * Derives from a rule a condition on literal byte strings that a text must contain for the rule to
 * match, and tests texts against it before any parsing is needed. Patterns and regular expressions
 * supply the literals, the rule walk joins them with AND and OR, and constraints add terms for
 * captures that are sure to be bound. Wherever a literal cannot be shown to be required, the
 * formula weakens towards TRUE, because a condition that is too strong would lose matches while a
 * weak one only costs time. `FileCondition` then lays the formula out as a flat node array, which
 * `may_match` evaluates with substring searches.
 */
#include "config/file_condition.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "base/utf.h"
#include "config/rule/referent_rule.h"
#include "config/rule/relational_rule.h"

namespace brindle {
namespace {

using Op = LiteralFormula::Op;

// The UTF-8 bytes of U+FFFD. Conversion writes them in place of ill-formed input, so the original
// text need not contain them.
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// Counts occurrences, not distinct literals: or(and("a","b"),"a") counts three. The result is
// therefore an upper bound on the number of distinct literals.
size_t literal_count(const LiteralFormula& f) {
  switch (f.op) {
    case Op::kTrue:
      return 0;
    case Op::kLiteral:
      return 1;
    default: {
      size_t n = 0;
      for (const LiteralFormula& t : f.terms) n += literal_count(t);
      return n;
    }
  }
}

// Terms of the same operator are merged into their parent.
void flatten_into(Op op, LiteralFormula f, std::vector<LiteralFormula>& out) {
  // With op AND, and("a",and("b","c")) adds "a", "b" and "c", while a nested OR is added whole.
  if (f.op == op) {
    for (LiteralFormula& t : f.terms) flatten_into(op, std::move(t), out);
    return;
  }
  out.push_back(std::move(f));
}

// One AND or OR over flattened, deduplicated terms: the term itself when
// there is only one, TRUE when the whole would hold too many literals.
LiteralFormula combine(Op op, std::vector<LiteralFormula> flat) {
  // `flat` must not be empty; both callers deal with that case first.
  if (flat.size() == 1) return std::move(flat[0]);
  LiteralFormula f;
  f.op = op;
  f.terms = std::move(flat);
  // Giving up entirely is valid under AND and OR alike, whereas dropping one branch of an OR would
  // make the condition stronger.
  if (literal_count(f) > kMaxConditionLiterals) return LiteralFormula::always();
  return f;
}

void dedupe(std::vector<LiteralFormula>& terms) {
  std::vector<LiteralFormula> kept;
  std::unordered_set<std::string> seen;
  for (LiteralFormula& t : terms) {
    // The debug text serves as the identity of a term, and it is built before the term is moved.
    // The first occurrence stays in place. Order counts, so or("a","b") and or("b","a") are both
    // kept.
    if (seen.insert(t.debug()).second) kept.push_back(std::move(t));
  }
  terms = std::move(kept);
}

// Whether the UTF-16 text has a surrogate without its partner.
bool has_lone_surrogate(std::u16string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      // A proper pair such as D83D DE00 is stepped over as a whole; otherwise its second half
      // would be taken for a lone surrogate.
      if (i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        ++i;
        continue;
      }
      return true;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) return true;
  }
  return false;
}

// ---- regex literals

// A conservative reading of RE2 syntax: any construct it is unsure of
// makes the whole expression TRUE.
class RegexLiterals {
 public:
  // Only a view is kept, so the pattern text must outlive this object.
  explicit RegexLiterals(std::string_view p) : p_(p) {}

  LiteralFormula run() {
    LiteralFormula f = alternation(0);
    // Parsing can stop early without failing: in "a)b" the top level stops at the parenthesis, at
    // position 1 of 3. The unread rest could change the meaning, so the result is TRUE.
    if (failed_ || pos_ != p_.size()) return LiteralFormula::always();
    return f;
  }

 private:
  // What matters is whether the atom may be absent, not how often it repeats: "?" and "{0,3}"
  // count as kZeroOrMore, "{3}" as kOneOrMore.
  enum class Repeat : uint8_t { kOnce, kZeroOrMore, kOneOrMore };

  bool at_end() const { return pos_ >= p_.size(); }
  char peek() const { return p_[pos_]; }
  // The flag stays set for the rest of the parse. Whatever formula the callers return after it is
  // discarded by `run`.
  bool fail() {
    failed_ = true;
    return false;
  }

  LiteralFormula alternation(int depth) {
    // Each nested group adds one level, so this bounds the recursion on deeply parenthesized
    // patterns.
    if (depth > 64) {
      fail();
      return {};
    }
    std::vector<LiteralFormula> branches;
    branches.push_back(concatenation(depth));
    while (!failed_ && !at_end() && peek() == '|') {
      ++pos_;
      // An empty branch, as in "foo|", has no terms and becomes TRUE, which makes the whole
      // alternation TRUE.
      branches.push_back(concatenation(depth));
    }
    return LiteralFormula::any_of(std::move(branches));
  }

  // The repetition after an atom, consumed; fails on forms not read here.
  Repeat repeat() {
    if (at_end()) return Repeat::kOnce;
    Repeat r = Repeat::kOnce;
    char c = peek();
    if (c == '*' || c == '?') {
      ++pos_;
      r = Repeat::kZeroOrMore;
    } else if (c == '+') {
      ++pos_;
      r = Repeat::kOneOrMore;
    } else if (c == '{') {
      size_t q = pos_ + 1;
      const size_t digits = q;
      while (q < p_.size() && p_[q] >= '0' && p_[q] <= '9') ++q;
      if (q == digits) {
        fail();
        return r;
      }
      // Only the lower bound decides: "{0,5}" lets the atom vanish, "{2,5}" does not. A form
      // without a lower bound, such as "{,5}", has already failed above.
      const bool zero = std::all_of(p_.begin() + digits, p_.begin() + q, [](char d) { return d == '0'; });
      if (q < p_.size() && p_[q] == ',') {
        ++q;
        while (q < p_.size() && p_[q] >= '0' && p_[q] <= '9') ++q;
      }
      if (q >= p_.size() || p_[q] != '}') {
        fail();
        return r;
      }
      pos_ = q + 1;
      r = zero ? Repeat::kZeroOrMore : Repeat::kOneOrMore;
    } else {
      return r;
    }
    if (!at_end() && peek() == '?') ++pos_;  // non-greedy
    if (!at_end() && (peek() == '*' || peek() == '+' || peek() == '{' || peek() == '?')) fail();
    return r;
  }

  // `run` gathers characters that must stand next to each other. Anything of unknown text ends it,
  // so "ab.cd" gives and("ab","cd").
  LiteralFormula concatenation(int depth) {
    std::vector<LiteralFormula> terms;
    std::string run;
    auto flush = [&] {
      if (!run.empty()) terms.push_back(LiteralFormula::of(std::move(run)));
      // The string was moved from, so it is cleared to a known empty state before reuse.
      run.clear();
    };
    while (!failed_ && !at_end()) {
      const char c = peek();
      // The delimiter is left unread for the caller: `alternation` consumes the bar, and the
      // enclosing group its parenthesis.
      if (c == '|' || c == ')') break;
      std::string piece;  // one literal character, all its bytes
      bool literal = false;
      bool is_group = false;
      LiteralFormula group;
      if (c == '(') {
        ++pos_;
        if (!group_header()) return {};
        // A group such as "(?s)" ends with its header, so there is no body to parse and no closing
        // parenthesis to expect.
        if (flags_only_) {
          flags_only_ = false;
          continue;
        }
        group = alternation(depth + 1);
        if (failed_ || at_end() || peek() != ')') {
          fail();
          return {};
        }
        ++pos_;
        is_group = true;
      } else if (c == '[') {
        if (!skip_class()) return {};
      } else if (c == '.' || c == '^' || c == '$') {
        ++pos_;
      } else if (c == '\\') {
        if (pos_ + 1 >= p_.size()) {
          fail();
          return {};
        }
        const char d = p_[pos_ + 1];
        const auto ud = static_cast<unsigned char>(d);
        pos_ += 2;
        if (ud >= 0x80) {
          fail();
          return {};
        }
        // Escaped ASCII punctuation stands for itself, so "a\.b" yields the single literal "a.b".
        if (!std::isalnum(ud)) {
          piece.assign(1, d);
          literal = true;
        } else if (std::string_view("ntrfv").find(d) != std::string_view::npos) {
          static constexpr std::string_view kTo = "\n\t\r\f\v";
          piece.assign(1, kTo[std::string_view("ntrfv").find(d)]);
          literal = true;
        } else if (std::string_view("dDsSwWbBAz").find(d) == std::string_view::npos) {
          fail();  // \p, \x, \Q, \C, octal and the rest are not read here
          return {};
        }
      } else if (c == '*' || c == '+' || c == '?' || c == '{') {
        fail();  // a repetition with nothing before it
        return {};
      } else {
        const auto u = static_cast<unsigned char>(c);
        // The lead byte gives the character's length. Taking all its bytes as one piece makes a
        // following repetition apply to the character and not to its last byte.
        const size_t len = u < 0x80 ? 1 : u >= 0xF0 ? 4 : u >= 0xE0 ? 3 : 2;
        if (pos_ + len > p_.size()) {
          fail();
          return {};
        }
        piece.assign(p_.substr(pos_, len));
        pos_ += len;
        // U+FFFD also stands for invalid bytes: no part of a literal.
        literal = piece != kReplacementUtf8;
      }
      const Repeat r = repeat();
      if (failed_) return {};
      if (is_group) {
        // The text before the group is stored first, so that it is not joined to what follows:
        // "x(foo|bar)y" gives and("x",or("foo","bar"),"y"). An optional group adds no term but
        // still separates its neighbours.
        flush();
        if (r != Repeat::kZeroOrMore) terms.push_back(std::move(group));
        continue;
      }
      if (!literal) {
        flush();
        continue;
      }
      // An optional character is left out and splits the run: "ab?c" gives and("a","c"). A
      // repeated one occurs at least once directly after the run, but more copies may follow, so
      // "ab+c" gives and("ab","c") and not "abc".
      switch (r) {
        case Repeat::kOnce:
          run += piece;
          break;
        case Repeat::kZeroOrMore:
          flush();
          break;
        case Repeat::kOneOrMore:
          run += piece;
          flush();
          break;
      }
    }
    flush();
    return LiteralFormula::all_of(std::move(terms));
  }

  // After '(': the group's prefix. Sets flags_only_ for "(?flags)". Fails
  // for anything but plain, non-capturing and named groups and the flags
  // m, s and U (case folding, i, gives no literal).
  bool group_header() {
    if (at_end()) return fail();
    if (peek() != '?') return true;
    ++pos_;
    if (at_end()) return fail();
    if (peek() == 'P') {
      ++pos_;
      if (at_end() || peek() != '<') return fail();
    }
    if (peek() == '<') {
      // Lookbehind starts with the same character as a named group and must be told apart before
      // the search for the closing bracket.
      if (pos_ + 1 < p_.size() && (p_[pos_ + 1] == '=' || p_[pos_ + 1] == '!')) return fail();
      const size_t close = p_.find('>', pos_);
      if (close == std::string_view::npos) return fail();
      pos_ = close + 1;
      return true;
    }
    while (!at_end() && (peek() == 'm' || peek() == 's' || peek() == 'U' || peek() == '-')) ++pos_;
    if (at_end()) return fail();
    if (peek() == ':') {
      ++pos_;
      return true;
    }
    if (peek() == ')') {
      ++pos_;
      flags_only_ = true;
      return true;
    }
    return fail();
  }

  bool skip_class() {
    size_t q = pos_ + 1;
    if (q < p_.size() && p_[q] == '^') ++q;
    // A closing bracket in first place is a member of the class, so "[]a]" is one class. Ending
    // there would turn the rest into false literals.
    if (q < p_.size() && p_[q] == ']') ++q;
    while (q < p_.size() && p_[q] != ']') {
      if (p_[q] == '\\') {
        // This may step past the end when the pattern ends in a backslash; the check after the
        // loop catches it.
        q += 2;
      } else if (p_[q] == '[' && q + 1 < p_.size() && p_[q + 1] == ':') {
        const size_t close = p_.find(":]", q + 2);
        if (close == std::string_view::npos) return fail();
        q = close + 2;
      } else {
        ++q;
      }
    }
    if (q >= p_.size()) return fail();
    pos_ = q + 1;
    return true;
  }

  std::string_view p_;
  size_t pos_ = 0;
  bool failed_ = false;
  // Set by `group_header` and reset by `concatenation` before it reads on.
  bool flags_only_ = false;
};

// ---- rules

struct RuleWalk {
  std::vector<std::string_view> utils;  // the chain of matches followed
  int depth = 0;
};

LiteralFormula rule_formula_at(const CompiledRule& rule, RuleWalk& walk);

LiteralFormula referent_formula(const ReferentRule& referent, RuleWalk& walk) {
  // A util already on the chain refers back to itself. Stopping without a condition ends the
  // cycle.
  if (std::find(walk.utils.begin(), walk.utils.end(), referent.id) != walk.utils.end()) return {};
  // The shared pointer is held for the whole function, which keeps the table alive while `util`
  // points into it.
  std::shared_ptr<const LocalUtilTable> local = referent.local_utils.lock();
  if (!local) return {};
  const CompiledRule* util = find_local_util(*local, referent.id);
  if (util == nullptr) return {};  // a global util: not looked into
  walk.utils.push_back(referent.id);
  LiteralFormula f = rule_formula_at(*util, walk);
  walk.utils.pop_back();
  return f;
}

LiteralFormula rule_formula_at(const CompiledRule& rule, RuleWalk& walk) {
  // Returns before the increment, so the depth stays balanced. The limit also covers levels
  // entered through `matches`.
  if (walk.depth > 2 * kMaxRuleDepth) return {};
  ++walk.depth;
  LiteralFormula out;
  switch (rule.type()) {
    case RuleType::kPattern:
      out = pattern_formula(rule.as_pattern());
      break;
    case RuleType::kRegex:
      out = regex_formula(rule.as_regex().regex());
      break;
    case RuleType::kInside:
    case RuleType::kHas:
    case RuleType::kPrecedes:
    case RuleType::kFollows:
      // The related node is in the same document and matches the rule.
      out = rule_formula_at(rule.as_relation().rule, walk);
      break;
    case RuleType::kAll:
    case RuleType::kAny: {
      std::vector<LiteralFormula> terms;
      for (const CompiledRule& member : rule.as_composite().rules) terms.push_back(rule_formula_at(member, walk));
      // A member without a condition is simply dropped from an `all`, but turns an `any` into
      // TRUE, since a match could come through that member alone.
      out = rule.type() == RuleType::kAll ? LiteralFormula::all_of(std::move(terms))
                                          : LiteralFormula::any_of(std::move(terms));
      break;
    }
    case RuleType::kMatches:
      out = referent_formula(rule.as_matches(), walk);
      break;
    default:
      // A literal inside a `not` cannot be required: the rule may match just because that literal
      // is missing.
      break;  // not, kind, nthChild, range
  }
  --walk.depth;
  return out;
}

// Levels at which a matched pattern has bound every single meta-variable:
// only ellipses may be passed over there.
bool binds_every_single(StrictnessLevel level) {
  return level == StrictnessLevel::kCst || level == StrictnessLevel::kSmart || level == StrictnessLevel::kTemplate ||
         level == StrictnessLevel::kUnset;
}

// The single captures that every match of the rule has bound.
void always_bound(const CompiledRule& rule, std::unordered_set<std::string>& out) {
  // Other rule types, `any` and the relations among them, add no names. Missing a name is
  // harmless, as it only leaves a constraint out of the condition.
  if (rule.type() == RuleType::kPattern) {
    const CompiledPattern& p = rule.as_pattern();
    if (!binds_every_single(p.strictness)) return;
    std::vector<const PatternElement*> stack{&p.root};
    while (!stack.empty()) {
      const PatternElement* e = stack.back();
      stack.pop_back();
      if (e->is_meta()) {
        if (e->meta.kind == MetaVarKind::kSingle) out.insert(e->meta.name);
        continue;
      }
      for (const PatternElement& c : e->children) stack.push_back(&c);
    }
  } else if (rule.type() == RuleType::kAll) {
    for (const CompiledRule& member : rule.as_composite().rules) always_bound(member, out);
  }
}

}  // namespace

// ---- LiteralFormula

LiteralFormula LiteralFormula::of(std::string literal) {
  // An empty literal occurs in every text and so demands nothing.
  if (literal.empty() || literal.find(kReplacementUtf8) != std::string::npos) return always();
  LiteralFormula f;
  f.op = Op::kLiteral;
  f.literal = std::move(literal);
  return f;
}

LiteralFormula LiteralFormula::all_of(std::vector<LiteralFormula> terms) {
  std::vector<LiteralFormula> flat;
  for (LiteralFormula& t : terms) {
    // TRUE is neutral in an AND, so such terms disappear and the others keep their force.
    if (!t.is_true()) flatten_into(Op::kAnd, std::move(t), flat);
  }
  dedupe(flat);
  if (flat.size() > kMaxAndTerms) {
    // Dropping terms only weakens the condition: keep the literals most
    // likely to be rare, the longest, before any OR.
    std::stable_sort(flat.begin(), flat.end(), [](const LiteralFormula& a, const LiteralFormula& b) {
      const bool la = a.op == Op::kLiteral;
      const bool lb = b.op == Op::kLiteral;
      if (la != lb) return la;
      // Two terms that are not literals compare as equal, so the stable sort keeps them in their
      // original order, as it does literals of equal length.
      return la && a.literal.size() > b.literal.size();
    });
    flat.resize(kMaxAndTerms);
  }
  if (flat.empty()) return always();
  return combine(Op::kAnd, std::move(flat));
}

LiteralFormula LiteralFormula::any_of(std::vector<LiteralFormula> terms) {
  std::vector<LiteralFormula> flat;
  for (LiteralFormula& t : terms) {
    // One branch that is always possible makes the whole OR hold. For the same reason too many
    // branches give TRUE below instead of being cut down as in `all_of`.
    if (t.is_true()) return always();
    flatten_into(Op::kOr, std::move(t), flat);
  }
  dedupe(flat);
  // An empty any matches nothing; TRUE says so too, if less sharply.
  if (flat.empty() || flat.size() > kMaxOrTerms) return always();
  return combine(Op::kOr, std::move(flat));
}

std::string LiteralFormula::debug() const {
  switch (op) {
    case Op::kTrue:
      return "TRUE";
    case Op::kLiteral: {
      std::string out = "\"";
      for (char c : literal) {
        if (c == '\n') {
          out.append("\\n");
          continue;
        }
        // Quotes and backslashes are escaped so that a literal containing them cannot print like a
        // different formula, which `dedupe` would then discard.
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
      }
      return out + "\"";
    }
    default: {
      std::string out = op == Op::kAnd ? "and(" : "or(";
      for (size_t i = 0; i < terms.size(); ++i) {
        if (i > 0) out.append(",");
        out.append(terms[i].debug());
      }
      return out + ")";
    }
  }
}

LiteralFormula pattern_formula(const CompiledPattern& pattern) {
  // Signature compares leaves by their kinds alone.
  if (pattern.strictness == StrictnessLevel::kSignature) return {};
  // Only named leaves with sound text give literals; meta-variables and unnamed tokens add none.
  std::vector<LiteralFormula> terms;
  std::vector<const PatternElement*> stack{&pattern.root};
  while (!stack.empty()) {
    const PatternElement* e = stack.back();
    stack.pop_back();
    if (e->type == PatternElement::Type::kBranch) {
      // Children are pushed in reverse, so the stack yields the leaves in source order.
      for (auto c = e->children.rbegin(); c != e->children.rend(); ++c) stack.push_back(&*c);
    } else if (e->type == PatternElement::Type::kLeaf && e->is_named && !has_lone_surrogate(e->text)) {
      std::string text;
      append_utf16_as_utf8(e->text, text);
      terms.push_back(LiteralFormula::of(std::move(text)));
    }
  }
  return LiteralFormula::all_of(std::move(terms));
}

LiteralFormula regex_text_formula(std::string_view pattern) { return RegexLiterals(pattern).run(); }

LiteralFormula regex_formula(const Regex& regex) { return regex_text_formula(regex.pattern()); }

LiteralFormula rule_formula(const CompiledRule& rule) {
  RuleWalk walk;
  return rule_formula_at(rule, walk);
}

LiteralFormula configured_rule_formula(const ConfiguredRule& rule) {
  std::vector<LiteralFormula> terms;
  terms.push_back(rule_formula(rule.rule()));
  if (!rule.constraints().empty()) {
    // A constraint is checked only on a capture the match made.
    std::unordered_set<std::string> bound;
    always_bound(rule.rule(), bound);
    for (const auto& [name, constraint] : rule.constraints()) {
      // A capture that is not sure to be bound may leave its constraint unchecked, so requiring
      // that constraint's literals could reject a text that matches.
      if (bound.count(name) != 0) terms.push_back(rule_formula(constraint));
    }
  }
  return LiteralFormula::all_of(std::move(terms));
}

// ---- FileCondition

FileCondition::FileCondition(const LiteralFormula& formula) {
  // Without nodes `may_match` accepts any text. The limit on literals also keeps each literal
  // index within the fixed array used there.
  if (formula.is_true() || literal_count(formula) > kMaxConditionLiterals) return;
  nodes_.push_back({});
  add_at(formula, 0);
  debug_ = formula.debug();
}

void FileCondition::add_at(const LiteralFormula& f, uint32_t at) {
  Node node{f.op, 0, 0};
  if (f.op == Op::kLiteral) {
    // Equal literals share one index, so a text is searched for each of them at most once.
    auto it = std::find(literals_.begin(), literals_.end(), f.literal);
    node.index = static_cast<uint32_t>(it - literals_.begin());
    if (it == literals_.end()) literals_.push_back(f.literal);
    nodes_[at] = node;
    return;
  }
  node.index = static_cast<uint32_t>(nodes_.size());
  node.count = static_cast<uint32_t>(f.terms.size());
  // The node is stored before the array grows, and slots are passed as indexes because growth may
  // move the elements. The children take consecutive slots: and("a",or("b","c")) puts the AND at
  // 0, its terms at 1 and 2, and the terms of the OR at 3 and 4.
  nodes_[at] = node;
  nodes_.resize(nodes_.size() + f.terms.size());
  for (uint32_t i = 0; i < node.count; ++i) add_at(f.terms[i], node.index + i);
}

bool FileCondition::eval(uint32_t at, std::string_view bytes, int8_t* seen) const {
  const Node& node = nodes_[at];
  switch (node.op) {
    case Op::kTrue:
      return true;
    case Op::kLiteral: {
      // 0 means not searched yet, 1 found and -1 absent. The search runs only when evaluation
      // reaches the literal, and AND and OR stop at the first term that decides them.
      int8_t& s = seen[node.index];
      if (s == 0) {
        const std::string& lit = literals_[node.index];
        s = memmem(bytes.data(), bytes.size(), lit.data(), lit.size()) != nullptr ? 1 : -1;
      }
      return s > 0;
    }
    case Op::kAnd:
      for (uint32_t i = 0; i < node.count; ++i) {
        if (!eval(node.index + i, bytes, seen)) return false;
      }
      return true;
    case Op::kOr:
      for (uint32_t i = 0; i < node.count; ++i) {
        if (eval(node.index + i, bytes, seen)) return true;
      }
      return false;
  }
  return true;
}

bool FileCondition::may_match(std::string_view bytes) const {
  if (nodes_.empty()) return true;
  // The memo starts at zero and belongs to this call alone, so results from one text never carry
  // over to another.
  std::array<int8_t, kMaxConditionLiterals> seen{};
  return eval(0, bytes, seen.data());
}

}  // namespace brindle
