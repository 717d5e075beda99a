// KindSet: a set of 16-bit kind ids as a bit set of 32-bit words with its
// length in bits. An id at or beyond the length is not a member, so a set
// made for one kind k has length k + 1 and ids above it cost one compare.
//
// "No set" (every kind may match) is expressed by the callers as an absent
// std::optional<KindSet>, never by a special set value. A plain value.
#ifndef BRINDLE_CORE_KIND_SET_H_
#define BRINDLE_CORE_KIND_SET_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brindle {

class KindSet {
 public:
  KindSet() = default;
  // An empty set of the given length in bits.
  explicit KindSet(size_t length) : words_((length + 31) / 32, 0), length_(length) {}

  static KindSet of(uint16_t kind) {
    KindSet set(size_t{kind} + 1);
    set.insert(kind);
    return set;
  }

  size_t length() const { return length_; }
  bool contains(uint16_t kind) const { return kind < length_ && ((words_[kind >> 5] >> (kind & 31)) & 1u) != 0; }
  // Adds `kind`, growing the length to kind + 1 when needed.
  void insert(uint16_t kind);
  bool empty() const;

  // Members of either set; length the larger of the two.
  KindSet united(const KindSet& other) const;
  // Members of both sets; length the smaller of the two.
  KindSet intersected(const KindSet& other) const;

  std::vector<uint16_t> members() const;

 private:
  std::vector<uint32_t> words_;
  size_t length_ = 0;
};

}  // namespace brindle

#endif  // BRINDLE_CORE_KIND_SET_H_
