// The inverse transforms (RFC 6386, 14.3 and 14.4).
#pragma once

#include "vdec/support/vectors.hpp"

namespace kpix::vp8 {

// Blocks are transformed eight at a time, each in a lane of its own, so nothing is transposed between the
// passes.
inline constexpr int kGroupSize = 8, kBlockValues = 16;

// By raster position and block.
struct alignas(16) Coefficients {
  int16_t at[kBlockValues][kGroupSize];
};

// By row, block and column.
struct alignas(16) Residuals {
  int16_t at[4][kGroupSize][4];

  // A row of this block, an even one, and of the next. The pointer is to the whole array, since a pair spans
  // two of its innermost rows, which a plain C++ build of the vectors copies as bytes.
  HWY_INLINE I16 pair(int y, int block) const {
    return hn::Load(kI16, reinterpret_cast<const int16_t*>(at) + (y * kGroupSize + block) * 4);
  }
  HWY_INLINE void set_pair(int y, int block, I16 v) {
    hn::Store(v, kI16, reinterpret_cast<int16_t*>(at) + (y * kGroupSize + block) * 4);
  }
};

HWY_INLINE void dct_pass(I16& d0, I16& d1, I16& d2, I16& d3) {
  const auto cosine = [](I16 v) { return hn::SaturatedAdd(v, hn::MulHigh(v, splat16(20091))); };
  const auto sine = [](I16 v) { return v + hn::MulHigh(v, splat16(35468 - 65536)); };
  const I16 a = hn::SaturatedAdd(d0, d2), b = hn::SaturatedSub(d0, d2);
  const I16 c = hn::SaturatedSub(sine(d1), cosine(d3)), e = hn::SaturatedAdd(cosine(d1), sine(d3));
  d0 = hn::SaturatedAdd(a, e);
  d1 = hn::SaturatedAdd(b, c);
  d2 = hn::SaturatedSub(b, c);
  d3 = hn::SaturatedSub(a, e);
}

// (v + 4) >> 3.
HWY_INLINE I16 descale(I16 v) { return hn::MulFixedPoint15(v, splat16(1 << 12)); }

HWY_INLINE void inverse_dct(I16 (&v)[kBlockValues], Residuals& out) {
  KPIX_UNROLL for (int x = 0; x < 4; ++x) dct_pass(v[x], v[4 + x], v[8 + x], v[12 + x]);
  KPIX_UNROLL for (int y = 0; y < 4; ++y) {
    I16 row[] = {v[4 * y], v[4 * y + 1], v[4 * y + 2], v[4 * y + 3]};
    dct_pass(row[0], row[1], row[2], row[3]);
    interleave<int16_t, 2>(row);
    KPIX_UNROLL for (int i = 0; i < 4; ++i) out.set_pair(y, 2 * i, descale(row[i]));
  }
}

// For blocks without other coefficients.
HWY_INLINE void spread_dc(I16 dc, Residuals& out) {
  const I16 value = descale(dc);
  I16 row[] = {value, value, value, value};
  interleave<int16_t, 2>(row);
  KPIX_UNROLL for (int i = 0; i < 16; ++i) out.set_pair(i / 4, i % 4 * 2, row[i % 4]);
}

// One block, its upper rows in the first vector.
HWY_INLINE void inverse_wht(I16 (&v)[2]) {
  KPIX_UNROLL for (int pass = 0; pass < 2; ++pass) {
    const I16 reversed = hn::CombineShiftRightBytes<8>(kI16, v[1], v[1]);
    const I16 sums = v[0] + reversed, differences = v[0] - reversed;
    const I16 outer = zip_lower<uint64_t>(sums, differences), inner = zip_upper<uint64_t>(sums, differences);
    v[0] = outer + inner;
    v[1] = outer - inner;
    interleave<int16_t, 2>(v);
  }
  KPIX_UNROLL for (I16& half : v) half = hn::ShiftRight<3>(half + splat16(3));
}

HWY_INLINE U8 add_residual(U8 prediction, I16 lower, I16 upper) {
  return narrow(widen_lower(prediction) + lower, widen_upper(prediction) + upper);
}

}  // namespace kpix::vp8
