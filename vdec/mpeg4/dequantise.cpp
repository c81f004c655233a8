#include "vdec/mpeg4/dequantise.hpp"

#include "vdec/support/macroblock.hpp"
#include "vdec/support/vectors.hpp"

namespace kpix::mpeg4 {
namespace {

constexpr hn::Full128<uint16_t> kMagnitudes;
using Magnitudes = hn::Vec128<uint16_t>;

HWY_INLINE Magnitudes all(int value) { return hn::Set(kMagnitudes, static_cast<uint16_t>(value)); }
HWY_INLINE Magnitudes magnitudes_of(I16 levels) { return hn::BitCast(kMagnitudes, hn::Abs(levels)); }

HWY_INLINE I16 with_signs_of(I16 levels, Magnitudes magnitudes) {
  return hn::BitCast(kI16, magnitudes) * hn::Clamp(levels, splat16(-1), splat16(1));
}

// Replaces each row by scale(row, levels). The lower half of a block is mostly empty, but with AVX2 scaling
// it anyway costs less than the test that skips it, which the processor mispredicts at high rates.
template <class Scale>
HWY_INLINE void scale_blocks(int16_t* raster, const uint8_t* dc_only, bool keep_dc, Scale scale) {
  constexpr int kHalf = kBlockSize / 2;
  for (int i = 0; i < kBlocks; ++i) {
    if (dc_only[i]) continue;
    int16_t* const block = raster + kBlockOrigins[i];
    const auto load = [&](int row) { return hn::LoadU(kI16, block + row * kRasterStride); };
    const auto store = [&](int row, I16 values) { hn::StoreU(values, kI16, block + row * kRasterStride); };
    store(0, hn::IfThenElse(hn::FirstN(kI16, keep_dc), load(0), scale(0, load(0))));
#pragma GCC unroll 3
    for (int row = 1; row < kHalf; ++row) store(row, scale(row, load(row)));
#if !(HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2)
    if (hn::AllTrue(kI16, (load(4) | load(5) | load(6) | load(7)) == hn::Zero(kI16))) continue;
#endif
#pragma GCC unroll 4
    for (int row = kHalf; row < kBlockSize; ++row) store(row, scale(row, load(row)));
  }
}

template <bool kIntra>
void weigh(int16_t* raster, int quantiser, const uint8_t* dc_only, const uint16_t* matrix) {
  constexpr int kShift = kIntra ? 3 : 4;
  scale_blocks(raster, dc_only, true, [&](int row, I16 levels) {
    const Magnitudes weights = hn::LoadU(kMagnitudes, matrix + row * kBlockSize) * all(quantiser);
    Magnitudes factors = magnitudes_of(levels);
    if (!kIntra) factors = hn::SaturatedAdd(factors, factors) | all(1);
    const Magnitudes overflow = hn::VecFromMask(kMagnitudes, hn::MulHigh(factors, weights) != all(0));
    const Magnitudes scaled = hn::ShiftRight<kShift>(factors * weights | overflow);
    return hn::Clamp(with_signs_of(levels, scaled), hn::Set(kI16, kMinCoefficient),
                     hn::Set(kI16, kMaxCoefficient));
  });
}

}  // namespace

void dequantise_mpeg(int16_t* raster, int quantiser, bool intra, const uint8_t* dc_only,
                     const uint16_t* matrix) {
  (intra ? weigh<true> : weigh<false>)(raster, quantiser, dc_only, matrix);
}

void dequantise_h263(int16_t* raster, int quantiser, bool intra, const uint8_t* dc_only) {
  // Saturates at any quantiser, and its product with the largest still fits 16 bits.
  constexpr int kSaturatingLevel = 1024;
  const LevelScale scale = LevelScale::h263(quantiser);
  scale_blocks(raster, dc_only, intra, [&](int, I16 levels) {
    const Magnitudes scaled =
        hn::Min(magnitudes_of(levels), all(kSaturatingLevel)) * all(scale.step) + all(scale.offset);
    return with_signs_of(levels, hn::Min(scaled, all(kMaxCoefficient)));
  });
}

}  // namespace kpix::mpeg4
