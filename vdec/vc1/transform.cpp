// Dequantisation (SMPTE 421M, 8.1.3) and the 8 x 8 inverse transform (Annex A). Sums are 32-bit, so levels
// beyond the standard's ranges give the same samples on every processor.
#include "vdec/vc1/transform.hpp"

#include "common/arithmetic.hpp"
#include "vdec/support/vectors.hpp"

namespace kpix::vc1 {
namespace {

// Scales all levels in 16 bits, where a product that is too large wraps. With quant 4 and
// half_step 0 the scale is 8, so level -3 becomes -24, or -28 when uniform is not set.
HWY_INLINE void load_coefficients(const int16_t* levels, const Dequantiser& by, I16 (&columns)[8]) {
  const I16 scale = splat16(2 * by.quant + by.half_step);
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) columns[i] = hn::LoadU(kI16, levels + 8 * i) * scale;
  if (!by.uniform) {
    // A product that is not 0 is at least the quantiser in size.
    const I16 low = splat16(-by.quant), high = splat16(by.quant);
#pragma GCC unroll 8
    // The clamp yields the quantiser with the product's sign, or 0 for 0. So a coefficient moves
    // away from 0 by one quantiser, and empty positions stay empty without a mask.
    for (I16& column : columns) column += hn::Clamp(column, low, high);
  }
  // The DC is made afresh from the raw level and its own step. This has to come last, since the
  // scale and the addition above would otherwise change it.
  columns[0] = hn::InsertLane(columns[0], 0, static_cast<int16_t>(levels[0] * by.dc_step));
}

// Four 8-point transforms, unshifted. in[i] pairs each line's inputs i and i + 4.
HWY_INLINE void transform_lines(const I16* in, int rounding, I32 (&out)[8]) {
  const I32 sum = dot(in[0], 12, 12) + hn::Set(kI32, rounding);
  const I32 difference = dot(in[0], 12, -12) + hn::Set(kI32, rounding);
  const I32 outer = dot(in[2], 16, 6), inner = dot(in[2], 6, -16);
  const I32 even[4] = {sum + outer, difference + inner, difference - inner, sum - outer};
  const I32 odd[4] = {dot(in[1], 16, 9) + dot(in[3], 15, 4), dot(in[1], 15, -16) + dot(in[3], -4, -9),
                      dot(in[1], 9, 4) + dot(in[3], -16, 15), dot(in[1], 4, 15) + dot(in[3], -9, -16)};
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    out[i] = even[i] + odd[i];
    out[7 - i] = even[i] - odd[i];
  }
}

// Columns of coefficients in, rows of residuals out.
HWY_INLINE void transform(I16 (&v)[8]) {
  I16 upper[4], lower[4];
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    // A 32-bit lane now holds two coefficients of one row, from columns i and i + 4. The first
    // pass therefore runs along the rows, 0 to 3 in upper and 4 to 7 in lower.
    upper[i] = hn::InterleaveLower(v[i], v[i + 4]);
    lower[i] = hn::InterleaveUpper(kI16, v[i], v[i + 4]);
  }
  I32 first[8], second[8];
  transform_lines(upper, 4, first);
  transform_lines(lower, 4, second);
  // Narrowing pairs rows i and i + 4, as the second pass wants them.
  KPIX_UNROLL for (int x = 0; x < 4; ++x) {
    upper[x] = narrow_pair<3>(first[x], second[x]);
    lower[x] = narrow_pair<3>(first[x + 4], second[x + 4]);
  }
  // Transposes the pairs, so that the second pass runs down the columns, 0 to 3 in upper and 4 to
  // 7 in lower.
  interleave<uint32_t, 2>(upper);
  interleave<uint32_t, 2>(lower);
  transform_lines(upper, 64, first);
  transform_lines(lower, 64, second);
#pragma GCC unroll 8
  for (int y = 0; y < 8; ++y) {
    // Rows 4 to 7 are rounded with 65 instead of 64.
    const I32 extra = hn::Set(kI32, y / 4);
    v[y] = hn::Combine(kI16, hn::DemoteTo(kHalfI16, hn::ShiftRight<7>(second[y] + extra)),
                       hn::DemoteTo(kHalfI16, hn::ShiftRight<7>(first[y] + extra)));
  }
}

// Follows a lone DC through both passes. The extra 1 of the lower rows can be left out: 12 * row +
// 65 is odd, never a multiple of 128, so it cannot change the result. Level 10 with dc_step 8
// gives 80, then 964 >> 3 = 120, then 1504 >> 7 = 11.
int flat_residual(int level, const Dequantiser& by) {
  const auto row = static_cast<int16_t>((12 * static_cast<int16_t>(level * by.dc_step) + 4) >> 3);
  return (12 * row + 64) >> 7;
}

HWY_INLINE void draw_row(I16 residuals, I16 offset, uint8_t* to) {
  store_saturated(hn::SaturatedAdd(residuals, offset), to);
}

}  // namespace

void clear_blocks(int16_t* levels, int count) {
  for (int block = 0; block < count; ++block) {
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) hn::StoreU(hn::Zero(kI16), kI16, levels + block * kBlockCoefficients + 8 * i);
  }
}

void dequantise(int16_t* levels, const Dequantiser& dequantiser) {
  I16 columns[8];
  load_coefficients(levels, dequantiser, columns);
  for (int i = 0; i < 8; ++i) hn::StoreU(columns[i], kI16, levels + 8 * i);
}

void transform_to_residuals(const int16_t* levels, bool has_ac, const Dequantiser& dequantiser, int16_t* to,
                            ptrdiff_t stride) {
  I16 rows[8];
  if (has_ac) {
    load_coefficients(levels, dequantiser, rows);
    transform(rows);
  } else {
#pragma GCC unroll 8
    for (I16& row : rows) row = splat16(flat_residual(levels[0], dequantiser));
  }
#pragma GCC unroll 8
  for (int y = 0; y < 8; ++y) hn::StoreU(rows[y], kI16, to + y * stride);
}

void transform_to_pixels(const int16_t* levels, bool has_ac, const Dequantiser& dequantiser, int offset,
                         uint8_t* to, ptrdiff_t stride) {
  if (!has_ac) {
    // One clipped value serves the whole block, so the flat case needs neither a transform nor a
    // saturated addition for each row.
    const auto flat = hn::Set(kHalfU8, clip_u8(flat_residual(levels[0], dequantiser) + offset));
#pragma GCC unroll 8
    for (int y = 0; y < 8; ++y) hn::StoreU(flat, kHalfU8, to + y * stride);
    return;
  }
  I16 rows[8];
  load_coefficients(levels, dequantiser, rows);
  transform(rows);
#pragma GCC unroll 8
  for (int y = 0; y < 8; ++y) draw_row(rows[y], splat16(offset), to + y * stride);
}

void draw_residuals(const int16_t* from, ptrdiff_t from_stride, int width, int height, int offset,
                    uint8_t* to, ptrdiff_t to_stride) {
  for (int y = 0; y < height; ++y, from += from_stride, to += to_stride) {
    // The strides count elements, which are 16-bit values in the source and bytes in the target.
    draw_row(hn::LoadU(kI16, from), splat16(offset), to);
    if (width > 8) draw_row(hn::LoadU(kI16, from + 8), splat16(offset), to + 8);
  }
}

void expand_range(uint8_t* samples, size_t count) {
  for (size_t i = 0; i < count; i += hn::Lanes(kU8)) {
    // Gives 2 * sample - 128, clipped: 50 becomes 0, 128 stays, and 200 gives 272, stored as 255.
    // The subtraction has to come first, because doubling would saturate every sample above 127.
    const auto half = hn::SaturatedSub(load16(samples + i), hn::Set(kU8, 64));
    store16(hn::SaturatedAdd(half, half), samples + i);
  }
}

}  // namespace kpix::vc1
