// Overlap smoothing: SMPTE 421M, 8.5.
#include "vdec/support/vectors.hpp"
#include "vdec/vc1/filters.hpp"

namespace kpix::vc1 {
namespace {

// Eight lines a b | c d. The standard's weights are 8 times the sample itself, less or plus a difference.
HWY_INLINE void smooth(I16 (&v)[4]) {
  const I16 first_rounding = hn::OddEven(splat16(3), splat16(4));
  const I16 second_rounding = hn::OddEven(splat16(4), splat16(3));
  const I16 outer = v[0] - v[3];
  const I16 both = outer + v[1] - v[2];
  v[0] += hn::ShiftRight<3>(first_rounding - outer);
  v[1] += hn::ShiftRight<3>(second_rounding - both);
  v[2] += hn::ShiftRight<3>(first_rounding + both);
  v[3] += hn::ShiftRight<3>(second_rounding + outer);
}

}  // namespace

void smooth_vertical_edge(int16_t* first, ptrdiff_t stride) {
  const auto line = [=](int y) { return first - 2 + y * stride; };
  I16 v[4];
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    v[i] = hn::Combine(kI16, hn::LoadU(kHalfI16, line(2 * i + 1)), hn::LoadU(kHalfI16, line(2 * i)));
  }
  // Afterwards each vector holds one of the four positions for all eight lines, as smooth()
  // expects. The two rounds after it complete five over 32 samples, which restores the order.
  interleave<int16_t, 3>(v);
  smooth(v);
  interleave<int16_t, 2>(v);
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    hn::StoreU(hn::LowerHalf(v[i]), kHalfI16, line(2 * i));
    hn::StoreU(hn::UpperHalf(kHalfI16, v[i]), kHalfI16, line(2 * i + 1));
  }
}

void smooth_horizontal_edge(int16_t* first, ptrdiff_t stride) {
  I16 v[4];
#pragma GCC unroll 4
  // The sample at first lies just below the edge, so two lines on each side are loaded.
  for (int i = 0; i < 4; ++i) v[i] = hn::LoadU(kI16, first + (i - 2) * stride);
  smooth(v);
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) hn::StoreU(v[i], kI16, first + (i - 2) * stride);
}

}  // namespace kpix::vc1
