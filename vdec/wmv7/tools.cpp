// The exported forms of the macroblock stages.
#include "vdec/support/block_transform.hpp"
#include "vdec/wmv7/decoder.hpp"

using namespace kpix;
using namespace kpix::msmpeg4;
using wmv7::Decoder;

int kwmv7td_get_parts(void* instance, kmp43td_parts* parts) { return get_parts<Decoder>(instance, parts); }

int kwmv7td_ready(void* instance) {
  Decoder* decoder = handle_cast<Decoder>(instance);
  // The null test comes first, as allocate() is a call on the instance. Any allocation error
  // becomes -1.
  if (!decoder || decoder->allocate() != KPIXCD_OK) return -1;
  decoder->fill_from(0, 0);
  return 0;
}

// The levels come back already scaled, so a call of kwmv7td_dq_mb on the same macroblock would
// scale them twice.
int kwmv7td_vld_mb(void* instance, kwmv7td_mb* mb) {
  return read_dequantised(decoder_for<Decoder>(instance, mb), mb);
}

// Takes the quantiser from the instance's current picture, not from the macroblock. Without an
// instance the coefficients stay as they are.
void kwmv7td_dq_mb(void* instance, kwmv7td_mb* mb) {
  if (const Decoder* decoder = handle_cast<Decoder>(instance))
    kmp43t_dq_mb(mb->coef, decoder->syntax.quant, mb->mb_kind == kIntra, mb->cbp);
}

void kwmv7td_idct_mb(void* instance, kwmv7td_mb* mb) { kmp43td_idct_mb(instance, mb); }

void kwmv7td_recon_mb(void* instance, const kwmv7td_mb* mb) {
  store_intra(decoder_for<Decoder>(instance, mb), mb);
}

int kwmv7td_acdc_create(kmp43td_acdc* acdc, int mb_width) { return kmp43td_acdc_create(acdc, mb_width); }
void kwmv7td_acdc_delete(kmp43td_acdc* acdc) { kmp43td_acdc_delete(acdc); }

void kwmv7td_acdc_default_frm(kmp43td_acdc* acdc, int mb_width, int dc_scale_l, int dc_scale_c) {
  kmp43td_acdc_default_frm(acdc, mb_width, dc_scale_l, dc_scale_c);
}

void kwmv7td_acdc_default_line(kmp43td_acdc* acdc, int dc_scale_l, int dc_scale_c) {
  kmp43td_acdc_default_line(acdc, dc_scale_l, dc_scale_c);
}

// The DC goes first because its prediction yields the scan, and predict_ac needs that to know
// which neighbour to use. The normal scan is reported as 3; other scans are returned unchanged.
int kwmv7td_acdc_dc_blk(void* instance, const kwmv7td_mb* mb, int16_t* dc, int block) {
  constexpr int kUnpredictedScan = 3;
  Decoder* decoder = decoder_for<Decoder>(instance, mb);
  const int scan = predict_dc(decoder, mb, dc, block);
  predict_ac(decoder, mb, dc, block, scan);
  return scan == wmv::kNormalScan ? kUnpredictedScan : scan;
}

void kwmv7td_acdc_ac_blk(void* instance, const kwmv7td_mb* mb, int16_t* block_coef, int block, int) {
  Decoder* decoder = decoder_for<Decoder>(instance, mb);
  if (!decoder) return;
  // The neighbours must be given the levels before scaling. With the two calls swapped, later
  // blocks would predict from dequantised values.
  keep_ac(decoder, mb, block_coef, block);
  dequantise_edges(block_coef, decoder->syntax.quant);
}

// Luma and chroma share one scale here, so the second argument has no effect.
uint8_t kwmv7td_dq_dc_scaler(int quant, int) { return static_cast<uint8_t>(wmv::dc_scale(quant)); }

int kwmv7t_dq_mb(int16_t* coef, int quant, int intra, int cbp) {
  return kmp43t_dq_mb(coef, quant, intra, cbp);
}
void kwmv7t_idct_mb(int16_t* coef, int intra, int cbp) { kmp43t_idct_mb(coef, intra, cbp); }
// Works in place, on a block that lies in the macroblock's raster.
void kwmv7t_idct_blk(int16_t* block) { inverse_dct(block); }

void kwmv7t_recon_mb_cpy16x16_coef(const int16_t* coef, uint8_t* dst, int stride) {
  store_samples(coef, kMacroblockSize, dst, stride);
}

void kwmv7t_recon_mb_cpy8x8_coef(const int16_t* coef, uint8_t* dst, int stride) {
  store_samples(coef, kBlockSize, dst, stride);
}
