// The exported forms of the macroblock stages.
#include "vdec/msmpeg4/decoder.hpp"
#include "vdec/msmpeg4/macroblock.hpp"
#include "vdec/support/block_transform.hpp"

using namespace kpix;
using namespace kpix::msmpeg4;

namespace {

// Brings a caller's scale into 1 to 255 before the grey level is worked out: 0 counts as 1 and 300
// as 255.
int grey_for(int dc_scale) { return grey_level(std::clamp(dc_scale, 1, UINT8_MAX)); }

}  // namespace

int kmp43td_get_parts(void* instance, kmp43td_parts* parts) { return get_parts<Decoder>(instance, parts); }

// An instance or macroblock that decoder_for refuses arrives as null, which read_levels answers
// with -1.
int kmp43td_vld_mb(void* instance, kmp43td_mb* mb) {
  return read_levels(decoder_for<Decoder>(instance, mb), mb);
}

void kmp43td_dq_mb(void* instance, kmp43td_mb* mb) {
  if (const Decoder* decoder = handle_cast<Decoder>(instance))
    kmp43t_dq_mb(mb->coef, decoder->syntax.quant, mb->mb_kind == kIntra, mb->cbp);
}

void kmp43td_idct_mb(void*, kmp43td_mb* mb) { kmp43t_idct_mb(mb->coef, mb->mb_kind == kIntra, mb->cbp); }

// An intra macroblock is stored straight from its coefficients. Otherwise each block starts from
// `pred`, and a residual is added only where `cbp` has its bit.
void kmp43td_recon_mb(void* instance, const kmp43td_mb* mb) {
  const Decoder* decoder = decoder_for<Decoder>(instance, mb);
  if (!decoder) return;
  const FrameBuffer& frame = decoder->frame;
  if (mb->mb_kind == kIntra) return store_macroblock(mb->coef, frame, mb->mb_x, mb->mb_y);
  for (int block = 0; block < kBlocks; ++block) {
    // Blocks 0 to 3 give plane 0, block 4 gives 1 and block 5 gives 2.
    const int plane = std::max(block - kLumaBlocks + 1, 0), origin = kBlockOrigins[block];
    // Positions count in blocks of 8 samples. At mb_x 3, luma block 1 is in column 7, so it starts
    // at sample 56, while a chroma block is in column 3 and starts at 24.
    const int column = plane ? mb->mb_x : 2 * mb->mb_x + block % 2,
              row = plane ? mb->mb_y : 2 * mb->mb_y + block / 2;
    uint8_t* const to = frame.at(plane, column * kBlockSize, row * kBlockSize);
    const int stride = static_cast<int>(frame.stride(plane));
    if (mb->cbp & pattern_bit(block)) {
      kmp43t_recon_mb_add8x8(mb->coef + origin, mb->pred + origin, stride, to);
    } else {
      kmp43t_recon_mb_cpy8x8_pred(mb->pred + origin, stride, to);
    }
  }
}

// The width is ignored; the store resets itself from the two grey levels alone.
void kmp43td_acdc_default_frm(kmp43td_acdc* acdc, int, int dc_scale_l, int dc_scale_c) {
  if (PredictorStore* store = store_of(acdc)) store->reset(grey_for(dc_scale_l), grey_for(dc_scale_c));
}

void kmp43td_acdc_default_line(kmp43td_acdc* acdc, int dc_scale_l, int dc_scale_c) {
  if (PredictorStore* store = store_of(acdc)) store->reset_left(grey_for(dc_scale_l), grey_for(dc_scale_c));
}

int kmp43td_acdc_dc_blk(void* instance, const kmp43td_mb* mb, int16_t* dc, int block) {
  return predict_dc(decoder_for<Decoder>(instance, mb), mb, dc, block);
}

// Prediction comes first so that the neighbours keep the summed levels. The edges are kept even
// when `ac_pred` is clear. kmp43td_acdc_dc_blk must have run for this block, as keep_ac takes the
// DC from the store.
void kmp43td_acdc_ac_blk(void* instance, const kmp43td_mb* mb, int16_t* block_coef, int block, int scan) {
  Decoder* decoder = decoder_for<Decoder>(instance, mb);
  predict_ac(decoder, mb, block_coef, block, scan);
  keep_ac(decoder, mb, block_coef, block);
}

// Stores the picture's grey DC for luma or chroma with a flat edge, so that an intra block beside
// an inter one finds neutral values.
void kmp43td_acdc_inter(void* instance, const kmp43td_mb* mb, int block) {
  const Decoder* decoder = decoder_for<Decoder>(instance, mb);
  if (decoder && block >= 0 && block < kBlocks)
    decoder->predictors()
        .neighbours(mb->mb_x, block)
        .keep_flat(decoder->syntax.grey_dc[block >= kLumaBlocks]);
}

uint8_t kmp43td_dq_dc_scaler(int quant, int luma) {
  return static_cast<uint8_t>(dc_scaler(static_cast<uint8_t>(quant), luma));
}

int kmp43t_dq_mb(int16_t* coef, int quant, int intra, int cbp) {
  for (int block = 0; block < kBlocks; ++block) {
    // A `cbp` of 100001 in binary selects blocks 0 and 5, as the highest of the six bits stands
    // for block 0.
    if (intra || (cbp & pattern_bit(block)))
      dequantise_block(coef + kBlockOrigins[block], LevelScale::h263(static_cast<uint8_t>(quant)), intra);
  }
  return 0;
}

void kmp43t_idct_mb(int16_t* coef, int intra, int cbp) {
  inverse_dct_blocks(coef, intra ? kAllBlocks : cbp, nullptr);
}

void kmp43t_idct_blk(int16_t* block) { inverse_dct(block); }

void kmp43t_recon_mb_cpy16x16_coef(const int16_t* coef, int stride, uint8_t* dst, int) {
  store_samples(coef, kMacroblockSize, dst, stride);
}

void kmp43t_recon_mb_cpy8x8_coef(const int16_t* coef, int stride, uint8_t* dst) {
  store_samples(coef, kBlockSize, dst, stride);
}

void kmp43t_recon_mb_cpy8x8_pred(const uint8_t* pred, int stride, uint8_t* dst) {
  // The source steps by the raster's row, not by 8, because the block lies within a raster. The
  // ptrdiff_t counter keeps the product with `stride` from being worked out in int.
  for (ptrdiff_t row = 0; row < kBlockSize; ++row)
    std::memcpy(dst + row * stride, pred + row * kRasterStride, kBlockSize);
}

void kmp43t_recon_mb_add8x8(const int16_t* coef, const uint8_t* pred, int stride, uint8_t* dst) {
  // The prediction has to be in place first, since the residual is added to what `dst` holds.
  kmp43t_recon_mb_cpy8x8_pred(pred, stride, dst);
  add_samples(coef, kRasterStride, dst, stride);
}
