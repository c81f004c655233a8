// Pictures of RealVideo 1 and 2: H.263 macroblocks in slices, and RealVideo 1's own DC code.
#include "common/arithmetic.hpp"
#include "vdec/realvideo/decoder.hpp"
#include "vdec/realvideo/krvxxt.h"
#include "vdec/support/block_transform.hpp"
#include "vdec/support/macroblock_codes.hpp"

namespace kpix::realvideo {
namespace {

// ITU-T T.81, Tables K.3 and K.4.
constexpr Code kLumaDcSizes[] = {{0b00, 2, 0},      {0b010, 3, 1},       {0b011, 3, 2},
                                 {0b100, 3, 3},     {0b101, 3, 4},       {0b110, 3, 5},
                                 {0b1110, 4, 6},    {0b11110, 5, 7},     {0b111110, 6, 8},
                                 {0b1111110, 7, 9}, {0b11111110, 8, 10}, {0b111111110, 9, 11}};
constexpr Code kChromaDcSizes[] = {{0b00, 2, 0},        {0b01, 2, 1},           {0b10, 2, 2},
                                   {0b110, 3, 3},       {0b1110, 4, 4},         {0b11110, 5, 5},
                                   {0b111110, 6, 6},    {0b1111110, 7, 7},      {0b11111110, 8, 8},
                                   {0b111111110, 9, 9}, {0b1111111110, 10, 10}, {0b11111111110, 11, 11}};
constexpr CodeTable<> kDcSizeCodes[] = {kCodeTable<kLumaDcSizes, 8>, kCodeTable<kChromaDcSizes, 8>};

// RealVideo 1 counts each DC from the last one of its plane. The first of a slice is in the slice's header.
bool read_with_dc_differences(BitReader& bits, const CodeTable<>* codes, bool first_in_slice,
                              uint8_t (&dcs)[3], h263::Macroblock& mb) {
  // A DC is kept in 8 bits and scaled by 8 only here, so a stored 128 becomes the coefficient
  // 1024.
  constexpr int kDcStep = 8;
  if (!h263::read_macroblock_header(bits, {}, mb)) return false;
  for (int block = 0; block < kBlocks; ++block) {
    const int plane = std::max(block - kLumaBlocks + 1, 0);
    // In the first macroblock blocks 0, 4 and 5 take the header's DC as it stands; luma blocks 1
    // to 3 already read a difference.
    if (!first_in_slice || (plane == 0 && block > 0)) {
      const int size = codes[plane > 0].read(bits);
      if (size == kNoCode) return false;
      // The difference is subtracted. A field with its top bit set counts as it is, any other is
      // negative: with size 3, field 5 lowers the DC by 5, while field 2 gives 2 - 7 = -5 and
      // raises it by 5. Size 0 gives no change. The result wraps to 8 bits.
      const int field = static_cast<int>(bits.read(size)), all_ones = (1 << size) - 1;
      dcs[plane] = static_cast<uint8_t>(dcs[plane] - (2 * field > all_ones ? field : field - all_ones));
    }
    mb.coef[kBlockOrigins[block]] = static_cast<int16_t>(dcs[plane] * kDcStep);
    if (!h263::read_block(bits, {}, mb, block)) return false;
  }
  return bits.ok();
}

// Fewer than 8 bits, all zero, are padding. A set bit among them means another macroblock, so a
// remaining 001 keeps decode_segment going.
bool is_used_up(const BitReader& bits) { return bits.bits_left() < 8 && bits.peek(8) == 0; }

h263::Deblocker deblocker_of(const Decoder& decoder) {
  return {decoder.frame, decoder.mb_info.data(), decoder.opts.modified_quant != 0};
}

// Decodes from the current macroblock until the picture is full or the bits are used up. The end
// is tested after each macroblock, so a segment must hold at least one.
bool decode_segment(Decoder& decoder, bool deblock) {
  if (!decoder.has_macroblocks_left()) return false;
  const h263::Syntax syntax = {decoder.opts.advanced_intra != 0, decoder.opts.modified_quant != 0};
  const bool has_dc_differences = decoder.has_dc_differences();
  BitReader& bits = decoder.bits;
  h263::Macroblock mb = {};
  mb.quant = static_cast<uint8_t>(decoder.qp);
  decoder.locate(mb);
  do {
    const int before = decoder.mb_index - decoder.slice_start;
    // dc_init is passed by reference and updated by every block, so the slice header's values turn
    // into the running DC of each plane.
    if (has_dc_differences
            ? !read_with_dc_differences(bits, decoder.dc_size_codes, before == 0, decoder.pic.dc_init, mb)
            : !h263::read_macroblock(bits, syntax, mb)) {
      return false;
    }
    if (syntax.advanced_intra) {
      // Of the neighbours in the same segment, only those above and to the left count. Prediction
      // works on coefficients, so it must come before put_macroblock.
      mb.aic_avail = neighbours_in_segment(before, mb.mb_x, decoder.mb_w) & (kMbAbove | kMbLeft);
      h263::predict_macroblock(mb, decoder.predictors);
    }
    put_macroblock(mb.coef, mb.dc_only, decoder.frame, mb.mb_x, mb.mb_y);
    // Keeps a quantiser that the macroblock may have changed, because the next call starts from
    // decoder.qp.
    decoder.qp = mb.quant;
    decoder.advance(mb);
    // advance has moved mb on, so column 0 means that the row above it is complete, even if an
    // earlier segment began it.
    if (deblock && mb.mb_x == 0) deblocker_of(decoder).filter_row(mb.mb_y - 1);
  } while (decoder.has_macroblocks_left() && !is_used_up(bits));
  return true;
}

// Gives the slice a reader of its own, cut off at the end of the data. A segment that is empty or
// starts beyond the data fails.
bool begin_slice(Decoder& decoder, Bytes data, size_t segment) {
  const size_t start = decoder.segments.offset(segment);
  const size_t end = std::min<size_t>(decoder.segments.offset(segment + 1), data.size());
  if (start >= end) return false;
  decoder.bits = BitReader(data.subspan(start, end - start));
  const auto read_header =
      decoder.stream.version == KRVXXTD_RV10 ? read_rv10_slice_header : read_rv20_slice_header;
  if (!read_header(decoder.bits, segment == 0, decoder, decoder.pic)) return false;
  decoder.slice_start = decoder.mb_index;
  decoder.slice_number = static_cast<uint8_t>(segment);
  decoder.qp = decoder.pic.qp;
  return true;
}

// Blocks of three rasters. A null `residual` is all zero.
void add_block(const int16_t* residual, const uint8_t* pred, int16_t* sums) {
  // The scan serves as a list of the block's positions, and its order does not matter. Sums are
  // not clamped to samples here: 250 + 10 stays 260.
  for (const int at : kZigzagScan) sums[at] = saturate<int16_t>(pred[at] + (residual ? residual[at] : 0));
}

// The first edge's strength is in the low byte and the second's in the next. Only luma reads
// quantisers[1], so one quantiser is enough for chroma.
unsigned strengths_of(const uint8_t* quantisers, bool luma) {
  return h263::kStrengths[quantisers[0]] | (luma ? h263::kStrengths[quantisers[1]] << 8 : 0);
}

}  // namespace

int decode_rv12_picture(Decoder& decoder, Bytes data, kpixcd_bs_info& info) {
  // The picture's type is known only from the first slice's header, so that slice is begun here
  // and the loop below skips begin_slice for segment 0.
  if (!set_up_rv12_picture(decoder.stream, decoder.pic, decoder.opts) || !begin_slice(decoder, data, 0)) {
    return KPIXCD_ERR_DECODE;
  }
  const int type = decoder.pic.ptype;
  if (type == KRVXXTD_PIC_B) {
    decoder.end_picture(info);
    return KPIXCD_OK;
  }
  if (type != KRVXXTD_PIC_I && type != KRVXXTD_PIC_RV20_I) return KPIXCD_ERR_DECODE;

  const int result = decoder.begin_picture();
  if (result < 0) return result;
  for (size_t segment = 0; segment < decoder.segments.count(); ++segment) {
    if (segment > 0 && !begin_slice(decoder, data, segment)) return KPIXCD_ERR_DECODE;
    if (!decode_segment(decoder, decoder.opts.deblock)) return KPIXCD_ERR_DECODE;
  }
  if (!decoder.has_macroblocks_left()) decoder.end_picture(info);
  // Each slice has its own reader, so the last slice's offset is added: one that starts at byte
  // 300 and reads 45 gives 345.
  info.consumed = static_cast<int32_t>(decoder.bits.bytes().data() - data.data()) + decoder.bytes_read();
  return result;
}

}  // namespace kpix::realvideo

using namespace kpix;
using namespace kpix::realvideo;

// RealVideo 1 pictures with DC differences read their sizes through this pointer, so it must be
// set before they are decoded. The tables are static and nobody frees them.
void krvxxtd_init_huff_tbl(void* instance) {
  if (Decoder* decoder = handle_cast<Decoder>(instance)) decoder->dc_size_codes = kDcSizeCodes;
}

// Decodes one segment without deblocking, which is left to krvd_deblock, and then puts the
// position of the next macroblock into the caller's state.
int krvd_dec_frm(void* instance, krvxxtd_mb_state* state) {
  const Step step(instance, state);
  if (!step) return KPIXCD_ERR_ARG;
  if (!decode_segment(*step.decoder, false)) return kFailed;
  step.decoder->locate(*step.mb);
  return 0;
}

int krvd_recon(void* instance, krvxxtd_mb_state* state) {
  constexpr int kIntraTypes[] = {kIntraType, kIntraQType, 17, 18};  // the last two in B pictures
  const Step step(instance, state);
  if (!step) return KPIXCD_ERR_ARG;
  if (!step.is_in_frame()) return kFailed;
  const Macroblock& mb = *step.mb;
  // For intra types coef already holds the samples. Other types add the residual to the
  // prediction, and a block that cbp does not name is the prediction alone, whatever its coef
  // holds.
  if (std::ranges::count(kIntraTypes, mb.mb_type)) {
    store_macroblock(mb.coef, step.decoder->frame, mb.mb_x, mb.mb_y);
    return 0;
  }
  int16_t sums[kRasterSize];
  for (int block = 0; block < kBlocks; ++block) {
    const int at = kBlockOrigins[block];
    add_block(mb.cbp & pattern_bit(block) ? mb.coef + at : nullptr, mb.pred + at, sums + at);
  }
  store_macroblock(sums, step.decoder->frame, mb.mb_x, mb.mb_y);
  return 0;
}

int krvd_deblock(void* instance) {
  const Decoder* decoder = handle_cast<Decoder>(instance);
  if (!decoder) return KPIXCD_ERR_ARG;
  for (int mb_y = 0; mb_y < decoder->mb_h; ++mb_y) deblocker_of(*decoder).filter_row(mb_y);
  return KPIXCD_OK;
}

void krv_idct_mb(int16_t* coef, int intra, int cbp, const uint8_t* dc_only) {
  // Intra blocks are all transformed, whatever cbp says.
  inverse_dct_blocks(coef, intra ? kAllBlocks : cbp, dc_only);
}
void krv_idct_blk_in_mb(int16_t* block) { inverse_dct(block); }
void krv_idct_mset_blk_in_mb(int16_t* block, int value) { fill_block(block, value); }

void krv_recon_mb_cpy16x16_coef(const int16_t* coef, int stride, uint8_t* dst) {
  store_samples(coef, kMacroblockSize, dst, stride);
}

void krv_recon_mb_cpy8x8_coef(const int16_t* coef, int stride, uint8_t* dst) {
  store_samples(coef, kBlockSize, dst, stride);
}

void krv_recon_mb_cpy8x8_pred(const uint8_t* pred, int stride, uint8_t* dst) {
  krv_recon_mb_add8x8(nullptr, pred, stride, dst);
}

void krv_recon_mb_add8x8(const int16_t* coef, const uint8_t* pred, int stride, uint8_t* dst) {
  // Coefficients and prediction lie in rows of kRasterStride; `stride` applies to dst alone.
  int16_t sums[kBlockSize * kRasterStride];
  add_block(coef, pred, sums);
  store_samples(sums, kBlockSize, dst, stride);
}

void krv_filt_hor(uint8_t* data, const uint8_t* quantisers, int stride, int luma) {
  h263::filter_horizontal_edges(data, strengths_of(quantisers, luma), stride, luma);
}

void krv_filt_ver(uint8_t* data, const uint8_t* quantisers, int stride, int luma) {
  h263::filter_vertical_edges(data, strengths_of(quantisers, luma), stride, luma);
}
