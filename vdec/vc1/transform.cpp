// Dequantisation (SMPTE 421M, 8.1.3) and the 8 x 8 inverse transform (Annex A). Sums are 32-bit, so levels
// beyond the standard's ranges give the same samples on every processor.
#include "vdec/vc1/transform.hpp"

#include <hwy/highway.h>

#include "common/arithmetic.hpp"

namespace kpix::vc1 {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

constexpr hn::Full128<int16_t> kWords;
constexpr hn::Full64<int16_t> kHalfWords;
constexpr hn::Full128<int32_t> kSums;
constexpr hn::Full128<uint8_t> kBytes;
constexpr hn::Full64<uint8_t> kHalfBytes;
using Words = hn::Vec128<int16_t>;
using Sums = hn::Vec128<int32_t>;

HWY_INLINE Words splat(int value) { return hn::Set(kWords, static_cast<int16_t>(value)); }

HWY_INLINE void load_coefficients(const int16_t* levels, const Dequantiser& by, Words (&columns)[8]) {
  const Words scale = splat(2 * by.quant + by.half_step);
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) columns[i] = hn::LoadU(kWords, levels + 8 * i) * scale;
  if (!by.uniform) {
    // A product that is not 0 is at least the quantiser in size.
    const Words low = splat(-by.quant), high = splat(by.quant);
#pragma GCC unroll 8
    for (Words& column : columns) column += hn::Clamp(column, low, high);
  }
  columns[0] = hn::InsertLane(columns[0], 0, static_cast<int16_t>(levels[0] * by.dc_step));
}

// a x + b y for each pair of lanes (x, y).
HWY_INLINE Sums weigh(Words pairs, int a, int b) {
  const Words weights = hn::BitCast(kWords, hn::Set(kSums, b * 0x10000 + (a & 0xFFFF)));
  Sums rest = hn::Zero(kSums);
  const Sums sums = hn::ReorderWidenMulAccumulate(kSums, pairs, weights, hn::Zero(kSums), rest);
  return hn::RearrangeToOddPlusEven(sums, rest);
}

// Four 8-point transforms, unshifted. in[i] pairs each line's inputs i and i + 4.
HWY_INLINE void transform_lines(const Words* in, int rounding, Sums (&out)[8]) {
  const Sums sum = weigh(in[0], 12, 12) + hn::Set(kSums, rounding);
  const Sums difference = weigh(in[0], 12, -12) + hn::Set(kSums, rounding);
  const Sums outer = weigh(in[2], 16, 6), inner = weigh(in[2], 6, -16);
  const Sums even[4] = {sum + outer, difference + inner, difference - inner, sum - outer};
  const Sums odd[4] = {
      weigh(in[1], 16, 9) + weigh(in[3], 15, 4), weigh(in[1], 15, -16) + weigh(in[3], -4, -9),
      weigh(in[1], 9, 4) + weigh(in[3], -16, 15), weigh(in[1], 4, 15) + weigh(in[3], -9, -16)};
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    out[i] = even[i] + odd[i];
    out[7 - i] = even[i] - odd[i];
  }
}

// Of four vectors of four lane pairs.
HWY_INLINE void transpose_pairs(Words* v) {
  const auto zip = [](auto tag, Words& a, Words& b) {
    const auto first = hn::BitCast(tag, a), second = hn::BitCast(tag, b);
    a = hn::BitCast(kWords, hn::InterleaveLower(first, second));
    b = hn::BitCast(kWords, hn::InterleaveUpper(tag, first, second));
  };
  zip(kSums, v[0], v[2]);
  zip(kSums, v[1], v[3]);
  zip(kSums, v[0], v[1]);
  zip(kSums, v[2], v[3]);
}

// Columns of coefficients in, rows of residuals out.
HWY_INLINE void transform(Words (&v)[8]) {
  Words upper[4], lower[4];
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    upper[i] = hn::InterleaveLower(v[i], v[i + 4]);
    lower[i] = hn::InterleaveUpper(kWords, v[i], v[i + 4]);
  }
  Sums first[8], second[8];
  transform_lines(upper, 4, first);
  transform_lines(lower, 4, second);
  // Narrowing pairs rows i and i + 4, as the second pass wants them.
#pragma GCC unroll 8
  for (int x = 0; x < 8; ++x) {
    v[x] = hn::OddEven(hn::BitCast(kWords, hn::ShiftLeft<16 - 3>(second[x])),
                       hn::BitCast(kWords, hn::ShiftRight<3>(first[x])));
  }
  transpose_pairs(v);
  transpose_pairs(v + 4);
  transform_lines(v, 64, first);
  transform_lines(v + 4, 64, second);
#pragma GCC unroll 8
  for (int y = 0; y < 8; ++y) {
    const Sums extra = hn::Set(kSums, y / 4);
    v[y] = hn::Combine(kWords, hn::DemoteTo(kHalfWords, hn::ShiftRight<7>(second[y] + extra)),
                       hn::DemoteTo(kHalfWords, hn::ShiftRight<7>(first[y] + extra)));
  }
}

int flat_residual(int level, const Dequantiser& by) {
  const auto row = static_cast<int16_t>((12 * static_cast<int16_t>(level * by.dc_step) + 4) >> 3);
  return (12 * row + 64) >> 7;
}

HWY_INLINE void draw_row(Words residuals, Words offset, uint8_t* to) {
  hn::StoreU(hn::DemoteTo(kHalfBytes, hn::SaturatedAdd(residuals, offset)), kHalfBytes, to);
}

}  // namespace

void clear_blocks(int16_t* levels, int count) {
  for (int block = 0; block < count; ++block) {
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i)
      hn::StoreU(hn::Zero(kWords), kWords, levels + block * kBlockCoefficients + 8 * i);
  }
}

void dequantise(int16_t* levels, const Dequantiser& dequantiser) {
  Words columns[8];
  load_coefficients(levels, dequantiser, columns);
  for (int i = 0; i < 8; ++i) hn::StoreU(columns[i], kWords, levels + 8 * i);
}

void transform_to_residuals(const int16_t* levels, bool has_ac, const Dequantiser& dequantiser, int16_t* to,
                            ptrdiff_t stride) {
  Words rows[8];
  if (has_ac) {
    load_coefficients(levels, dequantiser, rows);
    transform(rows);
  } else {
#pragma GCC unroll 8
    for (Words& row : rows) row = splat(flat_residual(levels[0], dequantiser));
  }
#pragma GCC unroll 8
  for (int y = 0; y < 8; ++y) hn::StoreU(rows[y], kWords, to + y * stride);
}

void transform_to_pixels(const int16_t* levels, bool has_ac, const Dequantiser& dequantiser, int offset,
                         uint8_t* to, ptrdiff_t stride) {
  if (!has_ac) {
    const auto flat = hn::Set(kHalfBytes, clip_u8(flat_residual(levels[0], dequantiser) + offset));
#pragma GCC unroll 8
    for (int y = 0; y < 8; ++y) hn::StoreU(flat, kHalfBytes, to + y * stride);
    return;
  }
  Words rows[8];
  load_coefficients(levels, dequantiser, rows);
  transform(rows);
#pragma GCC unroll 8
  for (int y = 0; y < 8; ++y) draw_row(rows[y], splat(offset), to + y * stride);
}

void draw_residuals(const int16_t* from, ptrdiff_t from_stride, int width, int height, int offset,
                    uint8_t* to, ptrdiff_t to_stride) {
  for (int y = 0; y < height; ++y, from += from_stride, to += to_stride) {
    draw_row(hn::LoadU(kWords, from), splat(offset), to);
    if (width > 8) draw_row(hn::LoadU(kWords, from + 8), splat(offset), to + 8);
  }
}

void expand_range(uint8_t* samples, size_t count) {
  for (size_t i = 0; i < count; i += hn::Lanes(kBytes)) {
    const auto half = hn::SaturatedSub(hn::LoadU(kBytes, samples + i), hn::Set(kBytes, 64));
    hn::StoreU(hn::SaturatedAdd(half, half), kBytes, samples + i);
  }
}

}  // namespace kpix::vc1
