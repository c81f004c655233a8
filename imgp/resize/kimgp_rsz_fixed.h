// Shrinkers for fixed ratios, on NV12 and NV21 pictures and on their planes. 8b8b widths count pairs unless
// said otherwise.
#ifndef KIMGP_RSZ_FIXED_H_
#define KIMGP_RSZ_FIXED_H_

#include "kpix/kimgp.h"

KPIX_BEGIN_DECLS

// Three samples to two in both directions, weighted 4:2:2:1, on the arrays of two descriptors. The bytes of
// every chroma pair change places. Other ratios are served from the nearest samples. The second gives 0.
KPIX_API void kimgp_rsz_crest(uint8_t* const* src, const int32_t* src_w, const int32_t* src_h,
                              const int32_t* src_stride, uint8_t* const* dst, const int32_t* dst_w,
                              const int32_t* dst_h, const int32_t* dst_stride);
KPIX_API int kimgp_rsz_crest_c(uint8_t* const* src, const int32_t* src_w, const int32_t* src_h,
                               const int32_t* src_stride, uint8_t* const* dst, const int32_t* dst_w,
                               const int32_t* dst_h, const int32_t* dst_stride);

// A shrink by 2 up to 8 that reads every sample. KIMGP_ERR_UNSUPPORTED for another ratio of the luma widths,
// KIMGP_ERR_ARG for a size below 1 or lack of memory. If the heights or the chroma sizes are not in the same
// band as those widths (2 up to 4, or 4 up to 8), the picture is scaled as by kimgp_rsz.
KPIX_API int kimgp_rsz_8b_down_special(const kimgp_image* src, kimgp_image* dst);

// Ratios from 2 up to 4: xrem is (sw / 2) % dw and yrem is (sh / 2) % dh.
typedef void kimgp_rsz_2xplus_fn(const uint8_t* src, uint8_t* dst, int dw, int dh, int xrem, int yrem,
                                 int src_stride, int dst_stride);
KPIX_API kimgp_rsz_2xplus_fn kimgp_8b_rsz_down_2xplus, kimgp_8b8b_rsz_down_2xplus;

// Ratios from 4 up to 8. `tmp` holds sw / 2 by sh / 2 units.
typedef void kimgp_rsz_4xplus_fn(const uint8_t* src, uint8_t* dst, int dw, int dh, int sw, int sh,
                                 int src_stride, int dst_stride, uint8_t* tmp);
KPIX_API kimgp_rsz_4xplus_fn kimgp_8b_rsz_down_4xplus, kimgp_8b8b_rsz_down_4xplus;

// Box averages, rounded down, making h rows of w bytes (also for pairs). Neither side's rows are padded. The
// 4x4 kernels of this first kind read rows 0 and 2 of every four; all the others read the whole box.
typedef void kimgp_rsz_box_fn(const uint8_t* src, uint8_t* dst, int w, int h);
KPIX_API kimgp_rsz_box_fn kimgp_8b_rsz_down_2x2, kimgp_8b8b_rsz_down_2x2, kimgp_8b_rsz_down_4x4,
    kimgp_8b8b_rsz_down_4x4;

// The bytes of each row before `column`, and ("remain") those from it on.
typedef void kimgp_rsz_box_part_fn(const uint8_t* src, uint8_t* dst, int w, int h, int column);
KPIX_API kimgp_rsz_box_part_fn kimgp_8b_rsz_down_2x2_non_alignment, kimgp_8b8b_rsz_down_2x2_non_alignment,
    kimgp_8b_rsz_down_4x4_non_alignment, kimgp_8b8b_rsz_down_4x4_non_alignment,
    kimgp_8b_rsz_down_2x2_non_alignment_remain, kimgp_8b8b_rsz_down_2x2_non_alignment_remain,
    kimgp_8b_rsz_down_4x4_non_alignment_remain, kimgp_8b8b_rsz_down_4x4_non_alignment_remain;

// Whole rows, into a plane with a stride of its own.
typedef void kimgp_rsz_box_stride_fn(const uint8_t* src, uint8_t* dst, int w, int h, int dst_stride);
KPIX_API kimgp_rsz_box_stride_fn kimgp_8b_rsz_down_2x2_non_dct, kimgp_8b8b_rsz_down_2x2_non_dct,
    kimgp_8b_rsz_down_4x4_non_dct, kimgp_8b8b_rsz_down_4x4_non_dct;

// Decimation without averaging, for the landscape sizes of the names (qhd is 960 x 540): three samples are
// kept of four, one of two, and two of three. The operations on pictures give 0.
KPIX_API int kimgp_txc_rsz_720p_qhd(const kimgp_image* src, kimgp_image* dst);
KPIX_API int kimgp_txc_rsz_1080p_qhd(const kimgp_image* src, kimgp_image* dst);
KPIX_API int kimgp_txc_rsz_1080p_720p(const kimgp_image* src, kimgp_image* dst);

typedef void kimgp_txc_decimate_fn(const uint8_t* src, uint8_t* dst, int dw, int dh, int src_stride,
                                   int dst_stride);
KPIX_API kimgp_txc_decimate_fn kimgp_txc_rsz_720p_qhd_luma, kimgp_txc_rsz_720p_qhd_chroma,
    kimgp_txc_rsz_1080p_720p_luma, kimgp_txc_rsz_1080p_720p_chroma;
KPIX_API void kimgp_txc_rsz_1080p_qhd_luma(const uint8_t* src, uint8_t* dst, int src_stride, int dst_stride);
KPIX_API void kimgp_txc_rsz_1080p_qhd_chroma(const uint8_t* src, uint8_t* dst, int src_stride,
                                             int dst_stride);

KPIX_END_DECLS

#endif
