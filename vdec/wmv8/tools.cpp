// The exported forms of the macroblock stages and of the kernels.
#include "vdec/support/block_transform.hpp"
#include "vdec/support/wmv_edge_filter.hpp"
#include "vdec/wmv8/decoder.hpp"

using namespace kpix;
using namespace kpix::msmpeg4;
using wmv8::Decoder;

namespace {

constexpr int kHalf = kBlockSize / 2;
constexpr unsigned kFirstHalf = 2, kSecondHalf = 1;

// Avoids forming a member's address from a null pointer; null stays null.
const kmp43td_mb* common_part(const kwmv8td_mb* mb) { return mb ? &mb->common : nullptr; }

// Folds the missing store and the column out of range into one null, so that callers need a single
// test before they touch neighbours().
PredictorStore* store_with_column(kwmv8td_acdc* acdc, int mb_x) {
  PredictorStore* store = store_of(acdc);
  return store && mb_x >= 0 && mb_x < store->mb_width() ? store : nullptr;
}

// Eight 4-point transforms of values `along` apart; the lines lie `across` apart.
void transform_short_lines(int16_t* half, int along, int across, int shift) {
  // 2048 times cos(pi / 4), cos(pi / 8) and sin(pi / 8).
  constexpr int kEven = 1448, kCos = 1892, kSin = 784;
  for (int line = 0; line < kBlockSize; ++line) {
    int16_t* const y = half + line * across;
    // All four inputs are read before the outputs overwrite them, as the transform works in place.
    const int y0 = y[0], y1 = y[along], y2 = y[2 * along], y3 = y[3 * along];
    const int e0 = kEven * (y0 + y2), e1 = kEven * (y0 - y2);
    const int o0 = kCos * y1 + kSin * y3, o1 = kSin * y1 - kCos * y3;
    // Outputs 0 and 3 share the even part e0, outputs 1 and 2 share e1; the odd part changes sign
    // between the two of a pair.
    const int outputs[kHalf] = {e0 + o0, e1 + o1, e1 - o1, e0 - o0};
    // Adds half of the divisor to round. With y0 = 8, the rest 0 and a shift of 7, each output is
    // (11584 + 64) >> 7 = 91.
    for (int i = 0; i < kHalf; ++i)
      y[i * along] = static_cast<int16_t>((outputs[i] + (1 << (shift - 1))) >> shift);
  }
}

}  // namespace

int kwmv8td_get_parts(void* instance, kmp43td_parts* parts) { return get_parts<Decoder>(instance, parts); }

int kwmv8td_vld_mb(void* instance, kwmv8td_mb* mb) {
  Decoder* decoder = decoder_for<Decoder>(instance, common_part(mb));
  if (!decoder) return -1;
  // The shared reader below gets only the common part, so the fields that kwmv8td_idct_mb reads
  // are set here: whole 8x8 blocks with both halves coded.
  std::ranges::fill(mb->blk_xform, KWMV8TD_XFORM_8X8);
  // memset works by bytes, so each entry becomes 0x03030303. Only the two low bits are tested, and
  // both are set.
  std::memset(mb->sub_pat, kFirstHalf | kSecondHalf, sizeof mb->sub_pat);
  return read_dequantised(decoder, &mb->common);
}

int kwmv8td_idct_mb(void*, kwmv8td_mb* mb) {
  for (int block = 0; block < kBlocks; ++block) {
    // Intra blocks are transformed whatever the pattern says, since they have a DC even when no AC
    // is coded.
    if (mb->common.mb_kind != kIntra && !(mb->common.cbp & pattern_bit(block))) continue;
    int16_t* const coef = mb->common.coef + kBlockOrigins[block];
    // `second` is the distance from the first half to the second: four rows down for 8x4, four
    // columns right for 4x8. A half that is not coded is left alone.
    const auto halves = [&](void (*transform)(int16_t*), int second) {
      if (mb->sub_pat[block] & kFirstHalf) transform(coef);
      if (mb->sub_pat[block] & kSecondHalf) transform(coef + second);
    };
    switch (mb->blk_xform[block]) {
      case KWMV8TD_XFORM_8X8: inverse_dct(coef); break;
      case KWMV8TD_XFORM_8X4: halves(kwmv8t_idct8x4, kHalf * kAlongColumn); break;
      case KWMV8TD_XFORM_4X8: halves(kwmv8t_idct4x8, kHalf * kAlongRow); break;
      // The blocks before the one with the unknown kind have been transformed by now.
      default: return -1;
    }
  }
  return 0;
}

void kwmv8td_recon_mb(void* instance, const kwmv8td_mb* mb) {
  store_intra(decoder_for<Decoder>(instance, common_part(mb)), common_part(mb));
}

// Does not look at the sequence's loop filter flag. kwmv8td_bs filters the frame itself when that
// flag is set, so a call after it would filter twice.
void kwmv8td_df(void* instance, const kwmv8td_mb*) {
  const Decoder* decoder = handle_cast<Decoder>(instance);
  for (int mb_y = 0; decoder && mb_y < decoder->mb_height(); ++mb_y) decoder->filter_row(mb_y);
}

int kwmv8td_acdc_create(kwmv8td_acdc* acdc, int mb_width) { return kmp43td_acdc_create(acdc, mb_width); }
void kwmv8td_acdc_delete(kwmv8td_acdc* acdc) { kmp43td_acdc_delete(acdc); }

// The width argument is ignored, as the store knows its own.
void kwmv8td_acdc_flush(kwmv8td_acdc* acdc, int) {
  if (PredictorStore* store = store_of(acdc)) store->reset(0, 0);
}

void kwmv8td_acdc_mb_default(kwmv8td_acdc* acdc, int) {
  if (PredictorStore* store = store_of(acdc)) store->reset_left(0, 0);
}

void kwmv8td_acdc_update_buf(kwmv8td_acdc* acdc, int mb_x) {
  PredictorStore* store = store_with_column(acdc, mb_x);
  // The null store is part of the loop condition, so a column out of range changes nothing.
  for (int block = 0; store && block < kBlocks; ++block) store->neighbours(mb_x, block).keep_flat(0);
}

void kwmv8td_acdc_mb_intra_update_dq(kwmv8td_acdc* acdc, kwmv8td_mb* mb, int mb_x, int quant, int dc_scale) {
  PredictorStore* store = store_with_column(acdc, mb_x);
  for (int block = 0; store && block < kBlocks; ++block) {
    int16_t* const levels = mb->common.coef + kBlockOrigins[block];
    // The neighbours keep the unscaled levels, so this must come before the two steps below. With
    // a DC level of 10 and a scale of 8, 10 is kept and 80 stays in the block.
    store->neighbours(mb_x, block).keep(levels, levels[0]);
    levels[0] = static_cast<int16_t>(levels[0] * static_cast<uint8_t>(dc_scale));
    dequantise_edges(levels, static_cast<uint8_t>(quant));
  }
}

int kwmv8t_dq_mb(int16_t* coef, int quant, int intra, int cbp, int dc_scale) {
  const LevelScale ac = LevelScale::h263(static_cast<uint8_t>(quant)), dc = {static_cast<uint8_t>(dc_scale)};
  for (int block = 0; block < kBlocks; ++block) {
    // Inter blocks are scaled only if coded, intra blocks without regard to the pattern.
    if (!intra && !(cbp & pattern_bit(block))) continue;
    for (const int at : kZigzagScan) {
      int16_t& level = coef[kBlockOrigins[block] + at];
      // Offset 0 takes the DC scale in intra blocks only; in inter blocks it is scaled like the
      // rest. An intra DC of 300 at a scale of 8 gives 2400 and is clipped to 2047.
      level = static_cast<int16_t>(
          std::clamp((intra && at == 0 ? dc : ac)(level), kMinCoefficient, kMaxCoefficient));
    }
  }
  return 0;
}

void kwmv8t_idct8x8(int16_t* block) { inverse_dct(block); }

void kwmv8t_idct8x4(int16_t* half) {
  // Rows come first and the eight short columns second, with the large shift that takes out the
  // scale of both passes. The order and the shifts belong together.
  transform_four_rows(half);
  transform_short_lines(half, kAlongColumn, kAlongRow, 16);
}

void kwmv8t_idct4x8(int16_t* half) {
  // Here the short lines are the rows and go first. The small shift leaves extra precision for the
  // column pass, which removes it.
  transform_short_lines(half, kAlongRow, kAlongColumn, 7);
  transform_four_columns(half);
}

void kwmv8t_recon_mb_cpy16x16_coef(const int16_t* coef, uint8_t* dst, int stride) {
  store_samples(coef, kMacroblockSize, dst, stride);
}

void kwmv8t_recon_mb_cpy8x8_coef(const int16_t* coef, uint8_t* dst, int stride) {
  store_samples(coef, kBlockSize, dst, stride);
}

void kwmv8t_df_hor(uint8_t* p, int quant, int stride, int len) {
  // The caller's `p` is the last row above the edge, while the shared filter takes the first row
  // below it.
  wmv::filter_horizontal_edge(p + stride, stride, len, quant, wmv::Decider::kEachLine);
}

void kwmv8t_df_ver(uint8_t* p, int quant, int stride, int len) {
  // Likewise one sample to the right, from the column before the edge to the one behind it.
  wmv::filter_vertical_edge(p + 1, stride, len, quant, wmv::Decider::kEachLine);
}

void kwmv8t_x8_idct(int16_t* block) {
  // The shared transform expects rows kRasterStride apart, but an X8 block packs them 8 apart,
  // hence the copies in and out. Only the first eight values of each raster row are set.
  int16_t raster[kBlockSize][kRasterStride];
  for (int row = 0; row < kBlockSize; ++row) std::copy_n(block + row * kBlockSize, kBlockSize, raster[row]);
  inverse_dct(reinterpret_cast<int16_t*>(raster));
  for (int row = 0; row < kBlockSize; ++row) std::copy_n(raster[row], kBlockSize, block + row * kBlockSize);
}

void kwmv8t_x8_recon_blk(uint8_t* dst, const int16_t* block, int stride) {
  add_samples(block, kBlockSize, dst, stride);
}
