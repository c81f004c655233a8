// The block kernels of RealVideo. They check nothing.
#ifndef KRVXXT_H_
#define KRVXXT_H_

#include "kpix/kpix_api.h"

KPIX_BEGIN_DECLS

// No kernel depends on these. The flag is written without a lock.
KPIX_API extern int32_t krvxxt_inited;
KPIX_API int krvxxt_init(void);
KPIX_API void krvxxt_deinit(void);
KPIX_API int krvxxt_platform_init(int* err);

// RealVideo 3 and 4. `coef` is 24 blocks of 4 by 4 values: 16 of luma, 4 of U, 4 of V; bit i of `cbp` says
// that block i is coded. `qp`, `q_first` and `q_rest` are quantisers, 0 to 31; the other `q` are steps.

// A macroblock. With `intra16`, `mask` gets the uncoded luma blocks that received a DC from `dc16`.
KPIX_API void krvxxt_dq(int16_t* dc16, int16_t* coef, uint32_t cbp, int qp, uint32_t* mask, int intra16,
                        int q_first, int q_rest);
// Dequantises and transforms the block of luma DC levels.
KPIX_API void krvxxt_dq_i16_dc(int16_t* dc16, int q_first, int q_rest);
KPIX_API void krvxxt_dq_l_mb(int16_t* coef, uint32_t cbp, int q);
KPIX_API void krvxxt_dq_l_16x16_mb(int16_t* coef, const int16_t* dc16, uint32_t* mask, uint32_t cbp, int q);
KPIX_API void krvxxt_dq_c_mb(int16_t* chroma_coef, uint32_t chroma_cbp, int q_ac, int q_dc);

// Inverse transforms in place. That of a macroblock adds `dc_only_mask` to `cbp`.
KPIX_API void krvxxt_it(int16_t* coef, int intra16, uint32_t* cbp, uint32_t dc_only_mask);
KPIX_API void krvxxt_it_4x4(int16_t* block);
KPIX_API void krvxxt_it_dc_only(int16_t* block);

// The prediction, plus the residual where `add` is 1 or the block's bit of `mask` is set.
KPIX_API void krvxxt_blk_recon(const int16_t* residual, const uint8_t* pred, int add, int pred_stride,
                               int dst_stride, uint8_t* dst);
KPIX_API void krvxxt_mb_recon_16x16(const int16_t* residual, const uint8_t* pred, uint32_t mask,
                                    int dst_stride, uint8_t* dst);
KPIX_API void krvxxt_b_blk_recon(const int16_t* residual, int stride, uint8_t* dst);

// RealVideo 3: filters every inner 4x4 edge of a plane whose size is a multiple of 8. `vmap` holds, for each
// band of 8 rows and each edge in it, 8 strengths; `hmap` one for each edge and column.
KPIX_API void krvxxt_dbf_4x4_rv8(uint8_t* plane, int stride, int width, int height, const uint8_t* vmap,
                                 const uint8_t* hmap);

// RealVideo 4: four lines across a horizontal (h) or vertical (v) edge, `q0` the first sample behind it. Four
// samples on each side must exist. 1 is the strong filter, `dither` 0 to 12; 2 the weak one on both sides; 3
// the weak one of a single side, whose second samples take part as `filter_p1` and `filter_q1` say.
KPIX_API void krvxxt_dbf_4h1(uint8_t* q0, int stride, int alpha, int lims, int dither, int chroma);
KPIX_API void krvxxt_dbf_4v1(uint8_t* q0, int stride, int alpha, int lims, int dither, int chroma);
KPIX_API void krvxxt_dbf_4h2(uint8_t* q0, int stride, int alpha, int beta, int lims, int lim_p1, int lim_q1);
KPIX_API void krvxxt_dbf_4v2(uint8_t* q0, int stride, int alpha, int beta, int lims, int lim_p1, int lim_q1);
KPIX_API void krvxxt_dbf_4h3(uint8_t* q0, int stride, int alpha, int beta, int lims, int lim_p1, int lim_q1,
                             int filter_p1, int filter_q1);
KPIX_API void krvxxt_dbf_4v3(uint8_t* q0, int stride, int alpha, int beta, int lims, int lim_p1, int lim_q1,
                             int filter_p1, int filter_q1);
// The filter strength of a macroblock type, and whether two B macroblocks predict from different pictures.
KPIX_API int get_mb_str(int type);
KPIX_API int db_ref_diff(int type, int other);

// RealVideo 1 and 2. `coef` and `pred` are rasters of 16 values a row: luma, then U and V side by side.

// In place: every block when `intra`, else block k where bit 5 - k of `cbp` is set.
KPIX_API void krv_idct_mb(int16_t* coef, int intra, int cbp, const uint8_t* dc_only);
KPIX_API void krv_idct_blk_in_mb(int16_t* block);
KPIX_API void krv_idct_mset_blk_in_mb(int16_t* block, int value);

KPIX_API void krv_recon_mb_cpy16x16_coef(const int16_t* coef, int stride, uint8_t* dst);
KPIX_API void krv_recon_mb_cpy8x8_coef(const int16_t* coef, int stride, uint8_t* dst);
KPIX_API void krv_recon_mb_cpy8x8_pred(const uint8_t* pred, int stride, uint8_t* dst);
KPIX_API void krv_recon_mb_add8x8(const int16_t* coef, const uint8_t* pred, int stride, uint8_t* dst);

// H.263 Annex J across a macroblock's top or left edge and, in luma, the one 8 samples in. `quantisers` has
// one for each; 0 leaves an edge alone.
KPIX_API void krv_filt_hor(uint8_t* data, const uint8_t* quantisers, int stride, int luma);
KPIX_API void krv_filt_ver(uint8_t* data, const uint8_t* quantisers, int stride, int luma);

KPIX_END_DECLS

#endif
