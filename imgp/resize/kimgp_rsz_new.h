// The DCT-domain downscaler: each 4 x 4 block of output is the lowest frequencies of one block of input.
//
// It is set up once for a pair of pictures, run on any number of pictures with the same sizes, strides and
// formats, and torn down once, always with the same context and tables. A context serves one run at a time.
// The whole of stride * buf_h bytes must exist in every plane: padding is read on the source and written on
// the destination. A flat picture comes out within a few levels, since the gain is 1.004 and nothing is
// rounded.
#ifndef KIMGP_RSZ_NEW_H_
#define KIMGP_RSZ_NEW_H_

#include "kpix/kimgp.h"

KPIX_BEGIN_DECLS

// Arrays of two are for luma and chroma. Input blocks come in four kinds: bit 0 says one column longer than
// the short kind, bit 1 one row longer. A sub-block is a 4 x 4 piece of one.
typedef struct kimgp_rsz_new_ctx {
  int32_t src_w[2], src_h[2];  // grown to match dst_w and dst_h
  int32_t dst_w[2], dst_h[2];  // rounded up to whole blocks
  int32_t in_stride[2], in_rows[2];
  int32_t out_stride[2], out_rows[2];
  float ratio_x[2], ratio_y[2];
  int32_t sub_x[2], sub_y[2];  // sub-blocks that span a block
  int32_t blk_w[2][4], blk_h[2][4];
  int32_t blk_pad_w[2][4], blk_pad_h[2][4];  // what the last sub-block has beyond the block
  int32_t kinds[2];
  int32_t n_short_rows[2], n_long_rows[2], n_short_cols[2], n_long_cols[2];
  int32_t cur_y[2], cur_x[2], cur_kind[2];  // the last block made by dct_downscaling
  int32_t idct_scale[2][4][16];
  uint8_t* uv_in;  // two chroma planes, before and after the transform
  uint8_t* uv_out;
  int32_t* coef[3];
  int32_t* coef_uv;
  uint8_t* blk_kind;  // these three: luma blocks in raster order, then chroma blocks
  int32_t* blk_x;
  int32_t* blk_y;
  uint8_t* gather[3];
  uint8_t* gather_uv;
  uint8_t* pre_y;  // the source after the box average
  uint8_t* pre_uv;
  int32_t mode;
  int32_t need_pad;
  int32_t exact;  // the box average is all there is to do
  int32_t aligned_w;
  int32_t unaligned;
} kimgp_rsz_new_ctx;

// Chooses strides and row counts for pics[0], the source, and pics[1], the destination. For NV12 and NV21 the
// destination's `csc_std` picks the layout: 0 pads both to 128 x 32, 1 only the destination, to 16 x 16.
// Gives 0.
KPIX_API int kimgp_rsz_new_set_img(kimgp_image* pics);

// Plans for pics[0] (NV12 or NV21) into pics[1] (those or YUV420). Modes 2 and 4 first average boxes of that
// size, and do the chroma on a second thread; mode 0 does neither. What is left of each ratio must be from
// 0.25 up to 25, and a picture of exactly 2 or 4 times the size needs that mode or 0. Gives 0, or -1 with the
// context cleared and the tables NULL, so that a tear-down is harmless.
KPIX_API int kimgp_rsz_new_init(kimgp_image* pics, kimgp_rsz_new_ctx* ctx, int16_t**** left_out,
                                int16_t**** right_out, int32_t mode);

// Gives 0, or -1 for a context that is not set up. In modes 2 and 4 with a `csc_std` of 0 the source's
// padding is overwritten. A thread that cannot be started is reported on standard output, and the caller does
// its work.
KPIX_API int kimgp_rsz_new(kimgp_image* src, const kimgp_image* dst, kimgp_rsz_new_ctx* ctx, int16_t*** left,
                           int16_t*** right);

KPIX_API int kimgp_rsz_new_deinit(const kimgp_image* pics, kimgp_rsz_new_ctx* ctx, int16_t*** left,
                                  int16_t*** right);

// The same for pixels of four bytes, on three threads. pics[0] and pics[1] are the source and the
// destination, pics[2] and pics[3] the caller's working pictures of those sizes, of three planes at
// stride[0]. The fourth byte becomes 255.
KPIX_API int kimgp_rsz_new_rgba8888_init(kimgp_image* pics, kimgp_rsz_new_ctx* ctx, int16_t**** left_out,
                                         int16_t**** right_out);
KPIX_API int kimgp_rsz_new_rgba8888(kimgp_image* pics, kimgp_rsz_new_ctx* ctx, int16_t*** left,
                                    int16_t*** right);
KPIX_API int kimgp_rsz_new_rgba8888_deinit(kimgp_image* pics, kimgp_rsz_new_ctx* ctx, int16_t*** left,
                                           int16_t*** right);

KPIX_END_DECLS

#endif
