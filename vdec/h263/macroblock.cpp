/*
 * Reads an intra macroblock into a raster of dequantised coefficients and, with Annex I, adds the
 * prediction from neighbouring blocks. read_macroblock takes the header first, because the
 * pattern, quantiser and scan that it yields steer the reading of the six blocks.
 * predict_macroblock runs afterwards on the finished raster and leaves the new edges in the
 * predictor store for the macroblocks to the right and below, so macroblocks must be handled in
 * coding order. The raster must be clear on entry, and `quant` must hold the quantiser in force,
 * which a header may change for the macroblocks that follow.
 */
#include "vdec/h263/macroblock.hpp"

#include "vdec/support/macroblock_codes.hpp"

namespace kpix::h263 {
namespace {

// H.263, Table I.2.
constexpr Code kAdvancedIntraCodes[] = {
    {0b10, 2, event(0, 0, 1)},
    {0b110, 3, event(0, 0, 2)},
    {0b1110, 4, event(0, 0, 3)},
    {0b01100, 5, event(0, 0, 4)},
    {0b01101, 5, event(0, 0, 5)},
    {0b010000, 6, event(0, 0, 6)},
    {0b010001, 6, event(0, 0, 7)},
    {0b010010, 6, event(0, 0, 8)},
    {0b0010110, 7, event(0, 0, 9)},
    {0b00011011, 8, event(0, 0, 10)},
    {0b000100000, 9, event(0, 0, 11)},
    {0b000100001, 9, event(0, 0, 12)},
    {0b000011010, 9, event(0, 0, 13)},
    {0b000011011, 9, event(0, 0, 14)},
    {0b000011100, 9, event(0, 0, 15)},
    {0b000011101, 9, event(0, 0, 16)},
    {0b000011110, 9, event(0, 0, 17)},
    {0b000011111, 9, event(0, 0, 18)},
    {0b00000100011, 11, event(0, 0, 19)},
    {0b00000100010, 11, event(0, 0, 20)},
    {0b000001010111, 12, event(0, 0, 21)},
    {0b000001010110, 12, event(0, 0, 22)},
    {0b000001010101, 12, event(0, 0, 23)},
    {0b000001010100, 12, event(0, 0, 24)},
    {0b000001010011, 12, event(0, 0, 25)},
    {0b1111, 4, event(0, 1, 1)},
    {0b010100, 6, event(0, 1, 2)},
    {0b0010100, 7, event(0, 1, 3)},
    {0b00011110, 8, event(0, 1, 4)},
    {0b0000001111, 10, event(0, 1, 5)},
    {0b00000100001, 11, event(0, 1, 6)},
    {0b000001010000, 12, event(0, 1, 7)},
    {0b01011, 5, event(0, 2, 1)},
    {0b0010101, 7, event(0, 2, 2)},
    {0b0000001110, 10, event(0, 2, 3)},
    {0b0000001001, 10, event(0, 2, 4)},
    {0b010101, 6, event(0, 3, 1)},
    {0b00011101, 8, event(0, 3, 2)},
    {0b0000001101, 10, event(0, 3, 3)},
    {0b000001010001, 12, event(0, 3, 4)},
    {0b010011, 6, event(0, 4, 1)},
    {0b000100011, 9, event(0, 4, 2)},
    {0b00000000111, 11, event(0, 4, 3)},
    {0b0010111, 7, event(0, 5, 1)},
    {0b000100010, 9, event(0, 5, 2)},
    {0b000001010010, 12, event(0, 5, 3)},
    {0b00011100, 8, event(0, 6, 1)},
    {0b0000001100, 10, event(0, 6, 2)},
    {0b00011111, 8, event(0, 7, 1)},
    {0b0000001011, 10, event(0, 7, 2)},
    {0b000100101, 9, event(0, 8, 1)},
    {0b0000001010, 10, event(0, 8, 2)},
    {0b000100100, 9, event(0, 9, 1)},
    {0b00000000110, 11, event(0, 9, 2)},
    {0b0000100001, 10, event(0, 10, 1)},
    {0b0000100000, 10, event(0, 11, 1)},
    {0b0000001000, 10, event(0, 12, 1)},
    {0b00000100000, 11, event(0, 13, 1)},
    {0b0111, 4, event(1, 0, 1)},
    {0b001100, 6, event(1, 0, 2)},
    {0b0010000, 7, event(1, 0, 3)},
    {0b00010011, 8, event(1, 0, 4)},
    {0b000010001, 9, event(1, 0, 5)},
    {0b000010010, 9, event(1, 0, 6)},
    {0b0000000100, 10, event(1, 0, 7)},
    {0b00000100111, 11, event(1, 0, 8)},
    {0b00000100110, 11, event(1, 0, 9)},
    {0b000001011111, 12, event(1, 0, 10)},
    {0b001111, 6, event(1, 1, 1)},
    {0b000010011, 9, event(1, 1, 2)},
    {0b0000000101, 10, event(1, 1, 3)},
    {0b00000100101, 11, event(1, 1, 4)},
    {0b001110, 6, event(1, 2, 1)},
    {0b000010100, 9, event(1, 2, 2)},
    {0b00000100100, 11, event(1, 2, 3)},
    {0b001101, 6, event(1, 3, 1)},
    {0b0000000110, 10, event(1, 3, 2)},
    {0b000001011110, 12, event(1, 3, 3)},
    {0b0010001, 7, event(1, 4, 1)},
    {0b0000000111, 10, event(1, 4, 2)},
    {0b0010011, 7, event(1, 5, 1)},
    {0b000001011101, 12, event(1, 5, 2)},
    {0b0010010, 7, event(1, 6, 1)},
    {0b000001011100, 12, event(1, 6, 2)},
    {0b00010100, 8, event(1, 7, 1)},
    {0b000001011011, 12, event(1, 7, 2)},
    {0b00010101, 8, event(1, 8, 1)},
    {0b00011010, 8, event(1, 9, 1)},
    {0b00011001, 8, event(1, 10, 1)},
    {0b00011000, 8, event(1, 11, 1)},
    {0b00010111, 8, event(1, 12, 1)},
    {0b00010110, 8, event(1, 13, 1)},
    {0b000011001, 9, event(1, 14, 1)},
    {0b000010101, 9, event(1, 15, 1)},
    {0b000010110, 9, event(1, 16, 1)},
    {0b000011000, 9, event(1, 17, 1)},
    {0b000010111, 9, event(1, 18, 1)},
    {0b00000000100, 11, event(1, 19, 1)},
    {0b00000000101, 11, event(1, 20, 1)},
    {0b000001011000, 12, event(1, 21, 1)},
    {0b000001011001, 12, event(1, 22, 1)},
    {0b000001011010, 12, event(1, 23, 1)},
    {0b0000011, 7, kEscapeEvent},
};

// H.263, Table T.1.
constexpr int8_t kQuantiserChanges[2][kMaxQuantiser + 1] = {
    {0,  2,  -1, -1, -1, -1, -1, -1, -1, -1, -1, -2, -2, -2, -2, -2,
     -2, -2, -2, -2, -2, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3},
    {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 2, 1, -5}};

constexpr int kIntraDcStep = 8;
constexpr int kBothNeighbours = K263TD_ABOVE | K263TD_LEFT;

// The neighbours that each block has inside its macroblock.
constexpr int kInnerNeighbours[kBlocks] = {0, K263TD_LEFT, K263TD_ABOVE, kBothNeighbours, 0, 0};

// Takes an int so that sums and products are limited before they are narrowed to 16 bits.
int16_t clamp_coefficient(int value) {
  return static_cast<int16_t>(std::clamp(value, kMinCoefficient, kMaxCoefficient));
}

// A Sorenson escape starts with eight bits: the level's width, the last flag and six bits of run.
// For example, 0b11000101 means an 11-bit level, the last coefficient and a run of 5; with the top
// bit clear the level has 7 bits.
[[gnu::always_inline]] inline RunLevel read_escape(BitReader& bits, Syntax syntax) {
  if (syntax.sorenson) {
    const uint32_t fields = bits.read(8);
    return {(fields & 64) != 0, static_cast<int>(fields & 63), bits.read_signed(fields >> 7 ? 11 : 7)};
  }
  RunLevel found = read_fixed_escape(bits);
  // With Annex T a level of -128 announces a longer one, sent as five low bits and then six signed
  // high bits: low 3 and high -5 give -5 * 32 + 3 = -157. Without Annex T, -128 is passed on as
  // read.
  if (found.level == INT8_MIN && syntax.modified_quantisation) {  // H.263, T.4
    // Read in a statement of its own because the operands of + have no fixed order of evaluation,
    // and the low bits come first.
    const int low = static_cast<int>(bits.read(5));
    found.level = bits.read_signed(6) * 32 + low;
  }
  return found;
}

const Scan& scan_of(int mode) {
  if (mode == K263TD_AIC_VERTICAL) return kAlternateHorizontalScan;
  return mode == K263TD_AIC_HORIZONTAL ? kAlternateVerticalScan : kZigzagScan;
}

[[gnu::noinline]] bool read_coded_block(BitReader& bits, Syntax syntax, Macroblock& mb, int block) {
  // Annex T gives chroma a finer quantiser than luma at higher values: 20 for luma becomes 13 for
  // Cb and Cr.
  const int quantiser =
      syntax.modified_quantisation && block >= kLumaBlocks ? kChromaQuantisers[mb.quant] : mb.quant;
  const bool advanced = syntax.advanced_intra;
  const CodeTable<> codes = {advanced ? kCodeTable<kAdvancedIntraCodes, kTcoefBits>.entries
                                      : kCodeTable<kInterTcoefCodes, kTcoefBits>.entries,
                             kTcoefBits};
  const LevelScale scale = advanced ? LevelScale{2 * quantiser, 0} : LevelScale::h263(quantiser);
  // Only an escaped level can leave the range of coefficients.
  const auto escape = [&](BitReader& rest) {
    // The level goes back already dequantised and limited.
    RunLevel found = read_escape(rest, syntax);
    found.level = clamp_coefficient(scale(found.level));
    return found;
  };
  return read_coefficients(bits, codes, scale, scan_of(mb.aic_mode), advanced ? 0 : 1,
                           mb.coef + kBlockOrigins[block], escape) > 0;
}

// Starts at 1 because the DC is summed and rounded by the caller.
void add_clamped_ac(int16_t* block, int along, const int16_t* predictor) {
  for (int i = 1; i < kBlockSize; ++i) block[i * along] = clamp_coefficient(block[i * along] + predictor[i]);
}

// With both neighbours the result is their mean, rounded down: 1001 and 1023 give 1012. With
// neither, the mean is taken of two edges that must have been reset.
int mean_dc(const int16_t* above, const int16_t* left, int available) {
  if ((available & kBothNeighbours) == K263TD_LEFT) return left[0];
  return (available & kBothNeighbours) == K263TD_ABOVE ? above[0] : (above[0] + left[0]) >> 1;
}

// Forces the DC to be odd and not below zero: 640 becomes 641, and -5 becomes 0.
int16_t odd_dc(int dc) { return static_cast<int16_t>(std::clamp(dc | 1, 0, kMaxCoefficient)); }

}  // namespace

// After a set flag, one more bit picks a row of changes; after a clear one, five bits give the
// quantiser itself. The rows turn back at the ends: from 1 the first row leads to 3, and from 31
// the second leads to 26. `quantiser` indexes the table, so it must be within 0 to 31.
int read_modified_quantiser(BitReader& bits, int quantiser) {
  return bits.flag() ? quantiser + kQuantiserChanges[bits.read(1)][quantiser]
                     : static_cast<int>(bits.read(5));
}

int read_quantiser_change(BitReader& bits, Syntax syntax, int quantiser) {
  if (!syntax.modified_quantisation) return read_dquant(bits, quantiser);
  // From a valid quantiser the table stays within 1 to 31, so the clamp matters for an explicit 0.
  return std::clamp(read_modified_quantiser(bits, quantiser), kMinQuantiser, kMaxQuantiser);
}

bool read_macroblock_header(BitReader& bits, Syntax syntax, Macroblock& mb) {
  const int mcbpc = read_intra_mcbpc(bits);
  // The mode is 0 for DC, 10 for vertical and 11 for horizontal. It lies between the two pattern
  // codes, so it must be read here.
  const int mode = syntax.advanced_intra && bits.flag() ? K263TD_AIC_VERTICAL + static_cast<int>(bits.read(1))
                                                        : K263TD_AIC_DC;
  const int cbpy = read_cbpy(bits);
  // Tested before the codes are used as bit fields; `mb` is still unchanged at this point.
  if (mcbpc == kNoCode || cbpy == kNoCode) return false;
  const bool changes_quantiser = mcbpc & kMcbpcChangesQuantiser;
  if (changes_quantiser) mb.quant = read_quantiser_change(bits, syntax, mb.quant);
  mb.mb_type = changes_quantiser ? kIntraQType : kIntraType;
  mb.aic_mode = mode;
  // Four luma bits go above two chroma bits: luma 0b1001 and chroma 0b10 make 0b100110, which
  // codes the first and last luma blocks and Cb.
  mb.cbp = cbpy << 2 | (mcbpc & kMcbpcChroma);
  return true;
}

bool read_block(BitReader& bits, Syntax syntax, Macroblock& mb, int block) {
  const bool coded = mb.cbp & pattern_bit(block);
  mb.dc_only[block] = !coded && !syntax.advanced_intra;
  return !coded || read_coded_block(bits, syntax, mb, block);
}

[[gnu::flatten]] bool read_macroblock(BitReader& bits, Syntax syntax, Macroblock& mb) {
  if (!read_macroblock_header(bits, syntax, mb)) return false;
#pragma GCC unroll 6
  for (int block = 0; block < kBlocks; ++block) {
    if (!syntax.advanced_intra) {
      mb.coef[kBlockOrigins[block]] = static_cast<int16_t>(read_intra_dc(bits) * kIntraDcStep);
    }
    if (!read_block(bits, syntax, mb, block)) return false;
  }
  return bits.ok();
}

// H.263, I.3.
void predict_block(int16_t* block, int16_t* above, int16_t* left, int mode, int available) {
  // Kept as an int, since the sum is limited only at the end by odd_dc.
  int dc = block[0];
  if (mode == K263TD_AIC_DC) {
    dc += mean_dc(above, left, available);
  } else if (mode == K263TD_AIC_VERTICAL) {
    dc += above[0];
    add_clamped_ac(block, kAlongRow, above);
  } else if (mode == K263TD_AIC_HORIZONTAL) {
    dc += left[0];
    add_clamped_ac(block, kAlongColumn, left);
  }
  // Must follow the AC sums, so that later blocks predict from reconstructed values. The DC is
  // written after it, because block[0] still holds the unpredicted difference here.
  keep_edges(block, above, left);
  block[0] = above[0] = left[0] = odd_dc(dc);
}

// The order of the blocks matters, since each one updates the edges that later ones read. Even
// with `available` at 0, the fourth luma block has both neighbours, namely the third and the
// second.
void predict_blocks(int16_t* raster, Predictor* above, Predictor* left, int mode, int available) {
  for (int i = 0; i < kBlocks; ++i) {
    predict_block(raster + kBlockOrigins[i], above[kAboveSlots[i]], left[kLeftSlots[i]], mode,
                  available | kInnerNeighbours[i]);
  }
}

void predict_macroblock(Macroblock& mb, PredictorStore& store) {
  // Edges must be reset before prediction: the vertical and horizontal modes use them without
  // looking at the availability bits.
  if (!(mb.aic_avail & K263TD_LEFT)) store.reset_left();
  if (!(mb.aic_avail & K263TD_ABOVE)) store.reset_above(mb.mb_x);
  predict_blocks(mb.coef, store.above(mb.mb_x), store.left(), mb.aic_mode, mb.aic_avail);
  for (int i = 0; i < kBlocks; ++i) {
    // The other modes can add AC values to an uncoded block, so only DC mode leaves it flat.
    mb.dc_only[i] = mb.aic_mode == K263TD_AIC_DC && !(mb.cbp & pattern_bit(i));
  }
}

}  // namespace kpix::h263
