// The kernels of kimgp_rsz_csc. Arrays are those of a descriptor, the names of sizes and steps those of
// kimgp_rsz_kernels.h, and colours BT.601 in limited range. Where an odd size leaves a last RGB565 column or
// row without chroma of its own, it shares that of its neighbour.
#ifndef KIMGP_RSZ_CSC_H_
#define KIMGP_RSZ_CSC_H_

#include "kpix/kimgp.h"

KPIX_BEGIN_DECLS

// Bilinear scaling of one plane. A step word holds a shift in bits 0 to 2 and a step above them: the samples
// read are 1 << shift apart, and the step counts 1 / 2^18 of that distance.
KPIX_API void kimgp_rsz_8b_org(const uint8_t* src, int src_stride, int dw, int dh, int dst_stride,
                               uint8_t* dst, uint32_t xstep_word, uint32_t ystep_word);

// Bilinear too.
KPIX_API void kimgp_rsz_csc_yuv420_to_rgb888(uint8_t* const* src, const int32_t* src_w, const int32_t* src_h,
                                             const int32_t* src_stride, const int32_t* dst_w,
                                             const int32_t* dst_h, const int32_t* dst_stride,
                                             uint8_t* const* dst);

// Scaling as by kimgp_rsz; `mode` is a kimgp_rsz_mode. KIMGP_ERR_ARG for a size below 1. The tiled source's
// w[1] counts bytes. With ds the destination's stride, `tmp` holds
//   dw * sh + dw / 2 * (the two chroma heights) + ds / 2 * dh + 2 * (ds / 4) * (dh / 2) bytes.
typedef int kimgp_rsz_csc_rgb565_fn(uint8_t* const* src, const int32_t* src_w, const int32_t* src_h,
                                    const int32_t* src_stride, const int32_t* dst_w, const int32_t* dst_h,
                                    const int32_t* dst_stride, uint8_t* const* dst, uint8_t* tmp,
                                    uint32_t mode);
KPIX_API kimgp_rsz_csc_rgb565_fn kimgp_rsz_csc_yuv420_to_rgb565, kimgp_rsz_csc_t64x32_to_rgb565;

// Shrinks that convert in the same pass. Chroma takes the luma's steps, with remainders cxrem and cyrem.
KPIX_API void kimgp_8b_rsz_csc_down_mult_yuvtorgb565(uint8_t* const* src, uint8_t* dst, int dw, int dh,
                                                     int xstep, int ystep, const int32_t* src_stride,
                                                     int dst_stride);
KPIX_API void kimgp_8b_rsz_csc_down_mult_t64x32torgb565(uint8_t* const* src, uint8_t* dst, int dw, int dh,
                                                        int xstep, int ystep, const int32_t* src_stride,
                                                        int dst_stride, int sh);
KPIX_API void kimgp_8b_rsz_csc_down_non_multyuvtorgb565(uint8_t* const* src, uint8_t* dst, int dw, int dh,
                                                        int xstep, int ystep, const int32_t* src_stride,
                                                        int dst_stride, int xrem, int yrem, int cxrem,
                                                        int cyrem);
KPIX_API void kimgp_8b_rsz_csc_down_non_multt64x32torgb565(uint8_t* const* src, uint8_t* dst, int dw, int dh,
                                                           int xstep, int ystep, const int32_t* src_stride,
                                                           int dst_stride, int xrem, int yrem, int cxrem,
                                                           int cyrem, int sh);

// Horizontal passes over a plane in 64 x 32 tiles. Those for chroma part the pairs; their sw counts bytes.
typedef void kimgp_nv12t_up_fn(const uint8_t* src, uint8_t* tmp, int dw, int sw, int sh, int factor, int rem,
                               int src_stride);
typedef void kimgp_nv12t_up_c_fn(const uint8_t* src, uint8_t* tmp_u, uint8_t* tmp_v, int dw, int sw, int sh,
                                 int factor, int rem, int src_stride);
KPIX_API kimgp_nv12t_up_fn kimgp_nv12t_rsz_up, kimgp_nv12t_rsz_up_mode1;
KPIX_API kimgp_nv12t_up_c_fn kimgp_nv12t_rsz_up_c, kimgp_nv12t_rsz_up_c_mode1;
KPIX_API void kimgp_nv12t_rsz_down_w(const uint8_t* src, uint8_t* tmp, int src_stride, int dw, int sh,
                                     int xstep, int xrem);
KPIX_API void kimgp_nv12t_rsz_down_w_c(const uint8_t* src, uint8_t* tmp_u, uint8_t* tmp_v, int src_stride,
                                       int dw, int sh, int xstep, int xrem);

// The conversion after two passes, of planes whose strides are a half (y) and a quarter of the destination's.
// The two give the same pixels.
typedef void kimgp_rsz_csc_gen_fn(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                                  const int32_t* dst_stride, const int32_t* dst_h, const int32_t* dst_w);
KPIX_API kimgp_rsz_csc_gen_fn kimgp_rsz_csc_up_h_yuv420_to_rgb565_gen,
    kimgp_rsz_csc_up_h2x_yuv420_to_rgb565_gen;

KPIX_END_DECLS

#endif
