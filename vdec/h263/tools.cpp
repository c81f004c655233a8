// The exported forms of the decoder's stages.
#include "platform/targets.hpp"
#include "vdec/h263/decoder.hpp"
#include "vdec/h263/headers.hpp"
#include "vdec/support/block_transform.hpp"
#include "vdec/support/borrowed_bits.hpp"

using namespace kpix;
using namespace kpix::h263;

namespace {

// The caller's array must hold whole predictors of 8 values, four for one macroblock edge.
Predictor* edge_at(int16_t* values) { return reinterpret_cast<Predictor*>(values); }

// The instance, if its frame has that macroblock.
Decoder* decoder_for(void* instance, const k263td_work* work) {
  Decoder* decoder = handle_cast<Decoder>(instance);
  // The positions are unsigned, so upper bounds suffice. mb_no is not compared with them, yet
  // neighbours_of relies on it, so the caller must keep the three consistent.
  return decoder && work && work->mb_x < decoder->mb_width() && work->mb_y < decoder->mb_height() ? decoder
                                                                                                  : nullptr;
}

}  // namespace

int k263td_vld_head_pic(kcmn_bsr* bsr, k263td_pic_header* header) {
  BorrowedBits bits(bsr);
  return read_picture_header(bits, *header);
}

// Earlier contents of the record are not used; success replaces it whole.
int k263td_vld_head_pic_sorrenson(kcmn_bsr* bsr, k263td_pic_header* header) {
  BorrowedBits bits(bsr);
  return read_sorenson_header(bits, *header);
}

int k263td_vld_head_gob(kcmn_bsr* bsr, k263td_gob_header* gob) {
  BorrowedBits bits(bsr);
  return read_gob_header(bits, *gob);
}

int k263td_vld_head_slice(kcmn_bsr* bsr, const k263td_pic_header* header, int first,
                          k263td_slice_header* slice) {
  // The address length comes from `header`, which must therefore be that of the current picture.
  BorrowedBits bits(bsr);
  return read_slice_header(bits, *header, first, *slice);
}

kcmn_bsr* k263td_bsr(void* instance) {
  Decoder* decoder = handle_cast<Decoder>(instance);
  // This points into the instance and ends with it.
  return decoder ? &decoder->bsr : nullptr;
}

const kpixc_frmbuf* k263td_get_frame(void* instance) { return frame_of<Decoder>(instance); }

int k263td_vld_mb(void* instance, k263td_work* work) {
  Decoder* decoder = decoder_for(instance, work);
  if (!decoder) return -1;
  std::fill_n(work->coef, kRasterSize, 0);
  // The caller's quantiser is replaced by the one in force.
  work->quant = decoder->mb.quant;
  work->nb_avail = decoder->neighbours_of(*work);
  work->aic_avail = work->nb_avail & (K263TD_ABOVE | K263TD_LEFT);
  BorrowedBits bits(&decoder->bsr);
  if (!read_macroblock(bits, decoder->syntax, *work)) return -1;
  decoder->mb.quant = work->quant;
  return 0;
}

void k263td_recon(void* instance, const k263td_work* work) {
  // A refused instance or position is silently ignored, as there is no result to report it.
  if (const Decoder* decoder = decoder_for(instance, work)) {
    store_macroblock(work->coef, decoder->frame, work->mb_x, work->mb_y);
  }
}

void k263td_aic_clear(int16_t* row, int16_t* left, int mb_width) {
  // A row takes 32 values for each macroblock, so 11 macroblocks need 352.
  for (int mb_x = 0; mb_x < mb_width; ++mb_x) reset_edge(edge_at(row) + mb_x * kEdgePredictors);
  reset_edge(edge_at(left));
}

void k263td_aic_default(int16_t* row_entry, int16_t* left) {
  if (row_entry) reset_edge(edge_at(row_entry));
  if (left) reset_edge(edge_at(left));
}

void k263td_aic_pred(int16_t* block, int16_t* above, int16_t* left, int mode, int avail) {
  predict_block(block, above, left, mode, avail);
}

void k263td_aic(k263td_work* work, int16_t* row_entry, int16_t* left, int mode, int avail) {
  // Unlike predict_macroblock, this neither resets missing edges nor updates dc_only, and it takes
  // the mode from the argument instead of work->aic_mode. Call k263td_aic_default first for an
  // edge that is not available.
  predict_blocks(work->coef, edge_at(row_entry), edge_at(left), mode, avail);
}

void k263t_idct_mb(int16_t* raster, int, int, const uint8_t* dc_only) {
  // Blocks are chosen by kAllBlocks, so a clear pattern bit does not skip one that holds a DC or
  // predicted values.
  inverse_dct_blocks(raster, kAllBlocks, dc_only);
}
void k263t_idct_blk_in_mb(int16_t* block) { KPIX_ROAD(inverse_dct, inverse_dct)(block); }
void k263t_idct_mset_blk_in_mb(int16_t* block, int value) { fill_block(block, value); }

void k263t_recon_mb_cpy16x16_coef(const int16_t* raster, int stride, uint8_t* dst) {
  store_samples(raster, kMacroblockSize, dst, stride);
}

void k263t_recon_mb_cpy8x8_coef(const int16_t* block, int stride, uint8_t* dst) {
  store_samples(block, kBlockSize, dst, stride);
}

void k263t_filt_hor(uint8_t* plane, int strengths, int stride, int luma) {
  // Unsigned, so that shifting the strengths down brings in no sign bits. For luma, 0x0305 means 5
  // for the first edge and 3 for the second.
  filter_horizontal_edges(plane, static_cast<unsigned>(strengths), stride, luma);
}

void k263t_filt_ver(uint8_t* plane, int strengths, int stride, int luma) {
  filter_vertical_edges(plane, static_cast<unsigned>(strengths), stride, luma);
}
