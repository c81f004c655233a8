// The stages of the H.263 decoder, one at a time.
//
// A raster is 24 rows of 16 values: luma, then Cb and Cr side by side. A block is 8x8 values of a raster. Bit
// readers must have the plain refill.
#ifndef K263TD_TOOLS_H_
#define K263TD_TOOLS_H_

#include "kpix/kcmn_bits.h"
#include "kpix/kpixc.h"

KPIX_BEGIN_DECLS

// The bits of k263td_pic_header::annex.
typedef enum k263td_annex {
  K263TD_LONG_VECTORS = 0x1,
  K263TD_UNLIMITED_VECTORS = 0x2,
  K263TD_ANNEX_D = 0x4,
  K263TD_FOUR_VECTORS = 0x8,
  K263TD_ANNEX_F = 0x10,
  K263TD_ANNEX_I = 0x20,  // advanced intra coding
  K263TD_ANNEX_J = 0x40,  // deblocking
  K263TD_ANNEX_K = 0x80,  // slices
  K263TD_ANNEX_T = 0x100  // modified quantisation
} k263td_annex;

typedef enum k263td_aic_mode {
  K263TD_AIC_DC = 0,
  K263TD_AIC_VERTICAL = 2,
  K263TD_AIC_HORIZONTAL = 3
} k263td_aic_mode;

typedef enum k263td_neighbour {
  K263TD_ABOVE = 1,
  K263TD_LEFT = 2,
  K263TD_ABOVE_LEFT = 4,
  K263TD_ABOVE_RIGHT = 8,
  K263TD_LAST_COLUMN = 16
} k263td_neighbour;

// Cleared before the first picture, and kept from one to the next.
typedef struct k263td_pic_header {
  uint8_t mb_width;
  uint8_t mb_height;
  uint8_t pic_type;  // 0 is intra
  uint8_t src_format;
  uint8_t plus;  // 1 with an extended picture type
  uint8_t pquant;
  uint8_t rtype;
  uint8_t custom_pcf;
  uint8_t tr;
  uint16_t annex;
  uint16_t width;
  uint16_t height;
} k263td_pic_header;

typedef struct k263td_gob_header {
  uint16_t gfid;
  uint8_t gquant;
} k263td_gob_header;

typedef struct k263td_slice_header {
  uint16_t mba;
  uint8_t gfid;
  uint8_t squant;
} k263td_slice_header;

// One macroblock.
typedef struct k263td_work {
  int16_t coef[384];  // the raster
  uint8_t dc_only[6];
  uint16_t mb_no;
  uint8_t mb_x;
  uint8_t mb_y;
  uint8_t cbp;  // bit 5 is the first luma block, bit 0 Cr
  uint8_t quant;
  uint8_t mb_type;
  uint8_t nb_avail;   // k263td_neighbour bits
  uint8_t aic_avail;  // K263TD_ABOVE and K263TD_LEFT
  uint8_t aic_mode;
} k263td_work;

// At a picture start code; 0, or a negative value for a header that is malformed or refused.
KPIX_API int k263td_vld_head_pic(kcmn_bsr* bsr, k263td_pic_header* header);
KPIX_API int k263td_vld_head_pic_sorrenson(kcmn_bsr* bsr, k263td_pic_header* header);
// 1, 0 when no GOB header comes next, or -1 after reading over one with an invalid number.
KPIX_API int k263td_vld_head_gob(kcmn_bsr* bsr, k263td_gob_header* gob);
// The slice's GFID, or -1.
KPIX_API int k263td_vld_head_slice(kcmn_bsr* bsr, const k263td_pic_header* header, int first,
                                   k263td_slice_header* slice);

// The reader that k263td_vld_mb takes its bits from, for the caller to set up; NULL for a foreign pointer.
KPIX_API kcmn_bsr* k263td_bsr(void* instance);

// Where the steps draw, or NULL before the first picture.
KPIX_API const kpixc_frmbuf* k263td_get_frame(void* instance);

// These two work on the picture that k263td_bs last began, at the position that `work` gives.
// Reads and dequantises an intra macroblock; 0 or -1.
KPIX_API int k263td_vld_mb(void* instance, k263td_work* work);
// Saturates the raster into the frame.
KPIX_API void k263td_recon(void* instance, const k263td_work* work);

// Annex I. A predictor is 8 values; `left` and each macroblock's entry in `row` are four predictors.
KPIX_API void k263td_aic_clear(int16_t* row, int16_t* left, int mb_width);
KPIX_API void k263td_aic_default(int16_t* row_entry, int16_t* left);  // either may be NULL
// Predict a block, or the six of a macroblock, and update the predictors. `avail` is as aic_avail.
KPIX_API void k263td_aic_pred(int16_t* block, int16_t* above, int16_t* left, int mode, int avail);
KPIX_API void k263td_aic(k263td_work* work, int16_t* row_entry, int16_t* left, int mode, int avail);

// The inverse DCT in place: of all six blocks whatever `intra` and `cbp` say, and of one.
KPIX_API void k263t_idct_mb(int16_t* raster, int intra, int cbp, const uint8_t* dc_only);
KPIX_API void k263t_idct_blk_in_mb(int16_t* block);
KPIX_API void k263t_idct_mset_blk_in_mb(int16_t* block, int value);  // fills the block

// Saturate values of a raster to 0..255.
KPIX_API void k263t_recon_mb_cpy16x16_coef(const int16_t* raster, int stride, uint8_t* dst);
KPIX_API void k263t_recon_mb_cpy8x8_coef(const int16_t* block, int stride, uint8_t* dst);

// Annex J across the top or left edge of the macroblock at `plane` and, for luma, the edge 8 samples further.
// `strengths` holds a byte for each, the first in its low byte: 1 to 12, or 0 to leave the edge alone.
KPIX_API void k263t_filt_hor(uint8_t* plane, int strengths, int stride, int luma);
KPIX_API void k263t_filt_ver(uint8_t* plane, int strengths, int stride, int luma);

KPIX_END_DECLS

#endif
