// The kernels behind kimgp_conv.h. They check nothing, allocate nothing and write only the picture's own
// pixels.
#ifndef KIMGP_CONV_KERNELS_H_
#define KIMGP_CONV_KERNELS_H_

#include "kpix/kimgp.h"

KPIX_BEGIN_DECLS

// What a kimgp_plane_fn and a kimgp_csc_fn point to.
typedef void kimgp_plane_kernel(const uint8_t* src, int w, int h, int src_stride, int dst_stride,
                                uint8_t* dst);
typedef void kimgp_csc_kernel(uint8_t* const* src, const int32_t* w, const int32_t* h,
                              const int32_t* src_stride, const int32_t* dst_stride, uint8_t* const* dst);

// Copies and turns of planes of 1- to 4-byte pixels. kimgp_cpy_16b rounds its strides down to even.
KPIX_API kimgp_plane_kernel kimgp_cpy_8b, kimgp_cpy_16b, kimgp_cpy_24b, kimgp_cpy_32b;
KPIX_API kimgp_plane_kernel kimgp_rot_8b_90l, kimgp_rot_8b_90r, kimgp_rot_8b_180, kimgp_rot_8b_hori,
    kimgp_rot_8b_vert;
KPIX_API kimgp_plane_kernel kimgp_rot_16b_90l, kimgp_rot_16b_90r, kimgp_rot_16b_180, kimgp_rot_16b_hori,
    kimgp_rot_16b_vert;
KPIX_API kimgp_plane_kernel kimgp_rot_24b_90l, kimgp_rot_24b_90r, kimgp_rot_24b_180, kimgp_rot_24b_hori,
    kimgp_rot_24b_vert;
KPIX_API kimgp_plane_kernel kimgp_rot_32b_90l, kimgp_rot_32b_90r, kimgp_rot_32b_180, kimgp_rot_32b_hori,
    kimgp_rot_32b_vert;

// Indexed by kimgp_rot_code. The last two have null where there is no such kernel.
KPIX_API extern const kimgp_plane_fn kimgp_tbl_fn_rot_8b[6], kimgp_tbl_fn_rot_16b[6], kimgp_tbl_fn_rot_24b[6],
    kimgp_tbl_fn_rot_32b[6];
KPIX_API extern const kimgp_plane_fn kimgp_tbl_fn_csc_1x2_to_1x1_rot[6];
KPIX_API extern const kimgp_csc_fn kimgp_csc_rot_yuyv2bgra8888[6];

// Of a w by h plane: h / 2 even rows, plain or turned; the even samples of the even rows; each row twice.
KPIX_API kimgp_plane_kernel kimgp_csc_1x2_to_1x1, kimgp_csc_1x2_to_1x1_rot_90l, kimgp_csc_1x2_to_1x1_rot_90r,
    kimgp_csc_2x2_to_1x1, kimgp_csc_1x1_to_1x2;

// Copies a plane and moves its inner samples by up to 3, as the local gradients direct.
KPIX_API kimgp_plane_kernel kimgp_dit_8b;

// Even bytes to `a` and odd bytes to `b`, and back.
KPIX_API void kimgp_csc_8b8b_unpck(const uint8_t* src, int bytes, int h, int src_stride, int a_stride,
                                   int b_stride, uint8_t* a, uint8_t* b);
KPIX_API void kimgp_csc_8b8b_pck(const uint8_t* a, const uint8_t* b, int pairs, int h, int a_stride,
                                 int b_stride, int dst_stride, uint8_t* dst);

// Bytes 0 to 2 of 4-byte pixels to three planes that share stride[0], and back with byte 3 set to 255.
// Packing takes a destination stride of 0 for rows without padding.
KPIX_API void kimgp_csc_8b8b8b8b_unpack(const kimgp_image* src, kimgp_image* dst);
KPIX_API void kimgp_csc_8b8b8b8b_pack(const kimgp_image* src, kimgp_image* dst);

// Exchanges the bytes of every whole pair in stride * rows bytes.
KPIX_API void kimgp_csc_swap_8byte8(uint8_t* plane, int stride, int rows);

// Where byte (x, y) lies in a T64X32 plane, which takes w rounded up to 128 by h rounded up to 32 bytes.
KPIX_API int kimgp_get_tile_offset(int w, int h, int x, int y);

// A plane of w bytes by h rows from tiles (64x32 where the name gives no size) to rows. An 8x4 tile takes 64
// bytes. Unpacking sends even bytes to `a` and odd bytes to `b`.
typedef void kimgp_tile_copy_kernel(const uint8_t* src, int w, int h, int dst_stride, uint8_t* dst);
typedef void kimgp_tile_unpack_kernel(const uint8_t* src, int w, int h, int a_stride, uint8_t* a,
                                      int b_stride, uint8_t* b);
KPIX_API kimgp_tile_copy_kernel kimgp_csc_copy_tiles_to_linear, kimgp_csc_copy_16x16tiles_to_linear,
    kimgp_csc_copy_16x8tiles_to_linear, kimgp_csc_copy_8x8tiles_to_linear, kimgp_csc_copy_8x4tiles_to_linear;
KPIX_API kimgp_tile_unpack_kernel kimgp_csc_unpack_tiles_to_linear, kimgp_csc_unpack_16x8tiles_to_linear;

// YUV to YUV. yuyv_to_yuv420 averages the chroma of two rows; the others only move samples.
KPIX_API kimgp_csc_kernel kimgp_csc_yuv420_to_yuv422n, kimgp_csc_yuv420_to_yv12, kimgp_csc_yuv420_to_nv12,
    kimgp_csc_yuv420_to_nv21, kimgp_csc_yuv420_to_t64x32;
KPIX_API kimgp_csc_kernel kimgp_csc_yuv422n_to_yuv420, kimgp_csc_yuv422n_to_yv12;
KPIX_API kimgp_csc_kernel kimgp_csc_yv16_to_yuv420, kimgp_csc_yv16_to_yv12;
KPIX_API kimgp_csc_kernel kimgp_csc_nv12_to_yuv420, kimgp_csc_nv12_to_yv12;
KPIX_API kimgp_csc_kernel kimgp_csc_nv21_to_yuv420, kimgp_csc_nv21_to_yv12, kimgp_csc_nv21_to_nv12;
KPIX_API kimgp_csc_kernel kimgp_csc_t64x32_to_yuv420, kimgp_csc_t64x32_to_yv12, kimgp_csc_t64x32_to_nv12,
    kimgp_csc_t64x32_to_nv21;
KPIX_API kimgp_csc_kernel kimgp_csc_t16x16_to_yuv420, kimgp_csc_t16x16_to_nv12;
KPIX_API kimgp_csc_kernel kimgp_csc_yuv444_to_yuv420;

// YUV to RGB, BT.601 limited range. At an odd size the last column and row take the nearest chroma that w[1]
// and h[1] allow. nv21_to_rgb565 has coefficients of 6 bits, the rest of 8.
KPIX_API kimgp_csc_kernel kimgp_csc_yuv420_to_rgb565, kimgp_csc_yuv420_to_bgr565, kimgp_csc_yuv420_to_rgb888,
    kimgp_csc_yuv420_to_bgr888, kimgp_csc_yuv420_to_rgba8888, kimgp_csc_yuv420_to_bgra8888,
    kimgp_csc_yuv420_to_argb8888, kimgp_csc_yuv420_to_abgr8888;
KPIX_API kimgp_csc_kernel kimgp_csc_yv12_to_rgb565, kimgp_csc_yv12_to_bgr565, kimgp_csc_yv12_to_rgb888,
    kimgp_csc_yv12_to_bgr888, kimgp_csc_yv12_to_rgba8888, kimgp_csc_yv12_to_bgra8888,
    kimgp_csc_yv12_to_argb8888, kimgp_csc_yv12_to_abgr8888;
KPIX_API kimgp_csc_kernel kimgp_csc_yuv422n_to_rgb565, kimgp_csc_yuv422n_to_bgr565,
    kimgp_csc_yuv422n_to_rgb888, kimgp_csc_yuv422n_to_bgr888, kimgp_csc_yuv422n_to_rgba8888,
    kimgp_csc_yuv422n_to_bgra8888, kimgp_csc_yuv422n_to_argb8888, kimgp_csc_yuv422n_to_abgr8888;
KPIX_API kimgp_csc_kernel kimgp_csc_yuv444_to_rgb565, kimgp_csc_yuv444_to_bgr565, kimgp_csc_yuv444_to_rgb888,
    kimgp_csc_yuv444_to_bgr888, kimgp_csc_yuv444_to_rgba8888, kimgp_csc_yuv444_to_bgra8888,
    kimgp_csc_yuv444_to_argb8888, kimgp_csc_yuv444_to_abgr8888;
KPIX_API kimgp_csc_kernel kimgp_csc_nv12_to_rgb565, kimgp_csc_nv12_to_bgr565, kimgp_csc_nv12_to_rgb888,
    kimgp_csc_nv12_to_bgr888, kimgp_csc_nv12_to_rgba8888, kimgp_csc_nv12_to_bgra8888,
    kimgp_csc_nv12_to_argb8888, kimgp_csc_nv12_to_abgr8888;
KPIX_API kimgp_csc_kernel kimgp_csc_nv21_to_rgb565, kimgp_csc_nv21_to_bgr565, kimgp_csc_nv21_to_rgb888,
    kimgp_csc_nv21_to_bgr888, kimgp_csc_nv21_to_rgba8888, kimgp_csc_nv21_to_bgra8888,
    kimgp_csc_nv21_to_argb8888, kimgp_csc_nv21_to_abgr8888;
KPIX_API kimgp_csc_kernel kimgp_csc_uyvy_to_rgb565, kimgp_csc_uyvy_to_bgr565, kimgp_csc_uyvy_to_rgb888,
    kimgp_csc_uyvy_to_bgr888, kimgp_csc_uyvy_to_rgba8888, kimgp_csc_uyvy_to_bgra8888,
    kimgp_csc_uyvy_to_argb8888, kimgp_csc_uyvy_to_abgr8888;
KPIX_API kimgp_csc_kernel kimgp_csc_yuyv_to_rgb565, kimgp_csc_yuyv_to_bgr565, kimgp_csc_yuyv_to_rgb888,
    kimgp_csc_yuyv_to_bgr888, kimgp_csc_yuyv_to_rgba8888, kimgp_csc_yuyv_to_bgra8888,
    kimgp_csc_yuyv_to_argb8888, kimgp_csc_yuyv_to_abgr8888;
KPIX_API kimgp_csc_kernel kimgp_csc_t64x32_to_rgb565, kimgp_csc_t64x32_to_bgr565, kimgp_csc_t64x32_to_rgb888,
    kimgp_csc_t64x32_to_bgr888, kimgp_csc_t64x32_to_rgba8888, kimgp_csc_t64x32_to_bgra8888,
    kimgp_csc_t64x32_to_argb8888, kimgp_csc_t64x32_to_abgr8888;
KPIX_API kimgp_csc_kernel kimgp_csc_yuv422w_to_rgb565, kimgp_csc_yuv422w_to_bgr565,
    kimgp_csc_t16x16_to_rgba8888, kimgp_csc_t256x16_to_rgba8888;
KPIX_API kimgp_csc_kernel kimgp_csc_yuyv_to_bgra8888_90l, kimgp_csc_yuyv_to_bgra8888_90r,
    kimgp_csc_yuyv_to_bgra8888_180;
KPIX_API kimgp_csc_kernel kimgp_csc_yuv420_to_rgb888_new, kimgp_csc_yuv420_to_rgba8888_new,
    kimgp_csc_yuv420_to_bgra8888_bt709, kimgp_csc_yuv422n_to_rgb888_new, kimgp_csc_yuv422n_to_rgba8888_new,
    kimgp_csc_nv12_to_rgb888_new, kimgp_csc_nv12_to_rgba8888_new, kimgp_csc_nv21_to_rgba8888_new,
    kimgp_csc_nv21_to_bgra8888_new;

// YUV to RGB, BT.601 full range whatever the names say.
KPIX_API kimgp_csc_kernel kimgp_csc_nv21_to_bgr888_new, kimgp_csc_nv21_to_bgra8888_bt709;

// Dithered. From YUV, the luma of all rows but the last four (grey: of all) goes through kimgp_dit_8b.
KPIX_API kimgp_csc_kernel kimgp_csc_yuv420_to_rgb565_dither, kimgp_csc_yuv420_to_bgr565_dither,
    kimgp_csc_yuv422n_to_rgb565_dither, kimgp_csc_yuv422n_to_bgr565_dither,
    kimgp_csc_yuv422w_to_rgb565_dither, kimgp_csc_yuv422w_to_bgr565_dither, kimgp_csc_yuv444_to_rgb565_dither,
    kimgp_csc_yuv444_to_bgr565_dither, kimgp_csc_yuv400_to_rgb565_dither, kimgp_csc_rgb888_to_rgb565_dither;

// Repacking: 16-bit fields are truncated, and widened with zeros. The last two read no strides.
KPIX_API kimgp_csc_kernel kimgp_csc_yuv400_to_rgb565, kimgp_csc_yuv400_to_rgb888,
    kimgp_csc_rgb565_to_rgba8888, kimgp_csc_rgba8888_to_rgb565, kimgp_csc_rgb888_to_rgb565,
    kimgp_csc_rgba8888_to_bgra8888, kimgp_csc_bgra8888_to_rgba8888;

// RGB to YUV, BT.601 limited range. 4:2:0 chroma is w / 2 by h / 2, from the top-left pixel of each four.
KPIX_API kimgp_csc_kernel kimgp_csc_rgb565_to_yuv420, kimgp_csc_rgb565_to_yv12, kimgp_csc_rgb565_to_nv12,
    kimgp_csc_rgb565_to_nv21;
KPIX_API kimgp_csc_kernel kimgp_csc_bgr565_to_yuv420, kimgp_csc_bgr565_to_yv12, kimgp_csc_bgr565_to_nv12,
    kimgp_csc_bgr565_to_nv21;
KPIX_API kimgp_csc_kernel kimgp_csc_rgb888_to_yuv420, kimgp_csc_rgb888_to_yv12, kimgp_csc_rgb888_to_nv12,
    kimgp_csc_rgb888_to_nv21;
KPIX_API kimgp_csc_kernel kimgp_csc_bgr888_to_yuv420, kimgp_csc_bgr888_to_yv12, kimgp_csc_bgr888_to_nv12,
    kimgp_csc_bgr888_to_nv21;
KPIX_API kimgp_csc_kernel kimgp_csc_rgba8888_to_yuv420, kimgp_csc_rgba8888_to_yv12,
    kimgp_csc_rgba8888_to_nv12, kimgp_csc_rgba8888_to_nv21;
KPIX_API kimgp_csc_kernel kimgp_csc_bgra8888_to_yuv420, kimgp_csc_bgra8888_to_yv12,
    kimgp_csc_bgra8888_to_nv12, kimgp_csc_bgra8888_to_nv21;
KPIX_API kimgp_csc_kernel kimgp_csc_argb8888_to_yuv420, kimgp_csc_argb8888_to_yv12,
    kimgp_csc_argb8888_to_nv12, kimgp_csc_argb8888_to_nv21;
KPIX_API kimgp_csc_kernel kimgp_csc_abgr8888_to_yuv420, kimgp_csc_abgr8888_to_yv12,
    kimgp_csc_abgr8888_to_nv12, kimgp_csc_abgr8888_to_nv21;
KPIX_API kimgp_csc_kernel kimgp_csc_rgba8888_to_yuv444;

// The same by the standard named.
KPIX_API kimgp_csc_kernel kimgp_csc_bt601_fr_rgba8888_to_yuv420, kimgp_csc_bt601_fr_rgba8888_to_nv12,
    kimgp_csc_bt601_fr_rgba8888_to_nv21, kimgp_csc_bt709_rgba8888_to_nv12, kimgp_csc_bt709_rgba8888_to_nv21;

// The same with chroma sizes rounded up: BT.601 limited range, then full range whatever the names say.
KPIX_API kimgp_csc_kernel kimgp_csc_rgb888_to_yuv420_new, kimgp_csc_rgb888_to_nv12_new,
    kimgp_csc_rgb888_to_nv21_new, kimgp_csc_rgba8888_to_nv12_new, kimgp_csc_rgba8888_to_nv21_new;
KPIX_API kimgp_csc_kernel kimgp_csc_jfif_rgba8888_to_yuv420, kimgp_csc_rgba8888_to_yuv420_new,
    kimgp_csc_bgra8888_to_yuv420_bt709, kimgp_csc_bgra8888_to_nv21_bt709;

// For these a null stride array or a stride of 0 means rows without padding. T8X8 gives 5-6-5 precision.
KPIX_API kimgp_csc_kernel kimgp_csc_yuyv_to_yuv420, kimgp_csc_argb8888_to_yuv444, kimgp_csc_t8x8_to_rgba8888;

KPIX_END_DECLS

#endif
