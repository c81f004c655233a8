// Dequantisation and the 4x4 inverse transform of RealVideo 3 and 4.
#include "vdec/realvideo/decoder.hpp"
#include "vdec/realvideo/krvxxt.h"
#include "vdec/support/vectors.hpp"

namespace kpix::realvideo {
namespace {

// By quantiser: the step, in sixteenths, and the quantisers that stand in for it.
constexpr int16_t kSteps[] = {60,  67,  76,  85,   96,   108,  121,  136,  152,  171, 192,
                              216, 242, 272, 305,  341,  383,  432,  481,  544,  606, 683,
                              767, 854, 963, 1074, 1212, 1392, 1566, 1708, 1978, 2211};
// Each entry is an index into kSteps, not a step. At quantiser 31 chroma AC takes kSteps[25],
// 1074, where luma takes kSteps[31], 2211.
constexpr uint8_t kChromaAc[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                 16, 17, 17, 18, 19, 20, 20, 21, 22, 22, 23, 23, 24, 24, 25, 25};
constexpr uint8_t kChromaDc[] = {0,  0,  0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                 14, 15, 15, 16, 17, 18, 18, 19, 20, 20, 21, 21, 22, 22, 23, 23};
constexpr uint8_t kRv30LumaDc[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                   16, 17, 18, 19, 20, 21, 22, 22, 22, 23, 23, 23, 24, 24, 25, 25};
constexpr uint8_t kRv40LumaDc[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                   16, 17, 17, 18, 18, 18, 19, 19, 19, 20, 20, 20, 22, 22, 22, 22};

constexpr uint32_t kChromaPattern = 0xFF;
constexpr int kChromaAt = kFirstChromaBlock * kBlockValues;

// Two rows in each half.
struct Block {
  static HWY_INLINE Block load(const int16_t* from) {
    return {hn::LoadU(kI16, from), hn::LoadU(kI16, from + 8)};
  }
  HWY_INLINE void store(int16_t* to) const {
    hn::StoreU(upper, kI16, to);
    hn::StoreU(lower, kI16, to + 8);
  }

  I16 upper, lower;
};

// (level * step + 8) >> 4 modulo 2^16, as a whole multiple and a rounded fraction.
class Scale {
 public:
  // The places of the upper half in `special` have a step of their own.
  HWY_INLINE Scale(int step, int special_step, hn::Mask128<int16_t> special)
      : upper_(hn::IfThenElse(special, splat16(special_step), splat16(step))), lower_(splat16(step)) {}
  HWY_INLINE explicit Scale(int step) : upper_(splat16(step)), lower_(splat16(step)) {}

  HWY_INLINE Block operator()(Block levels) const { return {upper_(levels.upper), lower_(levels.lower)}; }

 private:
  // A level times a full step can outgrow 16 bits before the shift, so the step is split into its
  // multiple of 16 and the remaining sixteenths. The remainder is shifted so that the rounding
  // multiply yields (level * remainder + 8) >> 4. For step 60 and level 3 that is 3 * 3 + ((3 * 12
  // + 8) >> 4) = 11, the same as (180 + 8) >> 4.
  struct Half {
    HWY_INLINE explicit Half(I16 step)
        : whole(hn::ShiftRight<4>(step)), fraction(hn::ShiftLeft<11>(step & splat16(15))) {}
    HWY_INLINE I16 operator()(I16 levels) const {
      return levels * whole + hn::MulFixedPoint15(levels, fraction);
    }

    I16 whole, fraction;
  };

  Half upper_, lower_;
};

HWY_INLINE Scale chroma_scale(int ac_step, int dc_step) { return {ac_step, dc_step, hn::FirstN(kI16, 1)}; }
HWY_INLINE Scale chroma_scale(int qp) { return chroma_scale(kSteps[kChromaAc[qp]], kSteps[kChromaDc[qp]]); }

// The transform times Gain, plus Rounding, modulo 2^32 and without its low 16 bits. No step in between
// rounds, so the gain is folded into the weights of the rows.
template <int Gain, int Rounding>
HWY_INLINE Block transform(Block in) {
  constexpr int16_t k13 = 13 * Gain, k17 = 17 * Gain, k7 = 7 * Gain;
  // For each output column, the weights of inputs 0 and 1, and those of 2 and 3.
  alignas(16) static constexpr int16_t kWeights[2][8] = {{k13, k17, k13, k7, k13, -k7, k13, -k17},
                                                         {k13, k7, -k13, -k17, -k13, k17, k13, -k7}};
  const I16 front = hn::Load(kI16, kWeights[0]), back = hn::Load(kI16, kWeights[1]);
  // Seen as 32-bit lanes, each holds two neighbouring inputs of a row, so one broadcast sets that
  // pair against the weights of all four output columns.
  const I32 upper = hn::BitCast(kI32, in.upper), lower = hn::BitCast(kI32, in.lower);
  const I32 r0 = dot(hn::Broadcast<0>(upper), front) + dot(hn::Broadcast<1>(upper), back);
  const I32 r1 = dot(hn::Broadcast<2>(upper), front) + dot(hn::Broadcast<3>(upper), back);
  const I32 r2 = dot(hn::Broadcast<0>(lower), front) + dot(hn::Broadcast<1>(lower), back);
  const I32 r3 = dot(hn::Broadcast<2>(lower), front) + dot(hn::Broadcast<3>(lower), back);

  const auto times = [](I32 value, int factor) { return value * hn::Set(kI32, factor); };
  const I32 rounding = hn::Set(kI32, Rounding);
  // The rounding goes into z0 and z1 alone, because each output row is built from exactly one of
  // them and so receives it once.
  const I32 z0 = times(r0 + r2, 13) + rounding, z1 = times(r0 - r2, 13) + rounding;
  const I32 z2 = times(r1, 7) - times(r3, 17), z3 = times(r1, 17) + times(r3, 7);
  const auto rows = [](I32 first, I32 second) {
    // The odd 16-bit lanes are the high halves of the sums, which makes this the shift by 16. A
    // gain of 64 turns it into >> 10 of the plain transform.
    return hn::ConcatOdd(kI16, hn::BitCast(kI16, second), hn::BitCast(kI16, first));
  };
  return {rows(z0 + z3, z1 + z2), rows(z1 - z2, z0 - z3)};
}

// (x + 512) >> 10
HWY_INLINE Block transform_block(Block in) { return transform<64, 512 * 64>(in); }

// With nothing but a DC, both passes just multiply by 13, so this equals transform_block on a
// block that is otherwise zero. A dc of 10 gives (1690 + 512) >> 10 = 2 in each place.
HWY_INLINE Block flat_block(int dc) {
  const I16 value = splat16((dc * 13 * 13 + 512) >> 10);
  return {value, value};
}

HWY_INLINE Block with_dc(Block block, int dc) {
  return {hn::IfThenElse(hn::FirstN(kI16, 1), splat16(dc), block.upper), block.lower};
}

// Replaces each block that `mask` names by change(block, index).
template <class Change>
HWY_INLINE void change_blocks(int16_t* blocks, uint32_t mask, Change change) {
  for (; mask; mask &= mask - 1) {
    const int index = std::countr_zero(mask);
    change(Block::load(blocks + index * kBlockValues), index).store(blocks + index * kBlockValues);
  }
}

void dequantise(int16_t* blocks, uint32_t mask, const Scale& scale) {
  change_blocks(blocks, mask, [&](Block block, int) { return scale(block); });
}

HWY_INLINE uint32_t non_zero_values(const int16_t* values) {
  const Block block = Block::load(values);
  const auto bits = [](I16 half) {
    uint8_t mask[8];
    // Highway wants eight writable bytes here, though eight lanes fill only the first.
    hn::StoreMaskBits(kI16, half != splat16(0), mask);
    return uint32_t{mask[0]};
  };
  return bits(block.upper) | bits(block.lower) << 8;
}

}  // namespace

void clear_levels(Macroblock& mb) {
  const Block zero = {splat16(0), splat16(0)};
  zero.store(mb.dc16);
#pragma GCC unroll 24
  for (size_t at = 0; at < std::size(mb.coef); at += kBlockValues) zero.store(mb.coef + at);
}

// Scales and transforms each coded block in place. In kIntra16x16 a luma block with nothing but a
// DC is filled in too, and its bit joins cbp so that its residual is not passed over later. The
// quantiser must lie in 0 to 31, the range of the tables.
void restore_residuals(Macroblock& mb, bool is_rv40) {
  const Scale luma(kSteps[mb.qp]), chroma = chroma_scale(mb.qp);
  const uint32_t coded = mb.cbp & kLumaPattern;
  if (mb.mb_type == kIntra16x16) {
    const int reduced = (is_rv40 ? kRv40LumaDc : kRv30LumaDc)[mb.qp];
    // RealVideo 4 uses the reduced quantiser just for the first three DCs in zigzag order,
    // RealVideo 3 for all sixteen. At quantiser 31 that means steps 767 and 2211 against 1074
    // throughout.
    krvxxt_dq_i16_dc(mb.dc16, reduced, is_rv40 ? mb.qp : reduced);
    // The DCs in dc16 are finished by now, so they go in after the scaling, and whatever stood in
    // the block's first place is dropped.
    change_blocks(mb.coef, coded,
                  [&](Block block, int i) { return transform_block(with_dc(luma(block), mb.dc16[i])); });
    // Coded blocks took their DC in the transform above; filling them again would wipe out their
    // other values.
    const uint32_t flat = non_zero_values(mb.dc16) & ~coded;
    change_blocks(mb.coef, flat, [&](Block, int i) { return flat_block(mb.dc16[i]); });
    mb.cbp |= flat;
  } else {
    change_blocks(mb.coef, coded, [&](Block block, int) { return transform_block(luma(block)); });
  }
  change_blocks(mb.coef + kChromaAt, mb.cbp >> kFirstChromaBlock,
                [&](Block block, int) { return transform_block(chroma(block)); });
}

}  // namespace kpix::realvideo

using namespace kpix;
using namespace kpix::realvideo;

// Dequantises the blocks but leaves their transform to krvxxt_it. Without intra16, dc16 and mask
// are neither read nor written.
void krvxxt_dq(int16_t* dc16, int16_t* coef, uint32_t cbp, int qp, uint32_t* mask, int intra16, int q_first,
               int q_rest) {
  if (intra16) {
    // The DCs come first because the next call copies them into the blocks and derives mask from
    // them.
    krvxxt_dq_i16_dc(dc16, q_first, q_rest);
    krvxxt_dq_l_16x16_mb(coef, dc16, mask, cbp, kSteps[qp]);
  } else {
    krvxxt_dq_l_mb(coef, cbp, kSteps[qp]);
  }
  dequantise(coef + kChromaAt, cbp >> kFirstChromaBlock & kChromaPattern, chroma_scale(qp));
}

// Scales the sixteen DCs and transforms them in place, which leaves one DC for each luma block. A
// lone first level of 16 at step 60 scales to 60, and 60 * 169 * 3 >> 11 puts 14 in every place.
void krvxxt_dq_i16_dc(int16_t* dc16, int q_first, int q_rest) {
  alignas(16) static constexpr int16_t kFirstInZigzag[] = {-1, -1, 0, 0, -1, 0, 0, 0};
  const Scale scale(kSteps[q_rest], kSteps[q_first], hn::MaskFromVec(hn::Load(kI16, kFirstInZigzag)));
  // (3 * x) >> 11
  transform<3 * 32, 0>(scale(Block::load(dc16))).store(dc16);
}

// Here q is a step out of kSteps, not a quantiser.
void krvxxt_dq_l_mb(int16_t* coef, uint32_t cbp, int q) { dequantise(coef, cbp & kLumaPattern, Scale(q)); }

void krvxxt_dq_l_16x16_mb(int16_t* coef, const int16_t* dc16, uint32_t* mask, uint32_t cbp, int q) {
  krvxxt_dq_l_mb(coef, cbp, q);
  // Done after the scaling, so that finished DCs are not scaled again. Blocks that cbp leaves out
  // get theirs as well, since krvxxt_it looks for it there.
  for (int i = 0; i < kFirstChromaBlock; ++i) coef[i * kBlockValues] = dc16[i];
  *mask = non_zero_values(dc16) & ~cbp;
}

void krvxxt_dq_c_mb(int16_t* chroma_coef, uint32_t chroma_cbp, int q_ac, int q_dc) {
  dequantise(chroma_coef, chroma_cbp & kChromaPattern, chroma_scale(q_ac, q_dc));
}

// The loop goes by coef[0], not by dc_only_mask, to find blocks with just a DC. The mask is merged
// into cbp at the end, so that those blocks count as coded from then on.
void krvxxt_it(int16_t* coef, int intra16, uint32_t* cbp, uint32_t dc_only_mask) {
  for (int i = 0; i < kFirstChromaBlock + std::popcount(kChromaPattern); ++i, coef += kBlockValues) {
    if (*cbp >> i & 1) {
      krvxxt_it_4x4(coef);
    } else if (intra16 && i < kFirstChromaBlock && coef[0] != 0) {
      krvxxt_it_dc_only(coef);
    }
  }
  *cbp |= dc_only_mask;
}

void krvxxt_it_4x4(int16_t* block) { transform_block(Block::load(block)).store(block); }
void krvxxt_it_dc_only(int16_t* block) { flat_block(block[0]).store(block); }
