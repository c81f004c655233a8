// The inverse transforms (ITU-T H.264, 8.5.12.2 and 8.5.13.2), in the 16 bits that the standard allows them.
// They clear the coefficients that they read.
#pragma once

#include "vdec/support/vectors.hpp"

namespace kpix::h264 {

HWY_INLINE void transform_4(I16& d0, I16& d1, I16& d2, I16& d3) {
  const I16 a = d0 + d2, b = d0 - d2;
  const I16 c = hn::ShiftRight<1>(d1) - d3, e = d1 + hn::ShiftRight<1>(d3);
  d0 = a + e;
  d1 = b + c;
  d2 = b - c;
  d3 = a - e;
}

HWY_INLINE void transform_8(I16 (&d)[8]) {
  const I16 p = d[5] - d[3] - d[7] - hn::ShiftRight<1>(d[7]);
  const I16 q = d[1] + d[7] - d[3] - hn::ShiftRight<1>(d[3]);
  const I16 r = d[7] - d[1] + d[5] + hn::ShiftRight<1>(d[5]);
  const I16 s = d[3] + d[5] + d[1] + hn::ShiftRight<1>(d[1]);
  const I16 odd[4] = {s - hn::ShiftRight<2>(p), hn::ShiftRight<2>(q) - r, q + hn::ShiftRight<2>(r),
                      p + hn::ShiftRight<2>(s)};
  I16 even[4] = {d[0], d[2], d[4], d[6]};
  transform_4(even[0], even[1], even[2], even[3]);
  KPIX_UNROLL for (int i = 0; i < 4; ++i) {
    d[i] = even[i] + odd[i];
    d[7 - i] = even[i] - odd[i];
  }
}

template <size_t N>
HWY_INLINE void take_columns(int16_t* coefficients, I16 (&columns)[N]) {
  KPIX_UNROLL for (size_t i = 0; i < N; ++i) {
    columns[i] = hn::Load(kI16, coefficients + 8 * i);
    hn::Store(hn::Zero(kI16), kI16, coefficients + 8 * i);
  }
}

// Gives the four rows of a pair of 4x4 blocks. `dc` is added to their first columns.
HWY_INLINE void transform_pair(int16_t* coefficients, I16 dc, I16 (&rows)[4]) {
  I16 v[4];
  take_columns(coefficients, v);
  v[0] += dc;
  transform_4(v[0], v[1], v[2], v[3]);
  interleave<uint16_t, 2>(v);
  KPIX_UNROLL for (int i = 0; i < 2; ++i) {
    rows[2 * i] = zip_lower<uint64_t>(v[i], v[i + 2]);
    rows[2 * i + 1] = zip_upper<uint64_t>(v[i], v[i + 2]);
  }
  transform_4(rows[0], rows[1], rows[2], rows[3]);
}

HWY_INLINE void transform_8x8(int16_t* coefficients, I16 (&rows)[8]) {
  take_columns(coefficients, rows);
  transform_8(rows);
  interleave<uint16_t, 3>(rows);
  transform_8(rows);
}

// (value + 32) >> 6.
HWY_INLINE I16 round_residual(I16 value) { return hn::MulFixedPoint15(value, splat16(1 << (15 - 6))); }

// Adds rounded residuals to the two halves of a prediction.
HWY_INLINE U8 add_residual(U8 prediction, I16 lower, I16 upper) {
  return narrow(widen_lower(prediction) + lower, widen_upper(prediction) + upper);
}

}  // namespace kpix::h264
