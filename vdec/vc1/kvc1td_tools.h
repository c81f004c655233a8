// The stages and kernels of the VC-1 decoder. A macroblock's coefficients are six blocks (Y0 to Y3, Cb, Cr)
// of 64 values, column by column; residual blocks are in raster order.
#ifndef KVC1TD_TOOLS_H_
#define KVC1TD_TOOLS_H_

#include "kpix/kcmn_bits.h"
#include "kpix/kvc1td.h"

KPIX_BEGIN_DECLS

// The offset of the next 00 00 01 after `from`, or `len`.
KPIX_API int find_chunk_length(const uint8_t* data, int from, int len);

// Refills: with the emulation prevention bytes dropped (refill_state must start as 0), and plain.
KPIX_API int kvc1td_bsr_flush_ap(kcmn_bsr* r, int nbytes);
KPIX_API int kvc1td_bsr_flush_smp(kcmn_bsr* r, int nbytes);
// Moves to the next byte boundary and gives the whole bytes that are cached back to the data.
KPIX_API void kvc1td_bsr_skip_to_align(kcmn_bsr* r);

// The stages below work on an instance, which holds all their state: `state` is not used. They read the data
// given here, which must outlive them: a simple or main profile picture when the instance has decoded such a
// sequence layer, else an advanced profile unit behind its start code. 0 or a kpixcd_err.
KPIX_API int kvc1td_set_unit(void* instance, const uint8_t* data, int len);
// Where the stages draw, or NULL before the first picture header.
KPIX_API const kpixc_frmbuf* kvc1td_get_frame(void* instance);

// Sequence header: 0, KPIXCD_ERR_DECODE for another profile, KPIXCD_ERR_UNSUPPORTED for interlace.
KPIX_API int kvc1td_vld_slh(void* instance);
KPIX_API int kvc1td_vld_elh(void* instance);  // entry point: 0 or KPIXCD_ERR_NO_INFO
// Picture headers, advanced and simple or main: 0 or -1. Only an I picture has macroblocks to read.
KPIX_API int kvc1td_vld_plh_ap(void* instance);
KPIX_API int kvc1td_vld_plh(void* instance);
KPIX_API int kvc1td_dec_frm(void* instance, void* state);  // all macroblocks that are left: 0 or -1
KPIX_API int kvc1td_vld_mb(void* instance, void* state);   // the next one's levels: 0 or -1
// For the macroblock last read: levels to residuals (dequantised on the way), residuals to pixels, and
// overlap smoothing where the picture asks for it, under either profile's name.
KPIX_API void kvc1td_itrans_mb(void* instance, void* state);
KPIX_API void kvc1td_recon_mb(void* instance, void* state);
KPIX_API void kvc1td_oltrans_mb(void* instance, void* state);
KPIX_API void kvc1td_oltrans_mb_ap(void* instance, void* state);
KPIX_API void kvc1td_df(void* instance, void* state);  // the loop filter, on the rows that are complete
KPIX_API void end_prv_frm(void* instance);             // gives up the macroblocks that are left

// What a macroblock leaves for its neighbours to predict from: the first row (column) of its lower (right)
// two luma blocks and of its chroma blocks. All zero where there is no macroblock.
typedef struct kvc1td_acdc_edge {
  int16_t levels[4][8];
  int16_t doubled_quant;
  int16_t pattern;
} kvc1td_acdc_edge;

typedef struct kvc1td_acdc {
  kvc1td_acdc_edge left;
  kvc1td_acdc_edge corner;
  kvc1td_acdc_edge* above;  // one a column
} kvc1td_acdc;

KPIX_API int kvc1td_acdc_create(kvc1td_acdc* acdc, int mb_w);  // 0 or -1
KPIX_API void kvc1td_acdc_delete(kvc1td_acdc* acdc);
KPIX_API void kvc1td_acdc_flush(kvc1td_acdc* acdc, int mb_w);       // before a picture or slice
KPIX_API void kvc1td_acdc_mb_default(kvc1td_acdc* acdc, int mb_w);  // between rows
KPIX_API void kvc1td_acdc_mb_intra_update(kvc1td_acdc* acdc, const int16_t* coef, int column,
                                          int doubled_quant);

// Dequantise block i in place when bit 5 - i of `intra` is set.
KPIX_API void kvc1td_dq_mb(int16_t* coef, int mquant, int intra, int halfqp, int uniform, int dc_step);
KPIX_API void kvc1t_dq_mb(int16_t* coef, int mquant, int intra, int halfqp, int uniform, int dc_step);
KPIX_API void kvc1t_itrans8x8(const int16_t* coef, int16_t* residual);
KPIX_API void kvc1t_recon_mb_cpy8x8_coef(const int16_t* residual, int stride, uint8_t* dst, int offset);

// From here on `pixels` is the first sample right of a vertical edge, or below a horizontal one.

// Smooth the two residuals on either side of an edge between two blocks, and redraw them plus 128.
KPIX_API void kvc1t_oltrans_vblk(uint8_t* pixels, int stride, int16_t* left, int16_t* right);
KPIX_API void kvc1t_oltrans_hblk(uint8_t* pixels, int stride, int16_t* upper, int16_t* lower);

// The loop filter on a whole frame, and on `rows` rows of macroblocks without their upper and lower border.
KPIX_API void kvc1td_df_ib_frm(const kpixc_frmbuf* frame, int mb_h, int mb_w, int pquant);
KPIX_API void kvc1td_df_ib_frm_ap(const kpixc_frmbuf* frame, int rows, int mb_w, int pquant, int first_row);
// On one line across a horizontal or vertical edge: 1 when it meets the filter's conditions, else 0.
KPIX_API int kvc1t_df_hor(uint8_t* pixels, int pquant, int stride);
KPIX_API int kvc1t_df_ver(uint8_t* pixels, int pquant, int stride);
// On a segment of four lines.
KPIX_API void kvc1t_df_hc4(uint8_t* pixels, int pquant, int stride);
KPIX_API void kvc1t_df_vc4(uint8_t* pixels, int pquant, int stride);
// On up to two, and up to four segments: bit i of `mask` stands for lines 4 i to 4 i + 3.
KPIX_API void kvc1t_df_hc4_ip_8pel(uint8_t* pixels, int pquant, int stride, int mask);
KPIX_API void kvc1t_df_vc4_ip_8pel(uint8_t* pixels, int pquant, int stride, int mask);
KPIX_API void kvc1td_df_hblk(uint8_t* pixels, int mask, int pquant, int stride);
KPIX_API void kvc1td_df_vblk(uint8_t* pixels, int mask, int pquant, int stride);

KPIX_END_DECLS

#endif
