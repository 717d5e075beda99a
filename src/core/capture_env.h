// CaptureEnv: the meta-variables bound by a match; MatchedNode, a node with
// the environment of the match that produced it; CaptureView, the
// copy-on-write view through which matchers bind.
//
// An environment holds three maps keyed by meta-variable name (without the
// sigils): single captures (one node), multi captures (a node list, in
// document order) and transformed texts (UTF-16). Nodes borrow their
// documents. The maps are small flat vectors: an environment rarely holds
// more than a handful of names, an empty one owns no heap memory, and a
// copy is one allocation per non-empty map. Iteration order means nothing.
//
// CaptureView: a matcher reads the caller's environment through the view
// without copying it; the first write copies it (`mut`), and the copy
// reaches the caller only through `commit`. Dropping the view drops the
// copy, so a failed match leaves the caller's environment untouched.
// REQUIRES: the base environment outlives the view and is not changed while
// the view lives.
//
// Environments belong to one match on one thread; they are copied, never
// shared.
#ifndef BRINDLE_CORE_CAPTURE_ENV_H_
#define BRINDLE_CORE_CAPTURE_ENV_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/document.h"
#include "core/meta_var.h"

namespace brindle {

class CaptureEnv {
 public:
  using SingleMap = std::vector<std::pair<std::string, SyntaxNode>>;
  using MultiMap = std::vector<std::pair<std::string, std::vector<SyntaxNode>>>;
  using TransformedMap = std::vector<std::pair<std::string, std::u16string>>;

  bool empty() const { return single_.empty() && multi_.empty() && transformed_.empty(); }

  // Lookups; nullptr when the name is not in that map. Pointers stay valid
  // until the environment is next written.
  const SyntaxNode* find_single(std::string_view name) const;
  const std::vector<SyntaxNode>* find_multi(std::string_view name) const;
  const std::u16string* find_transformed(std::string_view name) const;

  const SingleMap& singles() const { return single_; }
  const MultiMap& multis() const { return multi_; }
  const TransformedMap& transforms() const { return transformed_; }

  // Plain stores, replacing an earlier value (no consistency check: see
  // bind_single_capture and bind_multi_capture for the matcher's rules).
  void set_single(std::string_view name, SyntaxNode node);
  void set_multi(std::string_view name, std::vector<SyntaxNode> nodes);
  void set_transformed(std::string_view name, std::u16string text);

  // Empties all three maps, keeping their capacity.
  void clear() {
    single_.clear();
    multi_.clear();
    transformed_.clear();
  }

  // Appends to the multi list "secondary" (created when absent).
  void add_secondary_node(SyntaxNode node);

 private:
  SingleMap single_;
  MultiMap multi_;
  TransformedMap transformed_;
};

struct MatchedNode {
  SyntaxNode node;
  CaptureEnv env;
};

class CaptureView {
 public:
  explicit CaptureView(const CaptureEnv& base) : base_(&base) {}
  // A view whose writes go straight into `env`, for an environment the
  // caller owns and throws away when the match fails (no copy is made).
  static CaptureView direct(CaptureEnv& env) {
    CaptureView view(env);
    view.direct_ = &env;
    return view;
  }
  // A nested view is a view over the parent's current state:
  // `CaptureView inner(outer.env());`, committed with commit(outer).
  CaptureView(const CaptureView&) = delete;
  CaptureView& operator=(const CaptureView&) = delete;
  CaptureView(CaptureView&&) = default;
  CaptureView& operator=(CaptureView&&) = delete;

  // The current state: the copy when one was made, else the base.
  const CaptureEnv& env() const { return copy_ ? *copy_ : *base_; }
  // Where writes go: the copy, made on first use (or a direct view's
  // environment).
  CaptureEnv& mut() {
    if (direct_ != nullptr) return *direct_;
    if (!copy_) copy_.emplace(*base_);
    return *copy_;
  }
  bool copied() const { return copy_.has_value(); }
  bool is_direct() const { return direct_ != nullptr; }

  // Hands the copy (when one was made) to `target`, replacing it; without
  // a copy `target` is left as it is. The view must not be used afterwards.
  void commit(CaptureEnv& target) && {
    if (copy_) {
      target = std::move(*copy_);
    } else if (direct_ != nullptr && direct_ != &target) {
      target = *direct_;
    }
  }
  void commit(CaptureView& parent) && {
    if (copy_) {
      parent.replace(std::move(*copy_));
    } else if (direct_ != nullptr && direct_ != &parent.env()) {
      parent.replace(*direct_);
    }
  }
  // The current state as an owned environment.
  CaptureEnv take() && { return copy_ ? std::move(*copy_) : *base_; }

 private:
  void replace(CaptureEnv env) {
    if (direct_ != nullptr) {
      *direct_ = std::move(env);
    } else {
      copy_ = std::move(env);
    }
  }

  const CaptureEnv* base_;
  CaptureEnv* direct_ = nullptr;
  std::optional<CaptureEnv> copy_;
};

inline CaptureEnv new_capture_env() { return CaptureEnv(); }
inline CaptureEnv clone_capture_env(const CaptureEnv& env) { return env; }

// Binds `name` to `node`. When the name is bound already, the two nodes must
// be structurally equal (the new node then replaces the old one); otherwise
// fails and changes nothing.
bool bind_single_capture(CaptureEnv& env, std::string_view name, SyntaxNode node);

// Binds `name` (nullopt for an anonymous ellipsis: nothing is stored) to
// `nodes` without their last `trailing` entries. A name bound already must
// hold the same named nodes, compared structurally (unnamed ones are passed
// over on both sides). Makes the view copy itself even when nothing ends up
// changing.
bool bind_multi_capture(CaptureView& view, std::optional<std::string_view> name, std::vector<SyntaxNode> nodes,
                        size_t trailing);

inline void add_secondary_node(CaptureEnv& env, SyntaxNode node) { env.add_secondary_node(node); }

// The text a token stands for, borrowed from a document or from `env`:
// NamedEllipsis, from its first node's start to its last node's end (none
// when the list is empty or unbound); Single, the bound node's text, else the
// transformed text under the name; Discard and Ellipsis, none.
std::optional<std::u16string_view> capture_text(const CaptureEnv& env, const MetaVarToken& token);

// A copy of the list bound to `name`; empty when unbound.
std::vector<SyntaxNode> get_multi_capture(const CaptureEnv& env, std::string_view name);

// Stores `text` under `name`, replacing an earlier value. When the text spans
// several lines and `source` is bound to a node, the text is re-indented
// from the indentation of that node's line down to column 0.
void insert_transformed(CaptureEnv& env, const MetaVarToken& source, std::string_view name, std::u16string text);

}  // namespace brindle

#endif  // BRINDLE_CORE_CAPTURE_ENV_H_
