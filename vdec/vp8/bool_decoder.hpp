// The boolean entropy decoder (RFC 6386, 7).
#pragma once

#include <algorithm>
#include <array>

#include "common/bytes.hpp"
#include "vdec/vp8/kvp8td_tools.h"

namespace kpix::vp8 {

// Hot loops work on a copy, which stays in registers. With `Ahead`, whoever makes the copy has made sure that
// every load it makes lies before the end of the data, and the loads do not test it.
template <bool Ahead = false>
class BasicBoolDecoder : public kvp8td_bool_dec {
 public:
  using Word = size_t;
  static constexpr int kBoolsPerFill = 6;
  static constexpr uint32_t kEven = 128;
  static constexpr int kScale = 8 * sizeof(Word) - 8;
  // Whether fill() loads anything.
  static constexpr bool kWide = kScale >= 8 + 7 * kBoolsPerFill;

  explicit BasicBoolDecoder(Bytes data = {})
      : kvp8td_bool_dec{.range = UINT8_MAX, .next = data.data(), .end = data.data() + data.size()} {}
  explicit BasicBoolDecoder(const kvp8td_bool_dec& state) : kvp8td_bool_dec(state) {}

  bool exhausted() const { return next == end; }

  // The bits of a last, partial byte are not counted, and are loaded again the next time.
  [[gnu::always_inline]] void load() {
    const size_t whole_bytes = (kScale + 7 - count) / 8;
    Word fresh = 0;
    if (Ahead || __builtin_expect(end - next >= static_cast<ptrdiff_t>(sizeof(Word)), 1)) {
      fresh = load_be<Word>(next);
      next += whole_bytes;
    } else {
      const auto left = static_cast<size_t>(end - next);
      for (const uint8_t* byte = end; byte != next;) fresh = fresh >> 8 | Word{*--byte} << kScale;
      next += std::min(whole_bytes, left);
    }
    window |= fresh >> count;
    count |= kScale;
  }

  // Provides for kBoolsPerFill bools to be taken. Asking first whether bits are needed would be
  // mispredicted. A 32-bit window is too small for this, and is filled by the bools themselves.
  [[gnu::always_inline]] void fill() {
    if constexpr (kWide) load();
  }

  [[gnu::always_inline]] bool take(uint32_t prob) {
    const uint32_t split = split_by(prob);
    const Word scaled = Word{split} << kScale;
    if (window < scaled) {
      range = split;
      return false;
    }
    range -= split;
    window -= scaled;
    return true;
  }

  // These two are for bools that only go into a value: a branch on them would often be mispredicted.
  [[gnu::always_inline]] int take_bit(uint32_t prob) {
    const uint32_t split = split_by(prob);
    const Word scaled = Word{split} << kScale;
    const Word one = -Word{window >= scaled};
    window -= scaled & one;
    range = split + ((range - 2 * split) & static_cast<uint32_t>(one));
    return -static_cast<int>(one);
  }

  [[gnu::always_inline]] int take_sign(int magnitude) {
    normalise();
    const uint32_t split = (range + 1) >> 1;
    const Word scaled = Word{split} << kScale;
    const Word negative = -Word{window >= scaled};
    window -= scaled & negative;
    range = (range + 1 + static_cast<uint32_t>(negative)) >> 1;
    return (magnitude ^ static_cast<int>(negative)) - static_cast<int>(negative);
  }

  // 8.1, unrolled into branches.
  template <const auto& Tree, int Node = 0, int Depth = 0>
  [[gnu::always_inline]] uint8_t tree(const uint8_t* probs) {
    if constexpr (Depth > 0 && Node <= 0) {
      return -Node;
    } else {
      if constexpr (Depth % kBoolsPerFill == 0) fill();
      return take(probs[Node / 2]) ? tree<Tree, Tree[Node + 1], Depth + 1>(probs)
                                   : tree<Tree, Tree[Node], Depth + 1>(probs);
    }
  }

  [[gnu::always_inline]] bool read(uint32_t prob) {
    fill();
    return take(prob);
  }

  [[gnu::noinline]] uint32_t literal(int bits) {
    uint32_t value = 0;
    for (; bits > 0; --bits) value = value * 2 + read(kEven);
    return value;
  }

  bool flag() { return literal(1); }

  // A flag, then a magnitude and a sign; 0 without the flag.
  int8_t optional_signed(int bits) {
    if (!flag()) return 0;
    const auto magnitude = static_cast<int>(literal(bits));
    return static_cast<int8_t>(flag() ? -magnitude : magnitude);
  }

 private:
  [[gnu::always_inline]] uint32_t split_by(uint32_t prob) {
    // The product does not wait for the normalisation.
    const uint32_t product = range * prob;
    return ((product << normalise()) + (256 - prob)) >> 8;
  }

  // The shift is on every bool's chain of dependencies. Without lzcnt an x86-64 processor counts leading
  // zeros with bsr, which takes longer than a load from a table of 256 bytes that stays in the L1 cache.
  // Between bools the range is 1 to 255.
  [[gnu::always_inline]] int normalising_shift() const {
#if defined(__x86_64__) && !defined(__LZCNT__)
    static constexpr auto kShifts = [] {
      std::array<uint8_t, 256> shifts{};
      for (int value = 1; value < 256; ++value)
        shifts[value] = static_cast<uint8_t>(__builtin_clz(value) ^ 24);
      return shifts;
    }();
    return kShifts[range];
#else
    return __builtin_clz(range) ^ 24;
#endif
  }

  [[gnu::always_inline]] int normalise() {
    const int shift = normalising_shift();
    if (!kWide && count < 8u + shift) load();
    range <<= shift;
    window <<= shift;
    count -= shift;
    return shift;
  }
};

using BoolDecoder = BasicBoolDecoder<>;

}  // namespace kpix::vp8
