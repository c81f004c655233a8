// The inverse transforms (ITU-T H.264, 8.5.12.2 and 8.5.13.2), in the 16 bits that the standard allows them.
// They clear the coefficients that they read.
#pragma once

#include "vdec/support/vectors.hpp"

namespace kpix::h264 {

template <class V>
HWY_INLINE void transform_4(V& d0, V& d1, V& d2, V& d3) {
  const V a = d0 + d2, b = d0 - d2;
  const V c = hn::ShiftRight<1>(d1) - d3, e = d1 + hn::ShiftRight<1>(d3);
  d0 = a + e;
  d1 = b + c;
  d2 = b - c;
  d3 = a - e;
}

template <class V>
HWY_INLINE void transform_8(V (&d)[8]) {
  const V p = d[5] - d[3] - d[7] - hn::ShiftRight<1>(d[7]);
  const V q = d[1] + d[7] - d[3] - hn::ShiftRight<1>(d[3]);
  const V r = d[7] - d[1] + d[5] + hn::ShiftRight<1>(d[5]);
  const V s = d[3] + d[5] + d[1] + hn::ShiftRight<1>(d[1]);
  const V odd[4] = {s - hn::ShiftRight<2>(p), hn::ShiftRight<2>(q) - r, q + hn::ShiftRight<2>(r),
                    p + hn::ShiftRight<2>(s)};
  V even[4] = {d[0], d[2], d[4], d[6]};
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

// From the columns of a pair of 4x4 blocks to its four rows. Wider vectors hold more pairs, one to each 128
// bits.
template <class V>
HWY_INLINE void transform_columns(V (&v)[4], V (&rows)[4]) {
  transform_4(v[0], v[1], v[2], v[3]);
  interleave<uint16_t, 2>(v);
  KPIX_UNROLL for (int i = 0; i < 2; ++i) {
    rows[2 * i] = zip_lower<uint64_t>(v[i], v[i + 2]);
    rows[2 * i + 1] = zip_upper<uint64_t>(v[i], v[i + 2]);
  }
  transform_4(rows[0], rows[1], rows[2], rows[3]);
}

// Gives the four rows of a pair of 4x4 blocks. `dc` is added to their first columns.
HWY_INLINE void transform_pair(int16_t* coefficients, I16 dc, I16 (&rows)[4]) {
  I16 v[4];
  take_columns(coefficients, v);
  v[0] += dc;
  transform_columns(v, rows);
}

HWY_INLINE void transform_8x8(int16_t* coefficients, I16 (&rows)[8]) {
  take_columns(coefficients, rows);
  transform_8(rows);
  interleave<uint16_t, 3>(rows);
  transform_8(rows);
}

// (value + 32) >> 6.
template <class V>
HWY_INLINE V round_residual(V value) {
  return hn::MulFixedPoint15(value, hn::Set(hn::DFromV<V>(), int16_t{1 << (15 - 6)}));
}

// Adds rounded residuals to the two halves of a prediction.
HWY_INLINE U8 add_residual(U8 prediction, I16 lower, I16 upper) {
  return narrow(widen_lower(prediction) + lower, widen_upper(prediction) + upper);
}

#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
using Wide16 = hn::Vec256<int16_t>;
inline constexpr hn::Full256<int16_t> kWide16;

// Two pairs at once, `lower` in the lower 128 bits and `upper` above: in each half the steps of
// transform_pair.
HWY_INLINE void transform_two_pairs(int16_t* lower, int16_t* upper, I16 lower_dc, I16 upper_dc,
                                    Wide16 (&rows)[4]) {
  Wide16 v[4];
  KPIX_UNROLL for (int i = 0; i < 4; ++i) {
    v[i] = hn::Combine(kWide16, hn::Load(kI16, upper + 8 * i), hn::Load(kI16, lower + 8 * i));
    hn::Store(hn::Zero(kI16), kI16, lower + 8 * i);
    hn::Store(hn::Zero(kI16), kI16, upper + 8 * i);
  }
  v[0] += hn::Combine(kWide16, upper_dc, lower_dc);
  transform_columns(v, rows);
}

// Two 8x8 blocks at once, as transform_two_pairs takes two pairs, and their residuals rounded.
HWY_INLINE void transform_two_8x8(int16_t* lower, int16_t* upper, Wide16 (&rows)[8]) {
  KPIX_UNROLL for (int i = 0; i < 8; ++i) {
    rows[i] = hn::Combine(kWide16, hn::Load(kI16, upper + 8 * i), hn::Load(kI16, lower + 8 * i));
    hn::Store(hn::Zero(kI16), kI16, lower + 8 * i);
    hn::Store(hn::Zero(kI16), kI16, upper + 8 * i);
  }
  transform_8(rows);
  interleave<uint16_t, 3>(rows);
  transform_8(rows);
  KPIX_UNROLL for (Wide16& row : rows) row = round_residual(row);
}

// Adds a row of rounded residuals, its halves as in the halves of `wide`, to a prediction.
HWY_INLINE U8 add_residual(U8 prediction, Wide16 wide) {
  const Wide16 sum = hn::PromoteTo(kWide16, prediction) + wide;
  return narrow(hn::LowerHalf(kI16, sum), hn::UpperHalf(kI16, sum));
}
#endif

}  // namespace kpix::h264
