/*
 * Grows, combines and lists bit sets of kind ids, where the length in bits decides how many words
 * a set holds.
 */
#include "core/kind_set.h"

#include <algorithm>

namespace brindle {

void KindSet::insert(uint16_t kind) {
  if (kind >= length_) {
    // Inserting 70 into an empty set gives length 71, three words, and bit 6 of word 2.
    length_ = size_t{kind} + 1;
    words_.resize((length_ + 31) / 32, 0);
  }
  words_[kind >> 5] |= 1u << (kind & 31);
}

bool KindSet::empty() const {
  // Looks at the bits, as a set can have a length and no members.
  return std::all_of(words_.begin(), words_.end(), [](uint32_t w) { return w == 0; });
}

KindSet KindSet::united(const KindSet& other) const {
  KindSet out(std::max(length_, other.length_));
  for (size_t i = 0; i < out.words_.size(); ++i) {
    // Words past the shorter set's end count as zero.
    uint32_t a = i < words_.size() ? words_[i] : 0;
    uint32_t b = i < other.words_.size() ? other.words_[i] : 0;
    out.words_[i] = a | b;
  }
  return out;
}

KindSet KindSet::intersected(const KindSet& other) const {
  KindSet out(std::min(length_, other.length_));
  for (size_t i = 0; i < out.words_.size(); ++i) out.words_[i] = words_[i] & other.words_[i];
  // Bits past the new length would otherwise linger in the last word.
  if (out.length_ % 32 != 0 && !out.words_.empty()) out.words_.back() &= (1u << (out.length_ % 32)) - 1;
  return out;
}

std::vector<uint16_t> KindSet::members() const {
  std::vector<uint16_t> out;
  // The counter is wider than 16 bits, so a length of 65536 still ends the loop.
  for (size_t k = 0; k < length_; ++k) {
    if (contains(static_cast<uint16_t>(k))) out.push_back(static_cast<uint16_t>(k));
  }
  return out;
}

}  // namespace brindle
