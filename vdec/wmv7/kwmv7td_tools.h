// The stages of the WMV7 decoder, one at a time. Those without a comment are as in kmp43td_tools.h.
#ifndef KWMV7TD_TOOLS_H_
#define KWMV7TD_TOOLS_H_

#include "kpix/kmp43td_tools.h"

KPIX_BEGIN_DECLS

typedef struct kwmv7td_pic_hdr {
  uint8_t pic_type;  // 0 is intra
  uint8_t quant;
  uint8_t slice_code;
  uint8_t round_flag;
  uint8_t bitrate_mb_tbl;  // the bit rate allows `mb_tbl`
  uint32_t bitrate;
  uint32_t fps;
  uint8_t small_pic;  // matters to inter pictures only
  uint8_t mb_tbl;     // each macroblock makes its own table choice
  uint8_t ac_tbl_c;
  uint8_t ac_tbl_l;
  uint8_t dc_tbl;
} kwmv7td_pic_hdr;

typedef kmp43td_mb kwmv7td_mb;

KPIX_API int kwmv7td_get_parts(void* instance, kmp43td_parts* parts);

// Allocates anew for the size of the last decode call, with a grey frame.
KPIX_API int kwmv7td_ready(void* instance);

// `size` is the width and the height. Refuses picture type 1, of which it consumes nothing.
KPIX_API int kwmv7td_vld_head_pic(kcmn_bsr* bsr, kwmv7td_pic_hdr* hdr, const int32_t* size);
KPIX_API void kwmv7td_vld_set_tbl(void* instance, const kwmv7td_pic_hdr* hdr, int pic_type);
KPIX_API int kwmv7td_dec_frm(void* instance, kwmv7td_mb* mb);

// Dequantises too.
KPIX_API int kwmv7td_vld_mb(void* instance, kwmv7td_mb* mb);
KPIX_API void kwmv7td_dq_mb(void* instance, kwmv7td_mb* mb);
KPIX_API void kwmv7td_idct_mb(void* instance, kwmv7td_mb* mb);
// Draws intra macroblocks only.
KPIX_API void kwmv7td_recon_mb(void* instance, const kwmv7td_mb* mb);

KPIX_API int kwmv7td_acdc_create(kmp43td_acdc* acdc, int mb_width);
KPIX_API void kwmv7td_acdc_delete(kmp43td_acdc* acdc);
KPIX_API void kwmv7td_acdc_default_frm(kmp43td_acdc* acdc, int mb_width, int dc_scale_l, int dc_scale_c);
KPIX_API void kwmv7td_acdc_default_line(kmp43td_acdc* acdc, int dc_scale_l, int dc_scale_c);
// `dc` is the start of a block that is otherwise cleared, and gets its AC prediction too. The scan without
// one is 3.
KPIX_API int kwmv7td_acdc_dc_blk(void* instance, const kwmv7td_mb* mb, int16_t* dc, int block);
// Keeps the first row and column for the neighbours, and dequantises their AC levels.
KPIX_API void kwmv7td_acdc_ac_blk(void* instance, const kwmv7td_mb* mb, int16_t* block_coef, int block,
                                  int scan);

KPIX_API uint8_t kwmv7td_dq_dc_scaler(int quant, int luma);
KPIX_API int kwmv7t_dq_mb(int16_t* coef, int quant, int intra, int cbp);
KPIX_API void kwmv7t_idct_mb(int16_t* coef, int intra, int cbp);
KPIX_API void kwmv7t_idct_blk(int16_t* block);
KPIX_API void kwmv7t_recon_mb_cpy16x16_coef(const int16_t* coef, uint8_t* dst, int stride);
KPIX_API void kwmv7t_recon_mb_cpy8x8_coef(const int16_t* coef, uint8_t* dst, int stride);

KPIX_END_DECLS

#endif
