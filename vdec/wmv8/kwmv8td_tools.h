// The stages of the WMV8 decoder, one at a time. Terms and conditions are those of kmp43td_tools.h.
#ifndef KWMV8TD_TOOLS_H_
#define KWMV8TD_TOOLS_H_

#include "kpix/kmp43td_tools.h"

KPIX_BEGIN_DECLS

typedef enum kwmv8td_xform { KWMV8TD_XFORM_8X8, KWMV8TD_XFORM_8X4, KWMV8TD_XFORM_4X8 } kwmv8td_xform;

typedef struct kwmv8td_mb {
  kmp43td_mb common;
  int32_t blk_xform[6];  // a kwmv8td_xform
  uint32_t sub_pat[6];   // bit 1: the first half of a split block is coded; bit 0: the second
} kwmv8td_mb;

typedef kmp43td_acdc kwmv8td_acdc;

// The state of an X8 picture; cleared at its start.
typedef struct kwmv8td_x8 {
  uint8_t slots[8];  // 1 + the index of the code list that each table slot has chosen
  int32_t blk_col;   // of a luma block; for chroma, any of the macroblock's
  int32_t blk_row;
  uint8_t scale_on;  // the picture's first bit
} kwmv8td_x8;

// The macroblock is the common part of a kwmv8td_mb.
KPIX_API int kwmv8td_get_parts(void* instance, kmp43td_parts* parts);

// The sequence and the picture header. The second gives KPIXCD_ERR_DECODE for a sequence without slices.
KPIX_API int kwmv8td_vld_slh(void* instance);
KPIX_API int kwmv8td_vld_plh(void* instance);

// The stages of a macroblock, in order. The first dequantises too; the last draws intra macroblocks only.
KPIX_API int kwmv8td_vld_mb(void* instance, kwmv8td_mb* mb);
KPIX_API int kwmv8td_idct_mb(void* instance, kwmv8td_mb* mb);
KPIX_API void kwmv8td_recon_mb(void* instance, const kwmv8td_mb* mb);
// The loop filter, over the whole frame. `mb` is not read.
KPIX_API void kwmv8td_df(void* instance, const kwmv8td_mb* mb);

KPIX_API int kwmv8td_acdc_create(kwmv8td_acdc* acdc, int mb_width);
KPIX_API void kwmv8td_acdc_delete(kwmv8td_acdc* acdc);
// Clear all neighbours, those at the start of a row, or those that the macroblock in one column leaves.
KPIX_API void kwmv8td_acdc_flush(kwmv8td_acdc* acdc, int mb_width);
KPIX_API void kwmv8td_acdc_mb_default(kwmv8td_acdc* acdc, int mb_width);
KPIX_API void kwmv8td_acdc_update_buf(kwmv8td_acdc* acdc, int mb_x);
// Keeps the first rows and columns of the six blocks for the neighbours, then dequantises them and the DCs.
KPIX_API void kwmv8td_acdc_mb_intra_update_dq(kwmv8td_acdc* acdc, kwmv8td_mb* mb, int mb_x, int quant,
                                              int dc_scale);

// As kmp43t_dq_mb, but scales intra DCs too, and clips to -2048..2047.
KPIX_API int kwmv8t_dq_mb(int16_t* coef, int quant, int intra, int cbp, int dc_scale);

// In place in a raster: 8 rows of 8, 4 rows of 8, and 8 rows of 4.
KPIX_API void kwmv8t_idct8x8(int16_t* block);
KPIX_API void kwmv8t_idct8x4(int16_t* half);
KPIX_API void kwmv8t_idct4x8(int16_t* half);
KPIX_API void kwmv8t_recon_mb_cpy16x16_coef(const int16_t* coef, uint8_t* dst, int stride);
KPIX_API void kwmv8t_recon_mb_cpy8x8_coef(const int16_t* coef, uint8_t* dst, int stride);

// Filter the edge below, or right of, `len` (8 or 16) samples from `p` on.
KPIX_API void kwmv8t_df_hor(uint8_t* p, int quant, int stride, int len);
KPIX_API void kwmv8t_df_ver(uint8_t* p, int quant, int stride, int len);

// An X8 picture from behind its header, and one block of plane 0 (luma), 1 or 2.
KPIX_API int kwmv8td_dec_frm_x8(void* instance, kwmv8td_mb* mb);
KPIX_API int kwmv8td_x8_dec_blk(void* instance, kwmv8td_x8* x8, int plane);

// The X8 predictors by mode. Of the 41 samples of `edge`, 0 to 7 are column -2 and 8 to 15 column -1, both
// upwards; 16 is the corner, 17 to 32 are row -1 and 33 to 40 row -2.
typedef void (*kwmv8t_x8_sc_fn)(const uint8_t* edge, uint8_t* dst, int stride);
KPIX_API extern const kwmv8t_x8_sc_fn kwmv8t_x8_sc[12];
KPIX_API void kwmv8t_x8_sc_1(const uint8_t* edge, uint8_t* dst, int stride);
KPIX_API void kwmv8t_x8_sc_2(const uint8_t* edge, uint8_t* dst, int stride);
KPIX_API void kwmv8t_x8_sc_3(const uint8_t* edge, uint8_t* dst, int stride);
KPIX_API void kwmv8t_x8_sc_4(const uint8_t* edge, uint8_t* dst, int stride);
KPIX_API void kwmv8t_x8_sc_5(const uint8_t* edge, uint8_t* dst, int stride);
KPIX_API void kwmv8t_x8_sc_6(const uint8_t* edge, uint8_t* dst, int stride);
KPIX_API void kwmv8t_x8_sc_7(const uint8_t* edge, uint8_t* dst, int stride);
KPIX_API void kwmv8t_x8_sc_8(const uint8_t* edge, uint8_t* dst, int stride);
KPIX_API void kwmv8t_x8_sc_9(const uint8_t* edge, uint8_t* dst, int stride);
KPIX_API void kwmv8t_x8_sc_10(const uint8_t* edge, uint8_t* dst, int stride);
KPIX_API void kwmv8t_x8_sc_11(const uint8_t* edge, uint8_t* dst, int stride);

// These blocks have 8 values a row. The residual is added to the samples.
KPIX_API void kwmv8t_x8_idct(int16_t* block);
KPIX_API void kwmv8t_x8_recon_blk(uint8_t* dst, const int16_t* block, int stride);

// Filter the edge above, or left of, the block at `p`, reading five samples on either side.
KPIX_API void kwmv8t_x8_df_hor(uint8_t* p, int stride, int quant);
KPIX_API void kwmv8t_x8_df_ver(uint8_t* p, int stride, int quant);

KPIX_END_DECLS

#endif
