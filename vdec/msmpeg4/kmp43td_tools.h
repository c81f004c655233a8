// The stages of the MS-MPEG4 v3 decoder, one at a time.
//
// A raster is 24 rows of 16 values: luma, then Cb and Cr side by side. A block is 8x8 values of a raster;
// blocks 0 to 3 are luma. Bit readers must have the plain refill. Stages that take an instance need the size
// and quantiser of an earlier decode call, and refuse a macroblock outside that picture.
#ifndef KMP43TD_TOOLS_H_
#define KMP43TD_TOOLS_H_

#include "kpix/kcmn_bits.h"
#include "kpix/kpixc.h"

KPIX_BEGIN_DECLS

// A table choice is 0 without its flag, else 1 + its second bit.
typedef struct kmp43td_pic_hdr {
  uint8_t pic_type;  // 0 is intra
  uint8_t quant;
  uint8_t slice_code;  // 22 + the number of slices
  uint8_t chroma_flag;
  uint8_t chroma_second;
  uint8_t luma_flag;
  uint8_t luma_second;
  uint8_t dc_tbl;
} kmp43td_pic_hdr;

typedef struct kmp43td_mb {
  int16_t coef[384];  // a raster
  uint8_t pred[384];  // the same layout; the prediction of a macroblock that is not intra
  uint32_t mb_index;
  uint16_t cbp;  // bit 5 - i: block i has AC codes
  uint16_t mb_x;
  uint16_t mb_y;
  uint16_t slice_row;
  uint8_t mb_kind;  // 0 is intra
  uint8_t ac_pred;
} kmp43td_mb;

// The levels from which blocks are predicted.
typedef struct kmp43td_acdc {
  void* store;
} kmp43td_acdc;

// What the stages of an instance work on. It stays the instance's.
typedef struct kmp43td_parts {
  kmp43td_mb* mb;
  kcmn_bsr* bsr;
  kmp43td_acdc* acdc;
  const kpixc_frmbuf* frame;
} kmp43td_parts;

// Unless more is said, an int result is 0 or -1.
KPIX_API int kmp43td_get_parts(void* instance, kmp43td_parts* parts);

// Consumes nothing of a picture that is not intra.
KPIX_API int kmp43td_vld_head_pic(kcmn_bsr* bsr, kmp43td_pic_hdr* hdr);
KPIX_API void kmp43td_vld_set_tbl(void* instance, const kmp43td_pic_hdr* hdr, int pic_type);
// Reads what may follow the last macroblock, and gives the rounding flag, which is 0 when nothing does.
KPIX_API int kmp43td_vld_end_frm(kcmn_bsr* bsr, uint8_t* fps, uint16_t* bitrate, uint8_t* round_flag);

// Decodes from `mb` to the end of the picture.
KPIX_API int kmp43td_dec_frm(void* instance, kmp43td_mb* mb);

// The stages of a macroblock, in order. The first leaves the DCs scaled and the AC levels quantised.
KPIX_API int kmp43td_vld_mb(void* instance, kmp43td_mb* mb);
KPIX_API void kmp43td_dq_mb(void* instance, kmp43td_mb* mb);
KPIX_API void kmp43td_idct_mb(void* instance, kmp43td_mb* mb);
KPIX_API void kmp43td_recon_mb(void* instance, const kmp43td_mb* mb);

KPIX_API int kmp43td_acdc_create(kmp43td_acdc* acdc, int mb_width);
KPIX_API void kmp43td_acdc_delete(kmp43td_acdc* acdc);
// Make all neighbours grey, or those at the start of a row.
KPIX_API void kmp43td_acdc_default_frm(kmp43td_acdc* acdc, int mb_width, int dc_scale_l, int dc_scale_c);
KPIX_API void kmp43td_acdc_default_line(kmp43td_acdc* acdc, int dc_scale_l, int dc_scale_c);
// Turns a DC difference into the scaled DC. Gives the scan: 0 without AC prediction, 1 with that from the
// left, 2 from above; or -1.
KPIX_API int kmp43td_acdc_dc_blk(void* instance, const kmp43td_mb* mb, int16_t* dc, int block);
// Adds the AC prediction, and keeps the first row and column for the neighbours.
KPIX_API void kmp43td_acdc_ac_blk(void* instance, const kmp43td_mb* mb, int16_t* block_coef, int block,
                                  int scan);
// Leaves a grey block to the neighbours.
KPIX_API void kmp43td_acdc_inter(void* instance, const kmp43td_mb* mb, int block);

KPIX_API uint8_t kmp43td_dq_dc_scaler(int quant, int luma);
// With `intra` all six blocks, whose DCs dequantisation leaves alone; otherwise those in `cbp`.
KPIX_API int kmp43t_dq_mb(int16_t* coef, int quant, int intra, int cbp);
KPIX_API void kmp43t_idct_mb(int16_t* coef, int intra, int cbp);
KPIX_API void kmp43t_idct_blk(int16_t* block);

// Store samples saturated to 0..255.
KPIX_API void kmp43t_recon_mb_cpy16x16_coef(const int16_t* coef, int stride, uint8_t* dst, int spare);
KPIX_API void kmp43t_recon_mb_cpy8x8_coef(const int16_t* coef, int stride, uint8_t* dst);
KPIX_API void kmp43t_recon_mb_cpy8x8_pred(const uint8_t* pred, int stride, uint8_t* dst);
KPIX_API void kmp43t_recon_mb_add8x8(const int16_t* coef, const uint8_t* pred, int stride, uint8_t* dst);

KPIX_END_DECLS

#endif
