// The kernels of the VP8 decoder. Blocks are 16 values in raster order. Sections are those of RFC 6386.
#ifndef KVP8T_H_
#define KVP8T_H_

#include "kpix/kpix_api.h"

KPIX_BEGIN_DECLS

typedef enum kvp8t_mode { KVP8T_DC_PRED, KVP8T_V_PRED, KVP8T_H_PRED, KVP8T_TM_PRED, KVP8T_B_PRED } kvp8t_mode;

typedef enum kvp8t_b_mode {
  KVP8T_B_DC_PRED,
  KVP8T_B_TM_PRED,
  KVP8T_B_VE_PRED,
  KVP8T_B_HE_PRED,
  KVP8T_B_LD_PRED,
  KVP8T_B_RD_PRED,
  KVP8T_B_VR_PRED,
  KVP8T_B_VL_PRED,
  KVP8T_B_HD_PRED,
  KVP8T_B_HU_PRED,
  KVP8T_B_MODES
} kvp8t_b_mode;

// Prediction (12). The column left of `dst`, the row above and the sample before that row are read whatever
// the flags say, which bear on DC prediction only. An unknown mode is DC.
KPIX_API void kvp8t_ipred_16x16_l(const uint8_t* above, uint8_t* dst, int stride, int mode, int above_avail,
                                  int left_avail);
KPIX_API void kvp8t_ipred_8x8_c(const uint8_t* above_u, const uint8_t* above_v, uint8_t* dst_u,
                                uint8_t* dst_v, int stride, int mode, int above_avail, int left_avail);
// Reads 8 samples above. An unknown mode predicts nothing.
KPIX_API void kvp8t_ipred_4x4_l(uint8_t* dst, int stride, int b_mode);

// Dequantises, transforms into `diff` and clears those of `n` blocks whose `eob` is above 1. Without
// `own_dc`, each takes its first value from `dc`.
KPIX_API void kvp8t_itdq_4x4(int16_t* coef, const int16_t* factors, const int16_t* dc, const int8_t* eob,
                             int n, int own_dc, int16_t* diff);
KPIX_API void kvp8t_itdq_mul16_block(int16_t* dst, const int16_t* coef, const int16_t* factors);
KPIX_API void kvp8t_itdq_inv_walsh4x4(const int16_t* in, int16_t* out);
KPIX_API void kvp8t_itdq_inv_walsh4x4_short(int dc_value, int16_t* out);
// Adds n x n blocks, `width` samples across, to `dst`: from `diff` where `eob` is above 1, and otherwise from
// `dc`, clearing the block's first coefficient.
KPIX_API void kvp8t_recon(int16_t* coef, const int16_t* diff, const int16_t* dc, uint8_t* dst,
                          const int8_t* eob, int n, int stride, int width);

// The loop filter (15), along 16 luma samples or 8 of each chroma plane. The pointers are to the first sample
// behind the edge. Each limit is 16 bytes, one for each line; the edge's own is 2 * flim + lim. `count` is
// not read, nor is `thr` by the simple filter.
typedef void kvp8t_luma_edge_fn(uint8_t* y, int stride, const uint8_t* flim, const uint8_t* lim,
                                const uint8_t* thr, int count);
typedef void kvp8t_chroma_edge_fn(uint8_t* u, int stride, const uint8_t* flim, const uint8_t* lim,
                                  const uint8_t* thr, uint8_t* v);

KPIX_API kvp8t_luma_edge_fn kvp8t_loop_filt_hor_edge_luma, kvp8t_loop_filt_ver_edge_luma,
    kvp8t_mbloop_filt_hor_edge_luma, kvp8t_mbloop_filt_ver_edge_luma, kvp8t_loop_filt_simple_hor_edge,
    kvp8t_loop_filt_simple_ver_edge;
KPIX_API kvp8t_chroma_edge_fn kvp8t_loop_filt_hor_edge_chroma, kvp8t_loop_filt_ver_edge_chroma,
    kvp8t_mbloop_filt_hor_edge_chroma, kvp8t_mbloop_filt_ver_edge_chroma;

// The filters of an inner edge and of a macroblock edge, on the samples p3 to q3 of 16 lines.
KPIX_API void kvp8t_loop_filter_neon(uint8_t samples[8][16], const uint8_t* flim, const uint8_t* lim,
                                     const uint8_t* thr);
KPIX_API void kvp8t_mbloop_filter(uint8_t samples[8][16], const uint8_t* flim, const uint8_t* lim,
                                  const uint8_t* thr);

KPIX_END_DECLS

#endif
