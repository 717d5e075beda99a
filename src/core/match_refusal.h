// Match refusals: how a matcher that reached one of its limits on a node
// tells the search driving it that "no match" was not an answer.
//
// A matcher that gives up records the reason on the calling thread; the
// first reason is kept until the next search on that thread starts
// (clear_match_refusal). Searches stop as soon as a reason is recorded and
// report it as their error instead of a partial result.
//
// Thread-safety: one record per thread; nothing is shared.
#ifndef BRINDLE_CORE_MATCH_REFUSAL_H_
#define BRINDLE_CORE_MATCH_REFUSAL_H_

#include <optional>
#include <utility>

#include "base/error.h"

namespace brindle {

namespace match_refusal_detail {
inline thread_local std::optional<Error> tl_refusal;
}  // namespace match_refusal_detail

// Keeps the first reason recorded since the last clear.
inline void record_match_refusal(Error reason) {
  if (!match_refusal_detail::tl_refusal) match_refusal_detail::tl_refusal = std::move(reason);
}

inline bool match_refused() { return match_refusal_detail::tl_refusal.has_value(); }

inline void clear_match_refusal() { match_refusal_detail::tl_refusal.reset(); }

// The recorded reason, if any; the record is cleared.
inline std::optional<Error> take_match_refusal() {
  std::optional<Error> out = std::move(match_refusal_detail::tl_refusal);
  match_refusal_detail::tl_refusal.reset();
  return out;
}

}  // namespace brindle

#endif  // BRINDLE_CORE_MATCH_REFUSAL_H_
