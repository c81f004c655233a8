// Filters for decoded pictures: deblocking, saturation, sharpening and a red-cyan view of stereo frames.
#ifndef KIMGP_FILTERS_H_
#define KIMGP_FILTERS_H_

#include "kpix/kimgp.h"

KPIX_BEGIN_DECLS

// Smooths, in place, the horizontal or the vertical edges between whole 8x8 blocks (ITU-T H.263, Annex J).
KPIX_API void kimgp_dbf8x8_h263_hor(uint8_t* plane, int strength, int stride, int w, int h);
KPIX_API void kimgp_dbf8x8_h263_ver(uint8_t* plane, int strength, int stride, int w, int h);
// Both, horizontal edges first, at a strength of at most 12.
KPIX_API void kimgp_dbf8x8(uint8_t* plane, int strength, int stride, int w, int h);
// Both, on each of planes 0 to 2 that is not NULL. KIMGP_ERR_ARG for a strength outside 0 to 15.
KPIX_API int kimgp_dbf8x8_yuv(kimgp_image* picture, int strength);

// Sets the gain of kimgp_vqe_cs for the whole process: 1024 changes nothing, and below 1 means the default,
// 1180. No other thread may be in either function meanwhile. Gives 0.
KPIX_API int kimgp_vqe_cs_init(int gain);
// Write only the saturated chroma, and only the sharpened luma; the strength has no effect. KIMGP_ERR_ARG
// unless both pictures are YUV420. A stride of 0 means rows without padding.
KPIX_API int kimgp_vqe_cs(const kimgp_image* src, kimgp_image* dst);
KPIX_API int kimgp_vqe_de(const kimgp_image* src, kimgp_image* dst, int strength);

// Their kernels, on planes without padding. The table has 256 entries.
KPIX_API void color_sat_lut(uint8_t* table, int16_t gain);
KPIX_API void color_sat(const uint8_t* table, int count, const uint8_t* u, const uint8_t* v, uint8_t* u_out,
                        uint8_t* v_out);
KPIX_API void detail_enh(const uint8_t* src, int w, int h, uint8_t* dst, int strength);

typedef enum kimgp_fpa_order { KIMGP_FPA_RED_FROM_LEFT = 1, KIMGP_FPA_RED_FROM_RIGHT = 2 } kimgp_fpa_order;

// Merges the halves of a side-by-side picture. KIMGP_ERR_ARG unless `order` is a kimgp_fpa_order, both
// pictures are RGB888 without padding, and `src` is as high and twice as wide as `dst`.
KPIX_API int kimgp_fpa(const kimgp_image* src, kimgp_image* dst, int order);
// Red from view `a`, green and blue from view `b`.
KPIX_API void kimgp_fpa_frm_pack(const uint8_t* a, const uint8_t* b, int w, int h, int src_stride,
                                 int dst_stride, uint8_t* dst);

KPIX_END_DECLS

#endif
