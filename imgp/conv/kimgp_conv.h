// Conversion, copying, turning and cutting of pictures. Each operation gives a kimgp_ret, and a refused one
// has written nothing. Source and destination must not overlap.
//
// None of them writes beyond the strides and the rows (h or buf_h, whichever is larger) that the destination
// states. The conversions of sides from 8 on drop the chroma of an odd last column or row that a plane has no
// room for, and give KIMGP_ERR_ARG if they lack the memory for that; the others refuse with KIMGP_ERR_ARG.
#ifndef KIMGP_CONV_H_
#define KIMGP_CONV_H_

#include "kpix/kimgp.h"

KPIX_BEGIN_DECLS

// Converts `src` into the top-left corner of `dst`. YUV is read as BT.601 limited range, and written so
// unless both pictures name a csc_std. Chroma is repeated or dropped, not filtered.
//
//   YUV420, YV12, YUV422N, YUV444, NV12, NV21, T64X32, UYVY, YUYV   to the eight RGB formats
//   the eight RGB formats, YUV420, NV12, NV21, T64X32               to YUV420, YV12, NV12, NV21
//   YUV420 to YUV422N, T64X32        YUV422N, YV16 to YUV420, YV12      YUV444, YUYV to YUV420
//   YUV400 to RGB565, RGB888         YUV422W to RGB565, BGR565          T16X16 to YUV420, NV12, RGBA8888
//   T8X8 to RGBA8888                 T256X16 (1281 to 2048 wide) to RGBA8888
//   RGB565 to RGBA8888               RGB888, RGBA8888 to RGB565         RGBA8888, ARGB8888 to YUV444
//
// KIMGP_ERR_ARG for equal formats or a smaller destination (RGBA8888 to NV21 converts what fits);
// KIMGP_ERR_UNSUPPORTED for another pair or a side under 8.
KPIX_API int kimgp_csc(const kimgp_image* src, kimgp_image* dst);

// Converts with dithering, at any size: YUV420, YV12, YUV422N, YUV422W and YUV444 to RGB565 and BGR565,
// YUV400 and RGB888 to RGB565, and YUV420 to YUV420. A single column or row without a chroma sample is
// KIMGP_ERR_UNSUPPORTED, here and in kimgp_csc_rot.
KPIX_API int kimgp_csc_dither(const kimgp_image* src, kimgp_image* dst);

// Converts and turns, at any size: YUYV to BGRA8888 (codes 0 to 3), and YUV422N or YV16 to YUV420 or
// YV12 (codes 0 to 2). KIMGP_ERR_ARG for equal formats or a number that is no kimgp_rot_code.
KPIX_API int kimgp_csc_rot(const kimgp_image* src, int rot, kimgp_image* dst);

// RGBA8888 to YUV by one colour standard, with the results of kimgp_csc.
KPIX_API int kimgp_csc_bt601_fr(const kimgp_image* src, kimgp_image* dst);  // to YUV420, NV12, NV21
KPIX_API int kimgp_csc_jfif(const kimgp_image* src, kimgp_image* dst);      // to YUV420
KPIX_API int kimgp_csc_bt709(const kimgp_image* src, kimgp_image* dst);     // to NV12, NV21 of the same size
KPIX_API int kimgp_csc_bt709_fr(const kimgp_image* src, kimgp_image* dst);  // has no pair

// Like kimgp_csc, over the kernels whose names end in _new and _bt709. csc_std is not read.
// From RGB at an odd size the chroma written is rounded up, also for NV12 and NV21 that have room.
KPIX_API int kimgp_csc_new(const kimgp_image* src, kimgp_image* dst);

// Copies between pictures of one format (else KIMGP_ERR_ARG): those below 100 but T64X32, and 16-bit ones.
KPIX_API int kimgp_cpy(const kimgp_image* src, kimgp_image* dst);

// Turns each plane at its own size; `dst` must describe the turned picture, and its format is not read.
// Packed YUV is refused, as are tiles unless they are only copied. KIMGP_ERR_ARG for a number that is no
// code.
KPIX_API int kimgp_rot(const kimgp_image* src, int rot, kimgp_image* dst);

// Fills `dst` from the window of `src` at (src->x, src->y): YUV420, NV12, NV21, 24- and 32-bit RGB. Odd
// chroma offsets are rounded up. KIMGP_ERR_ARG for a window that leaves the source.
KPIX_API int kimgp_crop(const kimgp_image* src, kimgp_image* dst);

// Blackens stride * buf_h bytes of each plane of `dst` (alpha 0) and pastes `src` at (src->x, src->y). The
// formats of kimgp_crop but ARGB8888 and ABGR8888. KIMGP_ERR_ARG when the picture does not fit there.
KPIX_API int kimgp_padding(const kimgp_image* src, kimgp_image* dst);

KPIX_END_DECLS

#endif
