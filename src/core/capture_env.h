// CaptureEnv: the meta-variables bound by a match, and MatchedNode, a node
// together with the environment of the match that produced it.
#ifndef BRINDLE_CORE_CAPTURE_ENV_H_
#define BRINDLE_CORE_CAPTURE_ENV_H_

#include "core/document.h"

namespace brindle {

class CaptureEnv {
 public:
  bool empty() const { return true; }
};

struct MatchedNode {
  SyntaxNode node;
  CaptureEnv env;
};

}  // namespace brindle

#endif  // BRINDLE_CORE_CAPTURE_ENV_H_
