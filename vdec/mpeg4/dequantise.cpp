#include "vdec/mpeg4/dequantise.hpp"

#include "vdec/support/macroblock.hpp"
#include "vdec/support/vectors.hpp"

namespace kpix::mpeg4 {
namespace {

constexpr hn::Full128<uint16_t> kMagnitudes;
using Magnitudes = hn::Vec128<uint16_t>;

// Of the width of V.
template <class V = I16>
HWY_INLINE auto all(int value) {
  return hn::Set(hn::Repartition<uint16_t, hn::DFromV<V>>(), static_cast<uint16_t>(value));
}
template <class V>
HWY_INLINE auto magnitudes_of(V levels) {
  return hn::BitCast(hn::Repartition<uint16_t, hn::DFromV<V>>(), hn::Abs(levels));
}

template <class V, class M>
HWY_INLINE V with_signs_of(V levels, M magnitudes) {
  const hn::DFromV<V> d;
  return hn::BitCast(d, magnitudes) * hn::Clamp(levels, hn::Set(d, -1), hn::Set(d, 1));
}

// Replaces each row by scale(row, levels). The lower half of a block is mostly empty, but with AVX2 scaling
// it anyway costs less than the test that skips it, which the processor mispredicts at high rates.
template <class Scale>
HWY_INLINE void scale_block(int16_t* block, bool keep_dc, Scale scale) {
  constexpr int kHalf = kBlockSize / 2;
  const auto load = [&](int row) { return hn::LoadU(kI16, block + row * kRasterStride); };
  const auto store = [&](int row, I16 values) { hn::StoreU(values, kI16, block + row * kRasterStride); };
  store(0, hn::IfThenElse(hn::FirstN(kI16, keep_dc), load(0), scale(0, load(0))));
#pragma GCC unroll 3
  for (int row = 1; row < kHalf; ++row) store(row, scale(row, load(row)));
#if !(HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2)
  if (hn::AllTrue(kI16, (load(4) | load(5) | load(6) | load(7)) == hn::Zero(kI16))) return;
#endif
#pragma GCC unroll 4
  for (int row = kHalf; row < kBlockSize; ++row) store(row, scale(row, load(row)));
}

template <class Scale>
HWY_INLINE void scale_blocks(int16_t* raster, const uint8_t* dc_only, bool keep_dc, Scale scale) {
  for (int i = 0; i < kBlocks; ++i) {
    if (!dc_only[i]) scale_block(raster + kBlockOrigins[i], keep_dc, scale);
  }
}

#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
// The same with a row of two blocks side by side in one vector, for a scale(row, levels) of any width: the
// blocks of a raster lie in pairs, and at high rates both of a pair are rarely flat.
template <class Scale>
HWY_INLINE void scale_block_pairs(int16_t* raster, const uint8_t* dc_only, bool keep_dc, Scale scale) {
  constexpr hn::Full256<int16_t> kTwo;
  for (int i = 0; i < kBlocks; i += 2) {
    int16_t* const rows = raster + kBlockOrigins[i];
    if (dc_only[i] || dc_only[i + 1]) {
      if (!dc_only[i]) scale_block(rows, keep_dc, scale);
      if (!dc_only[i + 1]) scale_block(rows + kBlockSize, keep_dc, scale);
      continue;
    }
    const auto load = [&](int row) { return hn::LoadU(kTwo, rows + row * kRasterStride); };
    const auto store = [&](int row, auto values) { hn::StoreU(values, kTwo, rows + row * kRasterStride); };
    const auto dcs =
        hn::VecFromMask(kTwo, (hn::Iota(kTwo, 0) & hn::Set(kTwo, kBlockSize - 1)) == hn::Zero(kTwo));
    const auto first = load(0);
    store(0, keep_dc ? hn::IfVecThenElse(dcs, first, scale(0, first)) : scale(0, first));
#pragma GCC unroll 7
    for (int row = 1; row < kBlockSize; ++row) store(row, scale(row, load(row)));
  }
}
#endif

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
  const auto scaled = [&](int, auto levels) KPIX_INLINE_LAMBDA {
    using V = decltype(levels);
    const auto magnitudes =
        hn::Min(magnitudes_of(levels), all<V>(kSaturatingLevel)) * all<V>(scale.step) + all<V>(scale.offset);
    return with_signs_of(levels, hn::Min(magnitudes, all<V>(kMaxCoefficient)));
  };
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
  scale_block_pairs(raster, dc_only, intra, scaled);
#else
  scale_blocks(raster, dc_only, intra, scaled);
#endif
}

}  // namespace kpix::mpeg4
