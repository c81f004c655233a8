// The resizers of single planes, and the kernels of their passes.
//
// A name holds its unit, which is what widths count: 8b a byte, 8b8b a pair of bytes, 5b6b5b a 16-bit pixel,
// 8b8b8b and 8b8b8b8b pixels of three and four bytes. sw, sh are the source's size and dw, dh the
// destination's. Strides are in bytes, but in pixels for the 5b6b5b kernels. `tmp` holds the picture between
// the two passes: sh rows of dw units without padding.
//
// A "rot" resizer or kernel stores its result turned. dw and dh are the size after the turn, so with a
// quarter turn source columns go with dh and source rows with dw, and the rows of `tmp` have dh units. The
// horizontal kernels turn nothing, whatever their name.
#ifndef KIMGP_RSZ_KERNELS_H_
#define KIMGP_RSZ_KERNELS_H_

#include "kpix/kimgp.h"

KPIX_BEGIN_DECLS

// One pass if both directions shrink, else two. `mode` is a kimgp_rsz_mode. KIMGP_ERR_ARG for a size below 1.
typedef int kimgp_rsz_layout_fn(const uint8_t* src, int sw, int sh, int dw, int dh, uint8_t* dst,
                                uint8_t* tmp, int src_stride, int dst_stride, uint32_t mode);
KPIX_API kimgp_rsz_layout_fn kimgp_rsz_8b, kimgp_rsz_8b8b, kimgp_rsz_5b6b5b, kimgp_rsz_8b8b8b,
    kimgp_rsz_8b8b8b8b, kimgp_rsz_8b_rot_90l, kimgp_rsz_8b_rot_90r, kimgp_rsz_8b_rot_180,
    kimgp_rsz_8b8b_rot_90l, kimgp_rsz_8b8b_rot_90r, kimgp_rsz_8b8b_rot_180;

// A shrink by whole factors in one pass. xstep is sw / dw and row_step is sh / dh times the source stride.
typedef void kimgp_rsz_down_mult_fn(const uint8_t* src, uint8_t* dst, int dw, int dh, int xstep,
                                    int src_stride, int row_step, int dst_stride);
KPIX_API kimgp_rsz_down_mult_fn kimgp_8b_rsz_down_mult, kimgp_8b8b_rsz_down_mult, kimgp_5b6b5b_rsz_down_mult,
    kimgp_8b8b8b_rsz_down_mult, kimgp_8b8b8b8b_rsz_down_mult, kimgp_8b_rsz_rot_90l_down_mult,
    kimgp_8b_rsz_rot_90r_down_mult, kimgp_8b_rsz_rot_180_down_mult, kimgp_8b8b_rsz_rot_90l_down_mult,
    kimgp_8b8b_rsz_rot_90r_down_mult, kimgp_8b8b_rsz_rot_180_down_mult;

// Any other shrink in one pass; xrem is sw % dw and yrem is sh % dh. The 720x404 kernels always make 9
// columns of 16 and step by one row.
typedef void kimgp_rsz_down_non_mult_fn(const uint8_t* src, uint8_t* dst, int dw, int dh, int xstep,
                                        int src_stride, int row_step, int xrem, int yrem, int dst_stride);
KPIX_API kimgp_rsz_down_non_mult_fn kimgp_8b_rsz_down_non_mult, kimgp_8b8b_rsz_down_non_mult,
    kimgp_5b6b5b_rsz_down_non_mult, kimgp_8b8b8b_rsz_down_non_mult, kimgp_8b8b8b8b_rsz_down_non_mult,
    kimgp_8b_rsz_down_non_mult_720p_720x404, kimgp_8b8b_rsz_down_non_mult_720p_720x404,
    kimgp_8b_rsz_rot_90l_down_non_mult, kimgp_8b_rsz_rot_90r_down_non_mult,
    kimgp_8b_rsz_rot_180_down_non_mult, kimgp_8b8b_rsz_rot_90l_down_non_mult,
    kimgp_8b8b_rsz_rot_90r_down_non_mult, kimgp_8b8b_rsz_rot_180_down_non_mult;

// The horizontal pass of a shrink.
typedef void kimgp_rsz_down_w_fn(const uint8_t* src, uint8_t* tmp, int src_stride, int dw, int sh, int xstep,
                                 int xrem);
KPIX_API kimgp_rsz_down_w_fn kimgp_8b_rsz_down_w, kimgp_8b8b_rsz_down_w, kimgp_5b6b5b_rsz_down_w,
    kimgp_8b8b8b_rsz_down_w, kimgp_8b8b8b8b_rsz_down_w, kimgp_8b_rsz_rot_90l_down_w,
    kimgp_8b_rsz_rot_90r_down_w, kimgp_8b_rsz_rot_180_down_w, kimgp_8b8b_rsz_rot_90l_down_w,
    kimgp_8b8b_rsz_rot_90r_down_w, kimgp_8b8b_rsz_rot_180_down_w;

// The horizontal pass of a grow; factor is dw / sw and rem is dw % sw. The mode1 kernels fill the gap between
// two samples with a slope, the others with copies of one value.
typedef void kimgp_rsz_up_fn(const uint8_t* src, uint8_t* tmp, int dw, int sw, int sh, int factor, int rem,
                             int src_stride);
KPIX_API kimgp_rsz_up_fn kimgp_8b_rsz_up, kimgp_8b8b_rsz_up, kimgp_5b6b5b_rsz_up, kimgp_8b8b8b_rsz_up,
    kimgp_8b8b8b8b_rsz_up, kimgp_8b_rsz_rot_90l_up, kimgp_8b_rsz_rot_90r_up, kimgp_8b_rsz_rot_180_up,
    kimgp_8b8b_rsz_rot_90l_up, kimgp_8b8b_rsz_rot_90r_up, kimgp_8b8b_rsz_rot_180_up;
KPIX_API kimgp_rsz_up_fn kimgp_8b_rsz_up_mode1, kimgp_8b8b_rsz_up_mode1, kimgp_5b6b5b_rsz_up_mode1,
    kimgp_8b8b8b_rsz_up_mode1, kimgp_8b8b8b8b_rsz_up_mode1, kimgp_8b_rsz_rot_90l_up_mode1,
    kimgp_8b_rsz_rot_90r_up_mode1, kimgp_8b_rsz_rot_180_up_mode1, kimgp_8b8b_rsz_rot_90l_up_mode1,
    kimgp_8b8b_rsz_rot_90r_up_mode1, kimgp_8b8b_rsz_rot_180_up_mode1;

// The vertical pass of a shrink. Pixels of three and four bytes take the 8b kernel, as so many bytes.
typedef void kimgp_rsz_down_h_fn(const uint8_t* tmp, uint8_t* dst, int dw, int dst_stride, int dh, int ystep,
                                 int yrem);
KPIX_API kimgp_rsz_down_h_fn kimgp_8b_rsz_down_h, kimgp_8b8b_rsz_down_h, kimgp_5b6b5b_rsz_down_h,
    kimgp_8b_rsz_rot_90l_down_h, kimgp_8b_rsz_rot_90r_down_h, kimgp_8b_rsz_rot_180_down_h,
    kimgp_8b8b_rsz_rot_90l_down_h, kimgp_8b8b_rsz_rot_90r_down_h, kimgp_8b8b_rsz_rot_180_down_h;

// The vertical pass of a grow; factor is dh / sh and rem is dh % sh.
typedef void kimgp_rsz_up_h_fn(const uint8_t* tmp, uint8_t* dst, int dw, int sh, int dh, int factor, int rem,
                               int dst_stride);
KPIX_API kimgp_rsz_up_h_fn kimgp_8b_rsz_up_h, kimgp_8b8b_rsz_up_h, kimgp_5b6b5b_rsz_up_h,
    kimgp_8b_rsz_rot_90l_up_h, kimgp_8b_rsz_rot_90r_up_h, kimgp_8b_rsz_rot_180_up_h,
    kimgp_8b8b_rsz_rot_90l_up_h, kimgp_8b8b_rsz_rot_90r_up_h, kimgp_8b8b_rsz_rot_180_up_h;
KPIX_API kimgp_rsz_up_h_fn kimgp_8b_rsz_up_h_mode1, kimgp_8b8b_rsz_up_h_mode1, kimgp_5b6b5b_rsz_up_h_mode1,
    kimgp_8b_rsz_rot_90l_up_h_mode1, kimgp_8b_rsz_rot_90r_up_h_mode1, kimgp_8b_rsz_rot_180_up_h_mode1,
    kimgp_8b8b_rsz_rot_90l_up_h_mode1, kimgp_8b8b_rsz_rot_90r_up_h_mode1, kimgp_8b8b_rsz_rot_180_up_h_mode1;

KPIX_END_DECLS

#endif
