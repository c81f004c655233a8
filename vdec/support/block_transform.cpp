#include "vdec/support/block_transform.hpp"

#include <hwy/highway.h>

#include "common/arithmetic.hpp"

namespace kpix {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

constexpr hn::Full128<int16_t> kWords;
constexpr hn::Full128<int32_t> kInts;
constexpr hn::Full128<int64_t> kLongs;
constexpr hn::Full64<uint8_t> kSamples;
using Words = hn::Vec128<int16_t>;
using Ints = hn::Vec128<int32_t>;

// 2048 * sqrt(2) * cos(k * pi / 16), and 256 / sqrt(2).
constexpr int kW1 = 2841, kW2 = 2676, kW3 = 2408, kW5 = 1609, kW6 = 1108, kW7 = 565;
constexpr int kInverseRoot2 = 181;

// The inputs of four transforms, a lane each, in the pairs that are multiplied together: 0 and 4, 2 and 6,
// 1 and 7, 3 and 5.
struct Pairs {
  Ints d04, d26, d17, d35;
};

struct Outputs {
  Ints at[kBlockSize];
};

HWY_INLINE Words load_row(const int16_t* block, int row) {
  return hn::LoadU(kWords, block + row * kRasterStride);
}
HWY_INLINE void store_row(Words values, int16_t* block, int row) {
  hn::StoreU(values, kWords, block + row * kRasterStride);
}

HWY_INLINE bool is_zero(Words values) { return hn::AllTrue(kWords, values == hn::Zero(kWords)); }

HWY_INLINE Ints dot(Ints pair, int first, int second) {
  const Words weights = hn::BitCast(kWords, hn::Set(kInts, second * 65536 + static_cast<uint16_t>(first)));
  Ints rest = hn::Zero(kInts);
  const Ints sum =
      hn::ReorderWidenMulAccumulate(kInts, hn::BitCast(kWords, pair), weights, hn::Zero(kInts), rest);
  return hn::RearrangeToOddPlusEven(sum, rest);
}

HWY_INLINE Pairs transpose(Ints a, Ints b, Ints c, Ints d) {
  const auto ab_low = hn::BitCast(kLongs, hn::InterleaveLower(kInts, a, b));
  const auto ab_high = hn::BitCast(kLongs, hn::InterleaveUpper(kInts, a, b));
  const auto cd_low = hn::BitCast(kLongs, hn::InterleaveLower(kInts, c, d));
  const auto cd_high = hn::BitCast(kLongs, hn::InterleaveUpper(kInts, c, d));
  return {hn::BitCast(kInts, hn::ConcatLowerLower(kLongs, cd_low, ab_low)),
          hn::BitCast(kInts, hn::ConcatUpperUpper(kLongs, cd_low, ab_low)),
          hn::BitCast(kInts, hn::ConcatLowerLower(kLongs, cd_high, ab_high)),
          hn::BitCast(kInts, hn::ConcatUpperUpper(kLongs, cd_high, ab_high))};
}

// Shifts two results right, and puts what fits 16 bits of them side by side in each lane.
template <int kShift>
HWY_INLINE Words narrow_pair(Ints first, Ints second) {
  return hn::OddEven(hn::BitCast(kWords, hn::ShiftLeft<16 - kShift>(second)),
                     hn::BitCast(kWords, hn::ShiftRight<kShift>(first)));
}

enum class Pass { kRows, kColumns };

// Four one-dimensional transforms, without the final shift: 8 for rows, 14 for columns.
template <Pass kPass>
HWY_INLINE Outputs butterflies(const Pairs& in) {
  constexpr int kDcWeight = kPass == Pass::kRows ? 2048 : 256;
  const Ints rounding = hn::Set(kInts, kPass == Pass::kRows ? 128 : 8192);
  const auto product = [](Ints pair, int first, int second) {
    const Ints sum = dot(pair, first, second);
    return kPass == Pass::kRows ? sum : hn::ShiftRight<3>(sum + hn::Set(kInts, 4));
  };
  const auto over_root2 = [](Ints value) {
    return hn::ShiftRight<8>(value * hn::Set(kInts, kInverseRoot2) + hn::Set(kInts, 128));
  };
  const Ints a = product(in.d17, kW1, kW7), b = product(in.d17, kW7, -kW1);
  const Ints c = product(in.d35, kW3, kW5), e = product(in.d35, -kW5, kW3);
  const Ints odd0 = a + c, odd3 = b + e;
  const Ints odd1 = over_root2((a - c) + (b - e)), odd2 = over_root2((a - c) - (b - e));
  const Ints f = product(in.d26, kW2, kW6), g = product(in.d26, kW6, -kW2);
  const Ints s = dot(in.d04, kDcWeight, kDcWeight) + rounding;
  const Ints t = dot(in.d04, kDcWeight, -kDcWeight) + rounding;
  const Ints even0 = s + f, even1 = t + g, even2 = t - g, even3 = s - f;
  return {{even0 + odd0, even1 + odd1, even2 + odd2, even3 + odd3, even3 - odd3, even2 - odd2, even1 - odd1,
           even0 - odd0}};
}

HWY_INLINE Outputs transform_rows(const int16_t* block, int a, int b, int c, int d) {
  alignas(16) static constexpr uint8_t kPairOrder[] = {0, 1, 8, 9, 4, 5, 12, 13, 2, 3, 14, 15, 6, 7, 10, 11};
  const auto order = hn::BitCast(kWords, hn::Load(hn::Full128<uint8_t>(), kPairOrder));
  const auto paired = [&](int row) {
    return hn::BitCast(kInts, hn::TableLookupBytes(load_row(block, row), order));
  };
  return butterflies<Pass::kRows>(transpose(paired(a), paired(b), paired(c), paired(d)));
}

// Hands each row of samples to emit(row, values). Rows are taken in an order that leaves each lane with one
// of the pairs that the columns need; the lower four are mostly empty.
template <class Emit>
HWY_INLINE void transform(const int16_t* block, Emit emit) {
  Outputs columns = transform_rows(block, 0, 2, 1, 3);
  const Words lower = load_row(block, 4) | load_row(block, 5) | load_row(block, 6) | load_row(block, 7);
  if (is_zero(lower)) {
#pragma GCC unroll 8
    for (Ints& column : columns.at) column = hn::ShiftRight<8>(column) & hn::Set(kInts, UINT16_MAX);
  } else {
    const Outputs partners = transform_rows(block, 4, 6, 7, 5);
#pragma GCC unroll 8
    for (int i = 0; i < kBlockSize; ++i) {
      columns.at[i] = hn::BitCast(kInts, narrow_pair<8>(columns.at[i], partners.at[i]));
    }
  }
  const Ints* in = columns.at;
  const Outputs even = butterflies<Pass::kColumns>(transpose(in[0], in[2], in[4], in[6]));
  const Outputs odd = butterflies<Pass::kColumns>(transpose(in[1], in[3], in[5], in[7]));
#pragma GCC unroll 8
  for (int row = 0; row < kBlockSize; ++row) emit(row, narrow_pair<14>(even.at[row], odd.at[row]));
}

HWY_INLINE void put_flat(int16_t* block, uint8_t* to, ptrdiff_t stride) {
  const auto samples = hn::Set(kSamples, clip_u8(flat_sample(block[0])));
  block[0] = 0;
#pragma GCC unroll 8
  for (int row = 0; row < kBlockSize; ++row) hn::StoreU(samples, kSamples, to + row * stride);
}

HWY_NOINLINE void put_transformed(int16_t* block, uint8_t* to, ptrdiff_t stride) {
  transform(block, [&](int row, Words values) {
    hn::StoreU(hn::DemoteTo(kSamples, values), kSamples, to + row * stride);
    store_row(hn::Zero(kWords), block, row);
  });
}

HWY_INLINE void add_row(Words residual, uint8_t* to) {
  const Words sum = hn::SaturatedAdd(hn::PromoteTo(kWords, hn::LoadU(kSamples, to)), residual);
  hn::StoreU(hn::DemoteTo(kSamples, sum), kSamples, to);
}

// Writes each of four transforms along a line; the lines lie `across` apart.
void store_lines(const Outputs& outputs, int shift, int16_t* block, int along, int across) {
  for (int i = 0; i < kBlockSize; ++i) {
    alignas(16) int32_t lanes[4];
    hn::Store(outputs.at[i], kInts, lanes);
    for (int line = 0; line < 4; ++line)
      block[i * along + line * across] = static_cast<int16_t>(lanes[line] >> shift);
  }
}

// Calls visit(block, samples, stride) for the six blocks of a macroblock.
template <class Visit>
HWY_INLINE void for_each_block(const kpixc_frmbuf& frame, int mb_x, int mb_y, Visit visit) {
  const ptrdiff_t luma_stride = frame.luma_stride, chroma_stride = frame.chroma_stride;
  uint8_t* const luma = frame.plane[0] + (mb_y * luma_stride + mb_x) * 2 * kBlockSize;
  const ptrdiff_t chroma = (mb_y * chroma_stride + mb_x) * kBlockSize;
#pragma GCC unroll 4
  for (int i = 0; i < kLumaBlocks; ++i)
    visit(i, luma + (i / 2 * luma_stride + i % 2) * kBlockSize, luma_stride);
  visit(kLumaBlocks, frame.plane[1] + chroma, chroma_stride);
  visit(kLumaBlocks + 1, frame.plane[2] + chroma, chroma_stride);
}

}  // namespace

void dequantise_block(int16_t* block, LevelScale scale, bool keep_dc) {
  const Words step = hn::Set(kWords, static_cast<int16_t>(scale.step));
  const Words offset = hn::Set(kWords, static_cast<int16_t>(scale.offset));
#pragma GCC unroll 8
  for (int row = 0; row < kBlockSize; ++row) {
    const Words levels = load_row(block, row);
    const Words signs = hn::Clamp(levels, hn::Set(kWords, -1), hn::Set(kWords, 1));
    const Words scaled = levels * step + signs * offset;
    store_row(row == 0 ? hn::IfThenElse(hn::FirstN(kWords, keep_dc), levels, scaled) : scaled, block, row);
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
    if (dc_only[i]) return put_flat(block, to, stride);
    dequantise_block(block, scale, true);
    put_transformed(block, to, stride);
  });
}

void add_block(int16_t* block, bool dc_only, uint8_t* to, ptrdiff_t stride) {
  if (dc_only) {
    const Words flat = hn::Set(kWords, static_cast<int16_t>(flat_sample(std::exchange(block[0], 0))));
    for (int row = 0; row < kBlockSize; ++row) add_row(flat, to + row * stride);
    return;
  }
  transform(block, [&](int row, Words values) {
    add_row(values, to + row * stride);
    store_row(hn::Zero(kWords), block, row);
  });
}

void transform_four_rows(int16_t* block) {
  store_lines(transform_rows(block, 0, 1, 2, 3), 8, block, 1, kRasterStride);
}

void transform_four_columns(int16_t* block) {
  const auto pair = [&](int first, int second) {
    const auto half = [&](int row) {
      return hn::ZeroExtendVector(kWords, hn::LoadU(hn::Full64<int16_t>(), block + row * kRasterStride));
    };
    return hn::BitCast(kInts, hn::InterleaveLower(half(first), half(second)));
  };
  store_lines(butterflies<Pass::kColumns>({pair(0, 4), pair(2, 6), pair(1, 7), pair(3, 5)}), 14, block,
              kRasterStride, 1);
}

void inverse_dct(int16_t* block) {
  transform(block, [&](int row, Words values) { store_row(values, block, row); });
}

void fill_block(int16_t* block, int value) {
  for (int row = 0; row < kBlockSize; ++row)
    store_row(hn::Set(kWords, static_cast<int16_t>(value)), block, row);
}

void inverse_dct_blocks(int16_t* raster, unsigned pattern, const uint8_t* dc_only) {
  for (int i = 0; i < kBlocks; ++i) {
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
    for (int x = 0; x < size; x += kBlockSize) {
      hn::StoreU(hn::DemoteTo(kSamples, load_row(from + x, row)), kSamples, to + row * stride + x);
    }
  }
}

void add_samples(const int16_t* from, int from_stride, uint8_t* to, ptrdiff_t stride) {
  for (int row = 0; row < kBlockSize; ++row)
    add_row(hn::LoadU(kWords, from + row * from_stride), to + row * stride);
}

void store_macroblock(const int16_t* raster, const kpixc_frmbuf& frame, int mb_x, int mb_y) {
  for_each_block(frame, mb_x, mb_y, [&](int i, uint8_t* to, ptrdiff_t stride) {
    store_samples(raster + kBlockOrigins[i], kBlockSize, to, stride);
  });
}

}  // namespace kpix
