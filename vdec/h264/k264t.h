// The sample and coefficient kernels of the H.264 decoder, for 8-bit samples. Clauses are those of
// ITU-T H.264.
#ifndef K264T_H_
#define K264T_H_

#include "kpix/kpix_api.h"

KPIX_BEGIN_DECLS

// Which neighbours of a block exist.
typedef enum k264t_avail {
  K264T_ABOVE = 0x1,
  K264T_LEFT = 0x2,
  K264T_ABOVE_LEFT = 0x20,
  K264T_ABOVE_RIGHT = 0x40
} k264t_avail;

// Intra prediction (8.3). `left` is the sample left of the first row, and further ones are `stride` apart.
// Only available samples are read. 0, or -1 when the mode needs others.
typedef int k264t_ipred_fn(const uint8_t* left, const uint8_t* above, const uint8_t* above_left,
                           uint8_t* pred, int stride, int pred_stride, int mode, int avail);
KPIX_API k264t_ipred_fn k264t_ipred_4x4_l, k264t_ipred_8x8_l, k264t_ipred_16x16_l, k264t_ipred_8x8_c;

// Writes a square of 4, 8 or 16 samples: the prediction, plus (residual + 32) >> 6 when `coded`. The
// residual has the prediction's stride.
KPIX_API void k264t_recon(const int16_t* residual, const uint8_t* pred, int coded, int size, int pred_stride,
                          int stride, uint8_t* frame);

// Fill 16 rows of 16 bytes: each with `row`, each with its sample of `column`, all with `value`.
KPIX_API void k264t_memcpy_i(uint8_t* block, const uint8_t* row);
KPIX_API void k264t_memset_16_1(uint8_t* block, const uint8_t* column, int stride);
KPIX_API void k264t_memset_16_2(uint8_t* block, int value);

// Scaling (8.5.10 to 8.5.13) in place, on 16 x 16 luma or 8 x 8 chroma levels in raster order. Bit k of
// `coded` selects block k in raster order, and `shift` is QP / 6. `scale` is the row for QP % 6 of
// k264t_tbl_dq_scale or k264t_tbl_dq_scale_blk8; the _matrix forms take LevelScale of every position. The
// Intra16x16 and chroma forms also transform the DC levels, which stand first in their blocks.
typedef void k264t_dq_fn(int16_t* coef, int coded, int shift, const int16_t* scale);
KPIX_API k264t_dq_fn k264t_dq_l, k264t_dq_l_matrix, k264t_dq_l_i16, k264t_dq_l_i16_matrix, k264t_dq_l_i8,
    k264t_dq_l_i8_matrix;
KPIX_API void k264t_dq_c(int16_t* cb, int16_t* cr, int shift, const int16_t* scale, int has_ac);
KPIX_API void k264t_dq_c_matrix(int16_t* cb, int16_t* cr, int shift, const int16_t* cb_scale,
                                const int16_t* cr_scale, int has_ac);

// The inverse transforms in place, without their final rounding. An Intra16x16 block that is not coded, and a
// chroma block without AC levels, is filled with its DC value.
KPIX_API void k264t_it_l(int16_t* coef, int coded, int intra16x16);
KPIX_API void k264t_it_l_i8(int16_t* coef, int coded);
KPIX_API void k264t_it_c(int16_t* cb, int16_t* cr, int has_ac);

// Boundary strengths (8.7.2.1): four segments for each of four edges, the macroblock's own edge first.
// Classes 0 to 3 are intra (1 with the 8x8 transform). `coded` has a bit for each 4x4 block with levels, the
// neighbour's in its high half. `motion` (x and y) and `refs` point at the macroblock's first block in
// rasters of `blocks_per_row` blocks, and are read for inter macroblocks only. The _sub forms are for two of
// those.
typedef void k264t_df_bs_fn(int blocks_per_row, int filter_edge, int mb_class, int neighbour_class,
                            uint32_t coded, const int16_t* motion, const int8_t* refs, uint8_t* strengths);
KPIX_API k264t_df_bs_fn k264t_df_get_bs_ver, k264t_df_get_bs_hor;
typedef void k264t_df_bs_sub_fn(int blocks_per_row, int filter_edge, uint32_t coded, const int16_t* motion,
                                const int8_t* refs, uint8_t* strengths);
KPIX_API k264t_df_bs_sub_fn k264t_df_get_bs_ver_sub, k264t_df_get_bs_hor_sub;

// Thresholds (8.7.2.2): a tC0 for each strength; alpha and beta for the macroblock's edge and the inner ones.
KPIX_API void k264t_df_get_tc0_alpha_beta(const uint8_t* strengths, int filter_edge, int qp, int neighbour_qp,
                                          int offset_a, int offset_b, uint8_t* tc0, uint8_t* alpha,
                                          uint8_t* beta);

// Filter the vertical or the horizontal edges of one macroblock.
typedef void k264t_df_luma_fn(uint8_t* y, const uint8_t* strengths, const uint8_t* tc0, const uint8_t* alpha,
                              const uint8_t* beta, int stride);
KPIX_API k264t_df_luma_fn k264t_df_ver_l, k264t_df_hor_l;
typedef void k264t_df_chroma_fn(uint8_t* u, uint8_t* v, const uint8_t* strengths, const uint8_t* tc0,
                                const uint8_t* alpha, const uint8_t* beta, int stride);
KPIX_API k264t_df_chroma_fn k264t_df_ver_c, k264t_df_hor_c;

// Filter the edge before `q0`: a segment of 4 luma or 2 chroma samples at a strength below 4, or all 16 or 8
// samples at strength 4.
typedef void k264t_filt_fn(uint8_t* q0, int tc0, int alpha, int beta, int stride);
KPIX_API k264t_filt_fn k264t_filt_ver_l, k264t_filt_hor_l, k264t_filt_ver_c, k264t_filt_hor_c;
typedef void k264t_filt4_fn(uint8_t* q0, int alpha, int beta, int stride);
KPIX_API k264t_filt4_fn k264t_filt_ver_l4, k264t_filt_hor_l4, k264t_filt_ver_c4, k264t_filt_hor_c4;

// Tables, each a record around its array.
#define K264T_TABLE(type, name, size) \
  typedef struct name##_t {           \
    type at[size];                    \
  } name##_t;                         \
  KPIX_API extern const name##_t name

K264T_TABLE(uint8_t, k264t_tbl_qp_div_6, 52);           // QP % 6 * 16 + QP / 6
K264T_TABLE(int16_t, k264t_tbl_dq_scale, 6 * 4);        // flat LevelScale4x4 of rows and columns 0 and 1
K264T_TABLE(int16_t, k264t_tbl_dq_scale_blk8, 6 * 32);  // flat LevelScale8x8 of columns 0 to 3
K264T_TABLE(uint8_t, k264t_tbl_dq_matrix, 6 * 16);      // normAdjust4x4
K264T_TABLE(uint8_t, k264t_tbl_dq_matrix8x8, 6 * 64);   // normAdjust8x8
K264T_TABLE(uint8_t, k264t_tbl_dq_intra_default, 16);   // the default scaling lists, in raster order
K264T_TABLE(uint8_t, k264t_tbl_dq_inter_default, 16);
K264T_TABLE(uint8_t, k264t_tbl_dq8x8_intra_default, 64);
K264T_TABLE(uint8_t, k264t_tbl_dq8x8_inter_default, 64);

// These take an index that is not yet clipped to 0..51, plus K264T_INDEX_BIAS.
#define K264T_INDEX_BIAS 14
K264T_TABLE(uint8_t, k264t_tbl_qp_scale_c_w_clip51, 80);
K264T_TABLE(uint8_t, k264t_tbl_df_alpha_w_clip51, 80);
K264T_TABLE(uint8_t, k264t_tbl_df_beta_w_clip51, 80);
K264T_TABLE(uint8_t, k264t_tbl_df_tc0_w_clip51, 80 * 5);  // for the strengths 0 to 4

KPIX_END_DECLS

#endif
