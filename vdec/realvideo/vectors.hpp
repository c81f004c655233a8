// The vector types of the RealVideo 3 and 4 kernels.
#pragma once

#include <array>
#include <utility>

#include <hwy/highway.h>

namespace kpix::realvideo {

namespace hn = hwy::HWY_NAMESPACE;

inline constexpr hn::Full128<uint8_t> kBytes;
inline constexpr hn::Full64<uint8_t> kHalf;
inline constexpr hn::Full128<int16_t> kWords;
inline constexpr hn::Full128<uint16_t> kPairs;
using Samples = hn::Vec128<uint8_t>;
using Words = hn::Vec128<int16_t>;

HWY_INLINE Words words(int value) { return hn::Set(kWords, static_cast<int16_t>(value)); }

HWY_INLINE Words load_widened(const uint8_t* from) { return hn::PromoteTo(kWords, hn::LoadU(kHalf, from)); }
HWY_INLINE void store_saturated(Words values, uint8_t* to) {
  hn::StoreU(hn::DemoteTo(kHalf, values), kHalf, to);
}

HWY_INLINE Words clamp_around_zero(Words value, Words limit) {
  return hn::Clamp(value, hn::Neg(limit), limit);
}
HWY_INLINE Words clamp_to_sample(Words value) { return hn::Clamp(value, words(0), words(UINT8_MAX)); }

// Neighbouring samples that share a 16-bit lane.
HWY_INLINE Words first_of(Words pairs) { return pairs & words(UINT8_MAX); }
HWY_INLINE Words second_of(Words pairs) {
  return hn::BitCast(kWords, hn::ShiftRight<8>(hn::BitCast(kPairs, pairs)));
}
HWY_INLINE Words pair_up(Words first, Words second) { return first | hn::ShiftLeft<8>(second); }

// Interleaves in units of Lane: the lower halves, then the upper ones.
template <class Lane, class Vector>
HWY_INLINE std::pair<Vector, Vector> zip(Vector x, Vector y) {
  const hn::Full128<Lane> lanes;
  const hn::DFromV<Vector> back;
  return {hn::BitCast(back, hn::InterleaveLower(lanes, hn::BitCast(lanes, x), hn::BitCast(lanes, y))),
          hn::BitCast(back, hn::InterleaveUpper(lanes, hn::BitCast(lanes, x), hn::BitCast(lanes, y)))};
}

// Byte i of a shuffle's result is the byte that index i names, or 0 for kZero.
struct alignas(16) Shuffle : std::array<uint8_t, 16> {
  static constexpr uint8_t kZero = 0x80;

  template <class Vector>
  HWY_INLINE Vector operator()(Vector from) const {
    return hn::BitCast(hn::DFromV<Vector>(),
                       hn::TableLookupBytesOr0(hn::BitCast(kBytes, from), hn::Load(kBytes, data())));
  }
};

}  // namespace kpix::realvideo
