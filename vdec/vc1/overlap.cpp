// Overlap smoothing: SMPTE 421M, 8.5.
#include <hwy/highway.h>

#include "vdec/vc1/filters.hpp"

namespace kpix::vc1 {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

constexpr hn::Full128<int16_t> kWords;
constexpr hn::Full64<int16_t> kHalfWords;
using Words = hn::Vec128<int16_t>;

// Eight lines a b | c d. The standard's weights are 8 times the sample itself, less or plus a difference.
HWY_INLINE void smooth(Words (&v)[4]) {
  const Words first_rounding = hn::OddEven(hn::Set(kWords, 3), hn::Set(kWords, 4));
  const Words second_rounding = hn::OddEven(hn::Set(kWords, 4), hn::Set(kWords, 3));
  const Words outer = v[0] - v[3];
  const Words both = outer + v[1] - v[2];
  v[0] += hn::ShiftRight<3>(first_rounding - outer);
  v[1] += hn::ShiftRight<3>(second_rounding - both);
  v[2] += hn::ShiftRight<3>(first_rounding + both);
  v[3] += hn::ShiftRight<3>(second_rounding + outer);
}

// Interleaves the first half of the 32 values with the second, which turns each one's index left by a bit.
HWY_INLINE void shuffle(Words (&v)[4]) {
  const Words a = v[0], b = v[1], c = v[2], d = v[3];
  v[0] = hn::InterleaveLower(a, c);
  v[1] = hn::InterleaveUpper(kWords, a, c);
  v[2] = hn::InterleaveLower(b, d);
  v[3] = hn::InterleaveUpper(kWords, b, d);
}

}  // namespace

void smooth_vertical_edge(int16_t* first, ptrdiff_t stride) {
  const auto line = [=](int y) { return first - 2 + y * stride; };
  Words v[4];
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i)
    v[i] = hn::Combine(kWords, hn::LoadU(kHalfWords, line(2 * i + 1)), hn::LoadU(kHalfWords, line(2 * i)));
  shuffle(v);
  shuffle(v);
  shuffle(v);
  smooth(v);
  shuffle(v);
  shuffle(v);
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    hn::StoreU(hn::LowerHalf(v[i]), kHalfWords, line(2 * i));
    hn::StoreU(hn::UpperHalf(kHalfWords, v[i]), kHalfWords, line(2 * i + 1));
  }
}

void smooth_horizontal_edge(int16_t* first, ptrdiff_t stride) {
  Words v[4];
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) v[i] = hn::LoadU(kWords, first + (i - 2) * stride);
  smooth(v);
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) hn::StoreU(v[i], kWords, first + (i - 2) * stride);
}

}  // namespace kpix::vc1
