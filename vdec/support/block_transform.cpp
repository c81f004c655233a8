/*
 * Turns 8x8 blocks of coefficients into samples with a fixed-point inverse DCT and writes them to
 * a picture, adds them to it or leaves them in the block. The full path is transform, which runs
 * butterflies over the rows, then over the columns, and hands each finished row to a callback that
 * decides where it goes. Blocks flagged as DC only skip this and get one value throughout. The put
 * and add functions for coefficient blocks clear the coefficients they use, while inverse_dct and
 * inverse_dct_blocks leave results in their place. Functions that write a whole macroblock to a
 * frame share for_each_block for the positions.
 */
#include "vdec/support/block_transform.hpp"

#include "common/arithmetic.hpp"
#include "platform/targets.hpp"
#include "vdec/support/vectors.hpp"

namespace kpix {
namespace {

// 2048 * sqrt(2) * cos(k * pi / 16), and 256 / sqrt(2).
constexpr int kW1 = 2841, kW2 = 2676, kW3 = 2408, kW5 = 1609, kW6 = 1108, kW7 = 565;
constexpr int kInverseRoot2 = 181;

// The inputs of four transforms, a lane each, in the pairs that are multiplied together: 0 and 4, 2 and 6,
// 1 and 7, 3 and 5. Wider vectors hold four transforms in each 128 bits.
template <class V>
struct PairsOf {
  V d04, d26, d17, d35;
};

template <class V>
struct OutputsOf {
  V at[kBlockSize];
};

// Of I32, whose alignment in the build without vectors a template argument would drop.
using Pairs = PairsOf<hn::Vec128<int32_t>>;
using Outputs = OutputsOf<hn::Vec128<int32_t>>;

HWY_INLINE I16 load_row(const int16_t* block, int row) {
  return hn::LoadU(kI16, block + row * kRasterStride);
}
HWY_INLINE void store_row(I16 values, int16_t* block, int row) {
  hn::StoreU(values, kI16, block + row * kRasterStride);
}

// Each argument holds the four pairs of one line, and each result holds the same pair of all four
// lines. Lane n belongs to argument n, so the order of the arguments fixes the lane order of the
// outputs too.
template <class V>
HWY_INLINE PairsOf<V> transpose(V a, V b, V c, V d) {
  V rows[] = {a, b, c, d};
  interleave<uint32_t, 2>(rows);
  return {rows[0], rows[1], rows[2], rows[3]};
}

// first x + second y for each pair (x, y) of 16-bit values in a 32-bit lane.
template <class V>
HWY_INLINE V weigh(V pairs, int first, int second) {
  const hn::DFromV<V> d;
  const hn::Repartition<int16_t, decltype(d)> halves;
  // The low half of each lane gets `first` and the high half `second`. Without the cast to
  // unsigned, a negative `first` such as -kW5 would borrow one from `second`.
  const auto weights = hn::BitCast(halves, hn::Set(d, second * 0x10000 + static_cast<uint16_t>(first)));
  V rest = hn::Zero(d);
  const V sum = hn::ReorderWidenMulAccumulate(d, hn::BitCast(halves, pairs), weights, hn::Zero(d), rest);
  // The accumulation may spread its products over sum and rest in an order that depends on the
  // target; this brings the two products of each lane together.
  return hn::RearrangeToOddPlusEven(sum, rest);
}

enum class Pass { kRows, kColumns };

// Four one-dimensional transforms, without the final shift: 8 for rows, 14 for columns.
template <Pass kPass, class V>
HWY_INLINE OutputsOf<V> butterflies(const PairsOf<V>& in) {
  constexpr hn::DFromV<V> d;
  // Rows gain a factor of 8 (2048 >> 8) and columns lose one of 64 (256 >> 14), leaving 1/8
  // overall. A lone DC of 100 is 800 after the rows, then (800 * 256 + 8192) >> 14 = 13.
  constexpr int kDcWeight = kPass == Pass::kRows ? 2048 : 256;
  const V rounding = hn::Set(d, kPass == Pass::kRows ? 128 : 8192);
  const auto product = [](V pair, int first, int second) {
    const V sum = weigh(pair, first, second);
    // The DC weight for columns is an eighth of that for rows, so the other products must come
    // down by 8 to the same scale; the 4 rounds them.
    return kPass == Pass::kRows ? sum : hn::ShiftRight<3>(sum + hn::Set(hn::DFromV<V>(), 4));
  };
  const auto over_root2 = [](V value) {
    return hn::ShiftRight<8>(value * hn::Set(hn::DFromV<V>(), kInverseRoot2) + hn::Set(hn::DFromV<V>(), 128));
  };
  const V a = product(in.d17, kW1, kW7), b = product(in.d17, kW7, -kW1);
  const V c = product(in.d35, kW3, kW5), e = product(in.d35, -kW5, kW3);
  const V odd0 = a + c, odd3 = b + e;
  const V odd1 = over_root2((a - c) + (b - e)), odd2 = over_root2((a - c) - (b - e));
  const V f = product(in.d26, kW2, kW6), g = product(in.d26, kW6, -kW2);
  // Each output contains either s or t exactly once, so rounding added here reaches all eight and
  // the final shift needs none of its own.
  const V s = weigh(in.d04, kDcWeight, kDcWeight) + rounding;
  const V t = weigh(in.d04, kDcWeight, -kDcWeight) + rounding;
  const V even0 = s + f, even1 = t + g, even2 = t - g, even3 = s - f;
  // Outputs i and 7 - i share their even part and differ in the sign of the odd part.
  return {{even0 + odd0, even1 + odd1, even2 + odd2, even3 + odd3, even3 - odd3, even2 - odd2, even1 - odd1,
           even0 - odd0}};
}

HWY_INLINE Outputs transform_rows(const int16_t* block, int a, int b, int c, int d) {
  // Reorders the eight words of a row to 0 4, 2 6, 1 7, 3 5, the pairs that PairsOf expects.
  alignas(16) static constexpr uint8_t kPairOrder[] = {0, 1, 8, 9, 4, 5, 12, 13, 2, 3, 14, 15, 6, 7, 10, 11};
  const auto order = hn::BitCast(kI16, hn::Load(hn::Full128<uint8_t>(), kPairOrder));
  const auto paired = [&](int row) {
    return hn::BitCast(kI32, hn::TableLookupBytes(load_row(block, row), order));
  };
  return butterflies<Pass::kRows>(transpose(paired(a), paired(b), paired(c), paired(d)));
}

// Hands each row of samples to emit(row, values). Rows are taken in an order that leaves each lane with one
// of the pairs that the columns need.
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
// narrow_pair of the two halves of outputs i and i + 1 of a pass, whose lower and upper 128 bits hold the
// two halves of a block: i in the lower 128 bits of the result and i + 1 in the upper, in half the
// instructions that narrowing each on its own takes.
template <int Shift, class V>
HWY_INLINE hn::Vec256<int16_t> narrow_two(const OutputsOf<V>& out, int i) {
  constexpr hn::Full256<int32_t> kWide;
  constexpr hn::Full256<int16_t> kWideI16;
  const V lower = hn::ConcatLowerLower(kWide, out.at[i + 1], out.at[i]);
  const V upper = hn::ConcatUpperUpper(kWide, out.at[i + 1], out.at[i]);
  // Shifting left by 16 - Shift puts the wanted bits of `upper` straight into the odd words: for a
  // shift of 14, bits 14 to 29 land in 16 to 31. Both halves keep the low 16 bits of the shifted
  // value, without saturation.
  return hn::OddEven(hn::BitCast(kWideI16, hn::ShiftLeft<16 - Shift>(upper)),
                     hn::BitCast(kWideI16, hn::ShiftRight<Shift>(lower)));
}

// Both halves of each pass at once, the second in the upper 128 bits: the same lanes as below.
template <class Emit>
HWY_INLINE void transform(const int16_t* block, Emit emit) {
  constexpr hn::Full256<int32_t> kWide;
  constexpr hn::Full256<uint8_t> kWideU8;
  alignas(32) static constexpr uint8_t kPairOrder[] = {0, 1, 8, 9, 4, 5, 12, 13, 2, 3, 14, 15, 6, 7, 10, 11,
                                                       0, 1, 8, 9, 4, 5, 12, 13, 2, 3, 14, 15, 6, 7, 10, 11};
  const auto order = hn::Load(kWideU8, kPairOrder);
  const auto paired = [&](int lower, int upper) KPIX_INLINE_LAMBDA {
    const auto rows = hn::Combine(hn::Full256<int16_t>(), load_row(block, upper), load_row(block, lower));
    return hn::BitCast(kWide, hn::TableLookupBytes(hn::BitCast(kWideU8, rows), order));
  };
  // The lower lanes hold rows 0, 2, 1, 3 and the upper ones rows 4, 6, 7, 5. Narrowing them
  // together therefore gives the pairs 0 4, 2 6, 1 7, 3 5 with no further shuffle.
  const auto rows =
      butterflies<Pass::kRows>(transpose(paired(0, 4), paired(2, 6), paired(1, 7), paired(3, 5)));
  const auto pair = [&](int lower)
                        KPIX_INLINE_LAMBDA { return hn::BitCast(kWide, narrow_two<8>(rows, lower)); };
  // The lower lanes now hold columns 0, 2, 4, 6 and the upper ones 1, 3, 5, 7, so the last
  // narrowing interleaves them into sample order.
  const auto columns = butterflies<Pass::kColumns>(transpose(pair(0), pair(2), pair(4), pair(6)));
#pragma GCC unroll 4
  for (int row = 0; row < kBlockSize; row += 2) {
    const auto two = narrow_two<14>(columns, row);
    emit(row, hn::LowerHalf(two));
    emit(row + 1, hn::UpperHalf(kI16, two));
  }
}
#else
HWY_INLINE bool is_zero(I16 values) { return hn::AllTrue(kI16, values == hn::Zero(kI16)); }

// The lower four rows are mostly empty.
template <class Emit>
HWY_INLINE void transform(const int16_t* block, Emit emit) {
  Outputs columns = transform_rows(block, 0, 2, 1, 3);
  const I16 lower = load_row(block, 4) | load_row(block, 5) | load_row(block, 6) | load_row(block, 7);
  if (is_zero(lower)) {
#pragma GCC unroll 8
    // Empty rows would transform to 128 >> 8 = 0, so zero upper halves give the same pairs as the
    // full path and save a row pass.
    for (I32& column : columns.at) column = hn::ShiftRight<8>(column) & hn::Set(kI32, UINT16_MAX);
  } else {
    // Partners follow the lane order 0, 2, 1, 3 of the first pass: row 4 joins 0, 6 joins 2, 7
    // joins 1 and 5 joins 3.
    const Outputs partners = transform_rows(block, 4, 6, 7, 5);
#pragma GCC unroll 8
    for (int i = 0; i < kBlockSize; ++i) {
      columns.at[i] = hn::BitCast(kI32, narrow_pair<8>(columns.at[i], partners.at[i]));
    }
  }
  const I32* in = columns.at;
  const Outputs even = butterflies<Pass::kColumns>(transpose(in[0], in[2], in[4], in[6]));
  const Outputs odd = butterflies<Pass::kColumns>(transpose(in[1], in[3], in[5], in[7]));
#pragma GCC unroll 8
  // The whole block has been read before the first emit, so a callback may overwrite it, as
  // inverse_dct and put_transformed do.
  for (int row = 0; row < kBlockSize; ++row) emit(row, narrow_pair<14>(even.at[row], odd.at[row]));
}
#endif

HWY_INLINE void put_flat(int16_t* block, uint8_t* to, ptrdiff_t stride) {
  const auto samples = hn::Set(kHalfU8, clip_u8(flat_sample(block[0])));
  // Only the DC is cleared: the DC-only flag must mean that the other 63 coefficients are zero
  // already, or they would stay for the block's next use.
  block[0] = 0;
#pragma GCC unroll 8
  for (int row = 0; row < kBlockSize; ++row) hn::StoreU(samples, kHalfU8, to + row * stride);
}

HWY_NOINLINE void put_transformed(int16_t* block, uint8_t* to, ptrdiff_t stride) {
  transform(block, [&](int row, I16 values) {
    store_saturated(values, to + row * stride);
    store_row(hn::Zero(kI16), block, row);
  });
}

HWY_INLINE void add_row(I16 residual, uint8_t* to) {
  // A plain 16-bit sum could wrap, turning a large positive residual into black. Saturating here
  // and again on storing makes 200 + 100 come out as 255.
  const I16 sum = hn::SaturatedAdd(load_widened(to), residual);
  store_saturated(sum, to);
}

// Writes each of four transforms along a line; the lines lie `across` apart.
void store_lines(const Outputs& outputs, int shift, int16_t* block, int along, int across) {
  for (int i = 0; i < kBlockSize; ++i) {
    alignas(16) int32_t lanes[4];
    hn::Store(outputs.at[i], kI32, lanes);
    for (int line = 0; line < 4; ++line) {
      block[i * along + line * across] = static_cast<int16_t>(lanes[line] >> shift);
    }
  }
}

// Calls visit(block, samples, stride) for the six blocks of a macroblock.
template <class Visit>
HWY_INLINE void for_each_block(const kpixc_frmbuf& frame, int mb_x, int mb_y, Visit visit) {
  const ptrdiff_t luma_stride = frame.luma_stride, chroma_stride = frame.chroma_stride;
  // The stride counts samples, so a macroblock row is 16 strides: with a stride of 64, macroblock
  // (2, 1) starts at (64 + 2) * 16 = 1056, which is 16 rows and 32 samples in.
  uint8_t* const luma = frame.plane[0] + (mb_y * luma_stride + mb_x) * 2 * kBlockSize;
  const ptrdiff_t chroma = (mb_y * chroma_stride + mb_x) * kBlockSize;
#pragma GCC unroll 4
  for (int i = 0; i < kLumaBlocks; ++i) {
    visit(i, luma + (i / 2 * luma_stride + i % 2) * kBlockSize, luma_stride);
  }
  visit(kLumaBlocks, frame.plane[1] + chroma, chroma_stride);
  visit(kLumaBlocks + 1, frame.plane[2] + chroma, chroma_stride);
}

}  // namespace

void dequantise_block(int16_t* block, LevelScale scale, bool keep_dc) {
  const I16 step = splat16(scale.step);
  const I16 offset = splat16(scale.offset);
#pragma GCC unroll 8
  for (int row = 0; row < kBlockSize; ++row) {
    const I16 levels = load_row(block, row);
    // The clamp yields -1, 0 or 1, so the offset moves a level away from zero and a zero stays
    // zero. With step 10 and offset 4, a level of -3 becomes -30 - 4 = -34.
    const I16 signs = hn::Clamp(levels, splat16(-1), splat16(1));
    const I16 scaled = levels * step + signs * offset;
    // As a lane count, keep_dc selects either the first lane or none, and only row 0 contains the
    // DC.
    store_row(row == 0 ? hn::IfThenElse(hn::FirstN(kI16, keep_dc), levels, scaled) : scaled, block, row);
  }
}

void put_block(int16_t* block, bool dc_only, uint8_t* to, ptrdiff_t stride) {
  dc_only ? put_flat(block, to, stride) : put_transformed(block, to, stride);
}

[[gnu::flatten]] void put_macroblock(int16_t* raster, const uint8_t* dc_only, const kpixc_frmbuf& frame,
                                     int mb_x, int mb_y) {
  for_each_block(frame, mb_x, mb_y, [&](int i, uint8_t* to, ptrdiff_t stride) {
    put_block(raster + kBlockOrigins[i], dc_only[i], to, stride);
  });
}

void put_quantised_macroblock(int16_t* raster, const uint8_t* dc_only, LevelScale scale,
                              const kpixc_frmbuf& frame, int mb_x, int mb_y) {
  for_each_block(frame, mb_x, mb_y, [&](int i, uint8_t* to, ptrdiff_t stride) {
    int16_t* const block = raster + kBlockOrigins[i];
    // Neither path scales the DC, so it must arrive already dequantised.
    if (dc_only[i]) return put_flat(block, to, stride);
    dequantise_block(block, scale, true);
    put_transformed(block, to, stride);
  });
}

void add_block(int16_t* block, bool dc_only, uint8_t* to, ptrdiff_t stride) {
  if (dc_only) {
    // The exchange reads the DC and clears it in one step, leaving a DC-only block empty as the
    // full path does.
    const I16 flat = splat16(flat_sample(std::exchange(block[0], 0)));
    for (int row = 0; row < kBlockSize; ++row) add_row(flat, to + row * stride);
    return;
  }
  transform(block, [&](int row, I16 values) {
    add_row(values, to + row * stride);
    store_row(hn::Zero(kI16), block, row);
  });
}

void transform_four_rows(int16_t* block) {
  // Lanes must be in plain row order here, because store_lines writes lane n back to line n.
  store_lines(transform_rows(block, 0, 1, 2, 3), 8, block, 1, kRasterStride);
}

void transform_four_columns(int16_t* block) {
  const auto pair = [&](int first, int second) {
    const auto half = [&](int row) {
      return hn::ZeroExtendVector(kI16, hn::LoadU(hn::Full64<int16_t>(), block + row * kRasterStride));
    };
    return hn::BitCast(kI32, hn::InterleaveLower(half(first), half(second)));
  };
  // Each lane already belongs to one column after the interleaving, so no transpose is needed.
  // Input is expected at the scale that a row pass leaves, eight times the coefficients.
  store_lines(butterflies<Pass::kColumns>(Pairs{pair(0, 4), pair(2, 6), pair(1, 7), pair(3, 5)}), 14, block,
              kRasterStride, 1);
}

void inverse_dct(int16_t* block) {
  transform(block, [&](int row, I16 values) { store_row(values, block, row); });
}
KPIX_ROAD_ENTRY(inverse_dct, inverse_dct);

void fill_block(int16_t* block, int value) {
  for (int row = 0; row < kBlockSize; ++row) store_row(splat16(value), block, row);
}

void inverse_dct_blocks(int16_t* raster, unsigned pattern, const uint8_t* dc_only) {
  for (int i = 0; i < kBlocks; ++i) {
    // Blocks outside the pattern keep whatever they hold. A null dc_only sends every block in the
    // pattern through the full transform.
    if (!(pattern & pattern_bit(i))) continue;
    int16_t* block = raster + kBlockOrigins[i];
    if (dc_only && dc_only[i]) {
      fill_block(block, flat_sample(block[0]));
    } else {
      inverse_dct(block);
    }
  }
}

void store_samples(const int16_t* from, int size, uint8_t* to, ptrdiff_t stride) {
  for (int row = 0; row < size; ++row) {
    // Columns are written eight at a time, so size must be a multiple of 8; a size of 12 would
    // write 16 samples a row.
    for (int x = 0; x < size; x += kBlockSize) {
      store_saturated(load_row(from + x, row), to + row * stride + x);
    }
  }
}

void add_samples(const int16_t* from, int from_stride, uint8_t* to, ptrdiff_t stride) {
  for (int row = 0; row < kBlockSize; ++row) {
    // from_stride counts 16-bit values, not bytes, and the source is left as it was.
    add_row(hn::LoadU(kI16, from + row * from_stride), to + row * stride);
  }
}

void store_macroblock(const int16_t* raster, const kpixc_frmbuf& frame, int mb_x, int mb_y) {
  for_each_block(frame, mb_x, mb_y, [&](int i, uint8_t* to, ptrdiff_t stride) {
    // The raster must already hold finished samples: they are only saturated to 8 bits, and the
    // raster is not cleared.
    store_samples(raster + kBlockOrigins[i], kBlockSize, to, stride);
  });
}

}  // namespace kpix
