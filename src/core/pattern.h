// CompiledPattern: a code snippet compiled into a tree of PatternElement
// values taken from the snippet's own syntax tree, matched by the structural
// matcher (core/matcher.h).
//
// The element tree holds only kind ids, flags and texts: matching never
// looks at the pattern's document, which is released when compilation ends.
// A CompiledPattern is immutable after compilation (a caller may set another
// strictness before sharing it) and may be read from any number of threads.
//
// Nesting is limited to kMaxPatternDepth levels so that the recursive
// matcher cannot exhaust a thread's stack (a Node worker has 4 MB, and
// sanitizer builds use several times the normal frame size); a deeper
// snippet fails to compile with a Parse error.
#ifndef BRINDLE_CORE_PATTERN_H_
#define BRINDLE_CORE_PATTERN_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/error.h"
#include "core/document.h"
#include "core/kind_set.h"
#include "core/meta_var.h"
#include "language/language_id.h"

namespace brindle {

inline constexpr uint16_t kErrorKind = 65535;
inline constexpr size_t kMaxPatternDepth = 256;

// The values of the rule key "strictness"; kUnset marks a level not given.
enum class StrictnessLevel : uint8_t {
  kCst = 0,
  kSmart = 1,
  kAst = 2,
  kRelaxed = 3,
  kSignature = 4,
  kTemplate = 5,
  kUnset = 6,
};

// "cst", "smart", ... and back; nullopt for any other name.
std::optional<StrictnessLevel> strictness_from_name(std::string_view name);
std::string_view strictness_name(StrictnessLevel level);

struct PatternElement {
  enum class Type : uint8_t { kMetaVar, kLeaf, kBranch };

  Type type = Type::kLeaf;
  bool is_named = false;                 // Leaf
  uint16_t kind = 0;                     // Leaf, Branch; kErrorKind accepts any kind
  std::u16string text;                   // Leaf: the node's code units
  MetaVarToken meta;                     // MetaVar
  std::vector<PatternElement> children;  // Branch, missing nodes left out

  bool is_meta() const { return type == Type::kMetaVar; }
  bool is_ellipsis() const { return type == Type::kMetaVar && meta.is_ellipsis(); }
  bool is_unnamed_leaf() const { return type == Type::kLeaf && !is_named; }
};

struct CompiledPattern {
  PatternElement root;
  std::optional<uint16_t> root_kind;  // contextual patterns only
  StrictnessLevel strictness = StrictnessLevel::kSmart;

  // The kinds a match can have; nullopt when any kind can match.
  std::optional<KindSet> matchable_kinds() const;
};

// Kinds of PatternBuildError, in this order.
enum class PatternBuildErrorKind : int {
  kParse = 1,                // "Fails to parse the pattern query: `{}`"
  kNoContent = 2,            // "No AST root is detected. Please check the pattern source `{}`."
  kMultipleNode = 3,         // "Multiple AST nodes are detected. Please check the pattern source `{}`."
  kInvalidKind = 4,          // "Kind `{}` is invalid."
  kNoSelectorInContext = 5,  // "Fails to create Contextual pattern: selector `{}` matches no node in the context `{}`."
};

// Compiles an expanded pattern text (see prepare_pattern_text) for `lang`.
// With a selector, `text` is the context and the pattern is its first node,
// in pre-order from the root, of the selector's kind. Errors: a
// PatternBuildError (code PatternBuildErrorKind).
Result<CompiledPattern> compile_pattern(std::string_view text, LanguageId lang,
                                        std::optional<std::string_view> selector = std::nullopt);

// The element tree of a node, built without recursion. Branches deeper
// than kMaxPatternDepth are kept without their children: the tree is then
// kMaxPatternDepth + 1 levels deep, which compile_pattern refuses.
PatternElement build_pattern_element(SyntaxNode node);

// Whether the node stands for one node: exactly one child, or two of which
// the second is missing or has an empty kind name.
bool is_single_root(SyntaxNode node);

// Adds the names of every Single and NamedEllipsis meta-variable.
void collect_pattern_vars(const PatternElement& root, std::unordered_set<std::string>& names);

// A compact dump for tests, e.g. `call_expression(identifier"f" ...)`:
// Branch as kind(children), Leaf as kind"text" (unnamed: "text"), MetaVar as
// its token's debug text. Kind names come from `lang`'s grammar.
std::string dump_pattern(const PatternElement& root, LanguageId lang);

}  // namespace brindle

#endif  // BRINDLE_CORE_PATTERN_H_
