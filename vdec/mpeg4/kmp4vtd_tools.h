// The stages of the MPEG-4 Part 2 decoder, one at a time.
//
// A raster is 24 rows of 16 values: luma, then Cb and Cr side by side. A block is 8x8 values of a raster.
#ifndef KMP4VTD_TOOLS_H_
#define KMP4VTD_TOOLS_H_

#include "kpix/kcmn_bits.h"
#include "kpix/kpixc.h"

KPIX_BEGIN_DECLS

typedef enum kmp4vtd_neighbour {
  KMP4VTD_ABOVE = 1,
  KMP4VTD_LEFT = 2,
  KMP4VTD_ABOVE_LEFT = 4,
  KMP4VTD_ABOVE_RIGHT = 8
} kmp4vtd_neighbour;

// One macroblock.
typedef struct kmp4vtd_work {
  int16_t coef[384];  // the raster
  // The input of the kmp4vtd_acdc_mb_zz functions: the levels of one block after another, their positions in
  // reading order, and how many each block has. The macroblock readers place levels as they read them.
  int16_t coef_val[384];
  uint8_t coef_pos[384];
  uint8_t coef_count[6];
  uint8_t dc_only[6];
  uint8_t dc_scaler_y;
  uint8_t dc_scaler_c;
  int32_t mb_no;
  uint16_t mb_x;
  uint16_t mb_y;
  uint8_t mb_type;
  uint8_t quant;
  uint8_t cbp;       // bit 5 is the first luma block, bit 0 Cr
  uint8_t nb_avail;  // kmp4vtd_neighbour bits
  uint8_t ac_pred_flag;
} kmp4vtd_work;

// The reader that an instance's tools take their bits from, for the caller to set up with the plain refill,
// and its own macroblock, which the header readers position. NULL for a foreign pointer.
KPIX_API kcmn_bsr* kmp4vtd_bsr(void* instance);
KPIX_API kmp4vtd_work* kmp4vtd_work_block(void* instance);

// Each reads the header at whose start code the reader stands: 0, 1 for a feature that is refused, or -1.
KPIX_API int kmp4vtd_vld_head_vsos(void* instance);  // visual object sequence
KPIX_API int kmp4vtd_vld_head_vso(void* instance);   // visual object
KPIX_API int kmp4vtd_vld_head_vol(void* instance);
KPIX_API int kmp4vtd_vld_head_gvop(void* instance);
KPIX_API int kmp4vtd_vld_head_ud(void* instance);  // user data
// These two also make the instance ready for the picture's macroblocks.
KPIX_API int kmp4vtd_vld_head_vop(void* instance);
KPIX_API int kmp4vtd_vld_head_svh(void* instance);  // short video header
// A video packet header, from the stuffing before its resync marker or, if `aligned`, from the marker.
KPIX_API int kmp4vtd_vld_head_vp(void* instance, int marker_bits, int aligned);
// The stuffing behind a picture's last macroblock.
KPIX_API int kmp4vtd_vld_vop_tail(void* instance, int short_header);

// Read and predict the macroblock at the position in `work`, which a video packet header may move. They leave
// quantised levels and dequantised DCs in the raster. 0 or -1; the first gives 1 when only stuffing is left.
KPIX_API int kmp4vtd_vld_mb_ip_vop(void* instance, kmp4vtd_work* work);
KPIX_API int kmp4vtd_vld_mb_dp(void* instance, kmp4vtd_work* work);  // with data partitioning
KPIX_API int kmp4vtd_vld_mb_svh(void* instance, kmp4vtd_work* work);

// Where the steps draw, or NULL before the first picture.
KPIX_API const kpixc_frmbuf* kmp4vtd_get_frame(void* instance);

// Saturates the raster into the instance's frame.
KPIX_API void kmp4vtd_recon(void* instance, const kmp4vtd_work* work);

// The AC/DC predictors of a picture.
typedef struct kmp4vtd_acdc {
  void* store;
} kmp4vtd_acdc;

KPIX_API int kmp4vtd_acdc_create(kmp4vtd_acdc* acdc, int mb_width);  // 0 or -1
KPIX_API void kmp4vtd_acdc_delete(kmp4vtd_acdc* acdc);
KPIX_API void kmp4vtd_acdc_flush(kmp4vtd_acdc* acdc, int mb_width);       // before a picture
KPIX_API void kmp4vtd_acdc_mb_default(kmp4vtd_acdc* acdc, int mb_width);  // after a row of macroblocks

// Place the listed levels in a cleared raster and dequantise the DCs, with and without prediction. With
// `use_avail`, neighbours that nb_avail lacks count as mid-grey. The quantiser and the DC scalers are at
// least 1; the scalers are at most 63.
KPIX_API void kmp4vtd_acdc_mb_zz_intra(kmp4vtd_acdc* acdc, kmp4vtd_work* work, int use_avail);
KPIX_API void kmp4vtd_acdc_mb_zz_intra_only(kmp4vtd_work* work);

// The two methods of ISO/IEC 14496-2, 7.4.4, without mismatch control. The first never touches a DC, the
// second not if `intra`. `matrix` is 64 weights of at most 255, row by row.
KPIX_API void kmp4vt_dq_mb_mpeg(int16_t* raster, int quant, int intra, const uint8_t* dc_only,
                                const uint16_t* matrix);
KPIX_API void kmp4vt_dq_mb_h263(int16_t* raster, int quant, int intra);

// The inverse DCT in place: of all six blocks if `intra`, else of those in `cbp`; and of one.
KPIX_API void kmp4vt_idct_mb(int16_t* raster, int cbp, const uint8_t* dc_only, int intra);
KPIX_API void kmp4vt_idct_blk_in_mb(int16_t* block);
KPIX_API void kmp4vt_idct_blk_in_mb_dc_only(int16_t* block);

// Saturate values of a raster to 0..255.
KPIX_API void kmp4vt_recon_mb_cpy16x16_coef(const int16_t* raster, int stride, uint8_t* dst);
KPIX_API void kmp4vt_recon_mb_cpy8x8_coef(const int16_t* block, int stride, uint8_t* dst);

KPIX_END_DECLS

#endif
