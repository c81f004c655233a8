// The picture descriptor of the image library, its pixel formats and its argument conventions.
//
// The library never allocates or frees the planes that a descriptor points to, and keeps no pointer to one.
// Operations check formats and sizes before they write; kernels check nothing. Any number of threads may
// work on distinct pictures.
#ifndef KIMGP_H_
#define KIMGP_H_

#include "kpix/kpix_api.h"

KPIX_BEGIN_DECLS

// Ranges are part of the contract: below 100 planar, semi-planar and tiled YUV, 100s packed YUV, 200s 16-bit,
// 400s 24-bit and 500s 32-bit pixels. The 24- and 32-bit names give the order of the bytes in memory.
typedef enum kimgp_fmt {
  KIMGP_FMT_YUV400 = 0,   // grey
  KIMGP_FMT_YUV420 = 1,   // Y, U, V; chroma (w + 1) / 2 by (h + 1) / 2
  KIMGP_FMT_YUV422N = 2,  // chroma w / 2 by h
  KIMGP_FMT_YUV444 = 3,
  KIMGP_FMT_YV12 = 4,     // YUV420 with V before U
  KIMGP_FMT_YV16 = 5,     // YUV422N with V before U
  KIMGP_FMT_NV12 = 6,     // Y, then w / 2 by h / 2 pairs of U, V; w[1] counts pairs
  KIMGP_FMT_NV21 = 7,     // pairs of V, U
  KIMGP_FMT_YUV422W = 8,  // chroma w by h / 2
  KIMGP_FMT_T64X32 = 11,  // NV12 in tiles of that many bytes by rows
  KIMGP_FMT_T16X16 = 12,
  KIMGP_FMT_T8X8 = 13,
  KIMGP_FMT_T256X16 = 14,
  KIMGP_FMT_UYVY = 100,
  KIMGP_FMT_YUYV = 101,
  KIMGP_FMT_RGB565 = 200,  // little-endian words, red on top
  KIMGP_FMT_BGR565 = 201,
  KIMGP_FMT_16B_210 = 210,  // these two are allocated, copied and turned, but never converted
  KIMGP_FMT_16B_211 = 211,
  KIMGP_FMT_RGB888 = 400,
  KIMGP_FMT_BGR888 = 401,
  KIMGP_FMT_RGBA8888 = 500,
  KIMGP_FMT_BGRA8888 = 501,
  KIMGP_FMT_ARGB8888 = 502,
  KIMGP_FMT_ABGR8888 = 503
} kimgp_fmt;

// The colour standard of an RGB to YUV conversion; FR is full range.
typedef enum kimgp_csc_std {
  KIMGP_CSC_STD_BT601 = 0,
  KIMGP_CSC_STD_BT601_FR = 1,
  KIMGP_CSC_STD_BT709 = 10,
  KIMGP_CSC_STD_BT709_FR = 11
} kimgp_csc_std;

typedef enum kimgp_rsz_mode {
  KIMGP_RSZ_MODE_DEFAULT = 0,
  KIMGP_RSZ_MODE1 = 0x6D6F6431  // the interpolating up-scalers
} kimgp_rsz_mode;

typedef enum kimgp_rot_code {
  KIMGP_ROT_NONE = 0,
  KIMGP_ROT_90L = 1,  // counter-clockwise
  KIMGP_ROT_90R = 2,
  KIMGP_ROT_180 = 3,
  KIMGP_ROT_HORI = 4,  // each row mirrored
  KIMGP_ROT_VERT = 5   // the rows in reverse order
} kimgp_rot_code;

typedef enum kimgp_ret { KIMGP_OK = 0, KIMGP_ERR_ARG = -1, KIMGP_ERR_UNSUPPORTED = -3 } kimgp_ret;

// Plane k holds at least stride[k] * h[k] bytes. Unused slots and reserved words are zero.
typedef struct kimgp_image {
  int32_t w[4];  // in samples of the plane
  int32_t h[4];
  int32_t stride[4];  // in bytes
  int32_t buf_h[4];   // rows allocated
  uint8_t* plane[4];
  int32_t reserved_planes[4];
  int32_t fmt;  // a kimgp_fmt
  int32_t x;    // on a source: where kimgp_crop cuts and where kimgp_padding pastes
  int32_t y;
  int32_t reserved;
  int32_t csc_std;    // a kimgp_csc_std, read on both pictures
  uint32_t rsz_mode;  // a kimgp_rsz_mode, read on the destination
  int32_t reserved_tail[14];
} kimgp_image;

// An operation on pictures, giving a kimgp_ret. The destination's planes are written, its record is not.
typedef int (*kimgp_img_fn)(const kimgp_image* src, kimgp_image* dst);

// A conversion kernel, on the arrays of two descriptors. The picture is w[0] by h[0].
typedef void (*kimgp_csc_fn)(uint8_t* const* src, const int32_t* w, const int32_t* h,
                             const int32_t* src_stride, const int32_t* dst_stride, uint8_t* const* dst);

// A kernel on one plane; w counts the kernel's own pixels.
typedef void (*kimgp_plane_fn)(const uint8_t* src, int w, int h, int src_stride, int dst_stride,
                               uint8_t* dst);

// Copies a small built-in picture into the top-left corner of a YUV420 picture of at least 64 x 20 pixels.
// Both chroma planes are taken to have stride[1].
KPIX_API void kcmn_e433890243243829403432432(kimgp_image* picture);

KPIX_END_DECLS

#endif
