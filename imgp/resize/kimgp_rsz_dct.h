// The steps of the DCT-domain downscaler. Matrices and blocks of coefficients are 4 x 4, row by row.
#ifndef KIMGP_RSZ_DCT_H_
#define KIMGP_RSZ_DCT_H_

#include "kpix/kimgp_rsz_new.h"

KPIX_BEGIN_DECLS

// Repeat the last column (or pair) up to the stride and the last row up to `rows`.
KPIX_API void padding_edge_y(uint8_t* plane, int32_t w, int32_t h, int32_t stride, int32_t rows);
KPIX_API void padding_edge_uv(uint8_t* plane, int32_t w_bytes, int32_t h, int32_t stride, int32_t rows);

// Plans both planes for the context's `mode`. A plane whose ratio is out of range gets no blocks.
KPIX_API void algorithm_settings(const kimgp_image* pics, kimgp_rsz_new_ctx* ctx);

// Fills blk_kind, blk_x and blk_y.
KPIX_API void split_settings(kimgp_rsz_new_ctx* ctx);

// A table of `kinds` arrays of `count` matrices, which a tear-down frees. Gives 0, or -1 with *table NULL.
KPIX_API int get_mem3Dint16(int16_t**** table, int32_t kinds, int32_t count);

// Fills kinds[0] kinds of sub_y[0] matrices in `left` and of sub_x[0] in `right`. Where chroma has other
// block sizes or sub-block counts than luma, or more kinds, its own kinds[1] kinds follow those.
KPIX_API void make_shiftmatrix(int16_t*** left, int16_t*** right, kimgp_rsz_new_ctx* ctx);

// The lowest frequencies of an n x m mask, taken back to samples horizontally (flag 0) or vertically (1); and
// that second step alone.
KPIX_API void FDCT_BlockXYFn(const uint8_t* mask, int16_t* out, int32_t n, int32_t m, int32_t flag);
KPIX_API void MatNxN_float_compute(const float* in, int16_t* out, int32_t flag);

// Reduce a plane by the plan of luma (0) or chroma (1); and by the former with coef[index] and gather[index].
KPIX_API void dct_downscaling(const uint8_t* src, uint8_t* dst, kimgp_rsz_new_ctx* ctx, int16_t*** left,
                              int16_t*** right, int32_t plane);
KPIX_API void dct_downscaling_rgba8888(const uint8_t* src, uint8_t* dst, kimgp_rsz_new_ctx* ctx,
                                       int16_t*** left, int16_t*** right, int32_t index);

// acc += (left * src >> 4) * right.
KPIX_API void kimgp_fdct_blocknxn_full_compute(const uint8_t* src, int32_t* acc, const int16_t* left,
                                               const int16_t* right, int32_t stride);

// Inverse transforms into the block at (row, col): of coefficients still to be scaled by `factor`; of scaled
// ones, storing only what lies inside `stride` and `rows`; and of scaled ones, storing all.
KPIX_API void kimgp_idct_block4x4(uint8_t* dst, int32_t row, int32_t col, int32_t stride, const int32_t* coef,
                                  const int32_t* factor);
KPIX_API void kimgp_idct_blocknxn_float(uint8_t* dst, int32_t row, int32_t col, const int16_t* coef,
                                        int32_t stride, int32_t rows);
KPIX_API void kimgp_idct_block4x4_float(uint8_t* dst, int32_t row, int32_t col, const int16_t* coef,
                                        int32_t stride);

KPIX_END_DECLS

#endif
