// From a parsed macroblock to its samples: prediction plus residual, straight into the frame.
#include "vdec/h264/decoder.hpp"
#include "vdec/h264/intra_pred.hpp"
#include "vdec/h264/transform.hpp"

namespace kpix::h264 {
namespace {

// Of a vector of DC values, by the pair that they belong to: in the places of its first column, and on all
// its samples.
template <bool Spread>
constexpr auto kDcOfPair = [] {
  std::array<Lanes, 4> table{};
  for (int pair = 0; pair < 4; ++pair) {
    table[pair] =
        make_lanes([=](int i) { return Spread || i % 8 < 2 ? pair * 4 + i / 8 * 2 + i % 2 : kZeroLane; });
  }
  return table;
}();

HWY_INLINE void residual_of_pair(int16_t* coefficients, I16 dc, I16 (&rows)[4]) {
  transform_pair(coefficients, dc, rows);
  KPIX_UNROLL for (I16& row : rows) row = round_residual(row);
}

enum class ResidualKind { kNone, kDcOnly, kWithAc };

// Adds the pairs `first` and `second` of a run of four to the two halves of four rows.
template <bool HasAc>
HWY_INLINE void add_pairs(int16_t* coefficients, I16 dc, int first, int second, U8* rows) {
  if constexpr (HasAc) {
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
    Wide16 residual[4];
    transform_two_pairs(coefficients + first * kPairSize, coefficients + second * kPairSize,
                        shuffle(dc, kDcOfPair<false>[first]), shuffle(dc, kDcOfPair<false>[second]),
                        residual);
    KPIX_UNROLL for (int y = 0; y < 4; ++y) rows[y] = add_residual(rows[y], round_residual(residual[y]));
#else
    I16 lower[4], upper[4];
    residual_of_pair(coefficients + first * kPairSize, shuffle(dc, kDcOfPair<false>[first]), lower);
    residual_of_pair(coefficients + second * kPairSize, shuffle(dc, kDcOfPair<false>[second]), upper);
    KPIX_UNROLL for (int y = 0; y < 4; ++y) rows[y] = add_residual(rows[y], lower[y], upper[y]);
#endif
  } else {
    const I16 lower = shuffle(round_residual(dc), kDcOfPair<true>[first]);
    const I16 upper = shuffle(round_residual(dc), kDcOfPair<true>[second]);
    const U8 raise = narrow(lower, upper), reduce = narrow(hn::Neg(lower), hn::Neg(upper));
    KPIX_UNROLL for (int y = 0; y < 4; ++y) {
      rows[y] = hn::SaturatedSub(hn::SaturatedAdd(rows[y], raise), reduce);
    }
  }
}

// Each of these gives the neighbours that its modes needed and lacked.

// Every block waits for the one before, and the transforms run meanwhile: skipping an empty one would only
// add a branch that is hard to predict.
int reconstruct_4x4(k264td_mb_ctx& mb, uint8_t* luma, ptrdiff_t stride) {
  k264td_vld_get_avail_blk_i4x4(&mb);
  int missing = 0;
  U8 block = hn::Zero(kU8);
  for (int pair = 0; pair < 8; ++pair) {
    I16 residual[4];
    residual_of_pair(mb.coefficients + pair * kPairSize, hn::Zero(kI16), residual);
    const I16 halves[2][2] = {
        {zip_lower<uint64_t>(residual[0], residual[1]), zip_lower<uint64_t>(residual[2], residual[3])},
        {zip_upper<uint64_t>(residual[0], residual[1]), zip_upper<uint64_t>(residual[2], residual[3])}};
    KPIX_UNROLL for (int i = 0; i < 2; ++i) {
      uint8_t* at = luma + pair / 2 * 4 * stride + pair % 2 * 8 + i * 4;
      const int mode = mb.modes[2 * pair + i], available = mb.block_available[2 * pair + i];
      missing |= missing_for_block(mode, available);
      // All but the blocks of the first column take the samples to their left from the block before.
      const U8 left = i == 1 || pair % 2 ? last_column_4x4(block) : load_left_4x4(at, stride);
      const U8 prediction = predict_4x4(load_above_4x4(at, stride) | left, mode, available);
      block = add_residual(prediction, halves[i][0], halves[i][1]);
      store_quarters(block, at, stride);
    }
  }
  return missing;
}

int reconstruct_8x8(k264td_mb_ctx& mb, uint8_t* luma, ptrdiff_t stride) {
  k264td_vld_get_avail_blk_i8x8(&mb);
  int missing = 0;
  // Only blocks on the right read the rows of the block before, which the compiler cannot always tell.
  U8 rows[4] = {hn::Zero(kU8), hn::Zero(kU8), hn::Zero(kU8), hn::Zero(kU8)};
  // `residual_of` gives the block's rounded residual, two rows to each pair of vectors.
  const auto reconstruct = [&](int block, auto residual_of) KPIX_INLINE_LAMBDA {
    uint8_t* at = luma + block / 2 * 8 * stride + block % 2 * 8;
    missing |= missing_for_block(mb.modes[block], mb.block_available[block]);
    // A block on the right takes its left column from the rows of the one before, not from the stores.
    const auto left = [&]() KPIX_INLINE_LAMBDA {
      return block % 2 ? last_column(rows) : left_column(at, stride);
    };
    predict_8x8(at, stride, mb.modes[block], mb.block_available[block], left, rows);
    if (mb.luma_pattern >> block & 1) {
      I16 residual[8];
      residual_of(residual);
      KPIX_UNROLL for (int i = 0; i < 4; ++i) {
        rows[i] = add_residual(rows[i], residual[2 * i], residual[2 * i + 1]);
      }
    }
    KPIX_UNROLL for (int i = 0; i < 4; ++i) {
      store_halves(rows[i], at + 2 * i * stride, at + (2 * i + 1) * stride);
    }
  };
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
  // The blocks side by side are transformed together, and before either is predicted.
  for (int first = 0; first < 4; first += 2) {
    Wide16 wide[8];
    if (mb.luma_pattern >> first & 3) {
      transform_two_8x8(mb.coefficients + 64 * first, mb.coefficients + 64 * (first + 1), wide);
    } else {
      KPIX_UNROLL for (Wide16& row : wide) row = hn::Zero(kWide16);
    }
    reconstruct(first, [&](I16(&residual)[8]) KPIX_INLINE_LAMBDA {
      KPIX_UNROLL for (int i = 0; i < 8; ++i) residual[i] = hn::LowerHalf(kI16, wide[i]);
    });
    reconstruct(first + 1, [&](I16(&residual)[8]) KPIX_INLINE_LAMBDA {
      KPIX_UNROLL for (int i = 0; i < 8; ++i) residual[i] = hn::UpperHalf(kI16, wide[i]);
    });
  }
#else
  for (int block = 0; block < 4; ++block) {
    reconstruct(block, [&](I16(&residual)[8]) KPIX_INLINE_LAMBDA {
      transform_8x8(mb.coefficients + 64 * block, residual);
      KPIX_UNROLL for (I16& row : residual) row = round_residual(row);
    });
  }
#endif
  return missing;
}

// The prediction and the residual meet in registers, and each row is stored once.
template <ResidualKind Kind>
void reconstruct_16x16_rows(k264td_mb_ctx& mb, uint8_t* luma, ptrdiff_t stride) {
  predict_16x16(luma, stride, mb.luma_mode, mb.available, [&](int band, U8(&rows)[4]) KPIX_INLINE_LAMBDA {
    if constexpr (Kind != ResidualKind::kNone) {
      const I16 dc = hn::BitCast(kI16, in_lowest(load_le<uint64_t>(mb.luma_dc + 4 * band)));
      add_pairs<Kind == ResidualKind::kWithAc>(mb.coefficients + 2 * band * kPairSize, dc, 0, 1, rows);
    }
    KPIX_UNROLL for (int y = 0; y < 4; ++y) store16(rows[y], luma + (4 * band + y) * stride);
  });
}

int reconstruct_16x16(k264td_mb_ctx& mb, uint8_t* luma, ptrdiff_t stride) {
  if (mb.luma_pattern != 0) {
    reconstruct_16x16_rows<ResidualKind::kWithAc>(mb, luma, stride);
  } else if (mb.has_luma_dc) {
    reconstruct_16x16_rows<ResidualKind::kDcOnly>(mb, luma, stride);
  } else {
    reconstruct_16x16_rows<ResidualKind::kNone>(mb, luma, stride);
  }
  return missing_for_macroblock(mb.luma_mode, mb.available);
}

int reconstruct_chroma(k264td_mb_ctx& mb, uint8_t* cb, uint8_t* cr, ptrdiff_t stride) {
  const int mode = kLumaModeOfChromaMode[mb.chroma_mode];
  U8 rows[8];
  predict_chroma(cb, cr, stride, mode, mb.available, rows);
  int16_t* coefficients = mb.coefficients + kChromaCoefficients;
  if (mb.chroma_pattern == kChromaAc) {
    KPIX_UNROLL for (int i = 0; i < 2; ++i) {
      add_pairs<true>(coefficients, hn::Load(kI16, mb.chroma_dc), i, i + 2, rows + 4 * i);
    }
  } else if (mb.chroma_pattern == kChromaDcOnly) {
    KPIX_UNROLL for (int i = 0; i < 2; ++i) {
      add_pairs<false>(coefficients, hn::Load(kI16, mb.chroma_dc), i, i + 2, rows + 4 * i);
    }
  }
  KPIX_UNROLL for (int y = 0; y < 8; ++y) store_halves(rows[y], cb + y * stride, cr + y * stride);
  return missing_for_macroblock(mode, mb.available);
}

const uint8_t* copy_square(const uint8_t* from, int size, uint8_t* to, ptrdiff_t stride) {
  kcmn_blk_mcpy(to, from, static_cast<int>(stride), size, size, size);
  return from + size * size;
}

}  // namespace
}  // namespace kpix::h264

using namespace kpix;
using namespace kpix::h264;

int k264td_pred_intra(k264td_handle* instance, k264td_mb_ctx* mb) {
  if (!instance->at_macroblock) return kRefused;
  const Samples at(instance->picture, mb->x, mb->y);
  int missing = 0;
  switch (mb->mb_class) {
    case MbClass::kIntra4x4: missing = reconstruct_4x4(*mb, at.luma, at.luma_stride); break;
    case MbClass::kIntra8x8: missing = reconstruct_8x8(*mb, at.luma, at.luma_stride); break;
    case MbClass::kIntra16x16: missing = reconstruct_16x16(*mb, at.luma, at.luma_stride); break;
    case MbClass::kPcm:
      const uint8_t* cb = copy_square(mb->pcm_samples, kMacroblockSize, at.luma, at.luma_stride);
      const uint8_t* cr = copy_square(cb, kChromaSize, at.cb, at.chroma_stride);
      copy_square(cr, kChromaSize, at.cr, at.chroma_stride);
      return 0;
  }
  return result_of((missing | reconstruct_chroma(*mb, at.cb, at.cr, at.chroma_stride)) == 0);
}
