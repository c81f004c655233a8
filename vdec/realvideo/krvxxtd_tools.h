// The steps of the RealVideo decoder. Each refuses a foreign instance with KPIXCD_ERR_ARG, or ignores it.
#ifndef KRVXXTD_TOOLS_H_
#define KRVXXTD_TOOLS_H_

#include "kpix/kcmn_bits.h"
#include "kpix/krvxxtd.h"

KPIX_BEGIN_DECLS

// The success of a picture decode that allocated the frame memory.
#define KRVXXTD_FRAME_ALLOCATED 101

typedef enum krvxxtd_version {
  KRVXXTD_NO_VERSION = 0,
  KRVXXTD_RV10 = 1,
  KRVXXTD_RV20 = 2,
  KRVXXTD_RV30_RV40 = 3
} krvxxtd_version;

typedef enum krvxxtd_pic_type {
  KRVXXTD_PIC_I = 0,
  KRVXXTD_PIC_RV10_P = 1,
  KRVXXTD_PIC_P = 2,
  KRVXXTD_PIC_B = 3,
  KRVXXTD_PIC_RV20_I = 4  // RealVideo 2's second code for an intra picture
} krvxxtd_pic_type;

typedef struct krvxxtd_size {
  int32_t width;
  int32_t height;
} krvxxtd_size;

// What the type-specific data says.
typedef struct krvxxtd_stream_info {
  int32_t version;  // a krvxxtd_version
  int32_t is_rv40;
  int32_t rv20_sub;  // 10, 20 or 30
  uint32_t spo_flags;
  uint32_t version_word;
  int32_t size_count;        // 0 in versions without a size list
  krvxxtd_size size_tbl[8];  // the coded size, then those that a picture may be resampled to
} krvxxtd_stream_info;

// The coding options of RealVideo 1 and 2.
typedef struct krvxxtd_opts {
  uint8_t advanced_intra;  // H.263 Annex I
  uint8_t deblock;         // Annex J
  uint8_t modified_quant;  // Annex T
  uint8_t slice_pos;       // RealVideo 1 slices say where they lie
  uint8_t rpr_bits;        // the width of the index into the size list
} krvxxtd_opts;

// The picture, and its current slice.
typedef struct krvxxtd_pic_info {
  int32_t width;
  int32_t height;
  int32_t mb_w;
  int32_t mb_h;
  int32_t mba_bits;
  int32_t ptype;  // a krvxxtd_pic_type
  int32_t ptype_raw;
  int32_t ts;
  int32_t rpr_index;
  int32_t tail;
  int32_t slice_mb;
  int32_t qp;
  int32_t vlc_code;
  int32_t no_deblock;
  uint8_t dc_init[3];
} krvxxtd_pic_info;

// One macroblock. Where an operation takes a `state`, NULL means the instance's own.
typedef struct krvxxtd_mb_state {
  int16_t coef[384];  // RealVideo 1 and 2: a raster of 16 by 24; 3 and 4: 24 blocks of 4 by 4
  int16_t dc16[16];
  uint8_t pred[384];  // 16 a row; only the reconstruction of inter macroblocks reads it
  uint8_t ipred_modes[16];
  uint32_t cbp;
  uint8_t mb_x;
  uint8_t mb_y;
  uint8_t mb_type;
  uint8_t qp;
} krvxxtd_mb_state;

// The deblocking record of RealVideo 3. The decoder filters without maps, so they stay NULL.
typedef struct krvxxtd_db {
  int32_t map_capacity;
  const uint8_t* strength_tbl;  // by quantiser
  uint8_t *map_buf, *map_yv, *map_uv, *map_vv, *map_yh, *map_uh, *map_vh;
  uint8_t no_luma;
  uint8_t no_chroma;
} krvxxtd_db;

// One unit of frame data. `out` must be given and is not written. The extra words of `info` are the picture
// counter, 0 and the picture type. 0, KRVXXTD_FRAME_ALLOCATED or a negative code.
KPIX_API int krvxxtd_bs(void* instance, const uint8_t* data, int len, kimgp_image* out, kpixcd_bs_info* info);
// The same for the slices of one frame, as one segment: RealVideo 3 and 4, and RealVideo 1 and 2. The
// macroblock operations below go on reading `data`, which must last as long as they are used.
KPIX_API int krvxxtd_dec(void* instance, const uint8_t* data, int len, kimgp_image* out,
                         kpixcd_bs_info* info);
KPIX_API int krvd_dec(void* instance, const uint8_t* data, int len, kimgp_image* out, kpixcd_bs_info* info);
// Reports the picture in `info`, unless it is a B picture, and counts it.
KPIX_API int krvxxtd_end_frm(void* instance, kimgp_image* out, kpixcd_bs_info* info);

// Choose, and forget, the picture decode of the stream's version; without one a frame is refused.
KPIX_API int krvxxtd_platform_init(void* instance, int* err);
KPIX_API void krvxxtd_platform_deinit(void* instance);
// Give the instance a new macroblock state (0, or -1 with KPIXCD_ERR_NOMEM), and free it.
KPIX_API int krvxxtd_ready(void* instance, int* err);
KPIX_API int krvxxtd_flush(void* instance);
// Hands the instance the DC codes of RealVideo 1.
KPIX_API void krvxxtd_init_huff_tbl(void* instance);
KPIX_API void krvxxtd_db_init(krvxxtd_db* db);

// Picture headers; 0 or -1. Those of RealVideo 1 and 2 consume nothing: their slice headers hold the rest.
KPIX_API int krvxxtd_vld_ph_rv10(kcmn_bsr* bsr, krvxxtd_pic_info* pic, krvxxtd_opts* opts,
                                 const krvxxtd_stream_info* stream);
KPIX_API int krvxxtd_vld_ph_rv20(kcmn_bsr* bsr, krvxxtd_pic_info* pic, krvxxtd_opts* opts,
                                 const krvxxtd_stream_info* stream);
KPIX_API int krvxxtd_vld_ph_rv30(void* instance, kcmn_bsr* bsr, krvxxtd_pic_info* pic);
KPIX_API int krvxxtd_vld_ph_rv40(void* instance, kcmn_bsr* bsr, krvxxtd_pic_info* pic);

// Where the steps draw, or NULL before the first picture.
KPIX_API const kpixc_frmbuf* krvxxtd_get_frame(void* instance);

// Goes back to the first macroblock of the picture that krvxxtd_dec or krvd_dec was given.
KPIX_API int krv_prepare_new_frm(void* instance, krvxxtd_mb_state* state);
// Forgets the slice borders: only the picture's edges hide a neighbour.
KPIX_API void krvxxtd_reset_all_edge_types(void* instance);
// The macroblocks that are left: of the picture, and in RealVideo 1 and 2 of the segment. 0 or negative.
KPIX_API int krvxxtd_dec_frm(void* instance, krvxxtd_mb_state* state);
KPIX_API int krvd_dec_frm(void* instance, krvxxtd_mb_state* state);
// Read the next macroblock's position, modes and levels. 0 or negative.
KPIX_API int krvxxtd_vld_mb_rv30(void* instance, krvxxtd_mb_state* state);
KPIX_API int krvxxtd_vld_mb_rv40(void* instance, krvxxtd_mb_state* state);

// Write the macroblock of `state`, whose `coef` holds residuals, into the frame. 0, or -1 for one outside it
// or a mode that cannot be used there.
KPIX_API int krvxxtd_pred_intra(void* instance, krvxxtd_mb_state* state);  // predicted from its neighbours
KPIX_API int krvxxtd_mb_recon(void* instance, krvxxtd_mb_state* state);    // added to `pred`
KPIX_API int krvxxtd_mb_recon_b(void* instance, krvxxtd_mb_state* state);  // added to the frame
KPIX_API int krvd_recon(void* instance, krvxxtd_mb_state* state);          // RealVideo 1 and 2

// The deblocking filters of RealVideo 3, 4 and 2, over the whole frame.
KPIX_API int krvxxtd_deblock_rv8(void* instance);
KPIX_API int krvxxtd_deblock_rv9(void* instance);
KPIX_API int krvd_deblock(void* instance);

// The motion of an inter picture, which only a caller can supply. Index 0 is the picture's own, and 1 that of
// the picture that a B picture refers to.
typedef struct krvxxtd_motion {
  int32_t ptype;  // a krvxxtd_pic_type
  int32_t no_deblock;
  int32_t mb_w;
  int32_t mb_h;
  const uint8_t* mb_types[2];
  const int16_t* vectors[2];  // x and y of each 4x4 block, in rows of 4 * mb_w blocks
  uint32_t* mb_aux;           // a word for each macroblock, with a bit for each block in raster order
} krvxxtd_motion;

// The record must last while it is used; NULL takes it back.
KPIX_API void krvxxtd_set_motion(void* instance, const krvxxtd_motion* motion);
// Sets the bits in `mb_aux` of the blocks that move a whole sample or more against the block to their left or
// above. Does nothing for an intra picture or one that is not deblocked.
KPIX_API void krvxxtd_set_dbcoef_rv9(void* instance, int mb_index);

// Smears the row above over the missing macroblocks and the 99 before them; the top row becomes grey.
KPIX_API void krvxxtd_ec_frm(void* instance);
// Does that once for a picture whose decode failed.
KPIX_API int krvxxtd_end_prv_frm(void* instance);

KPIX_END_DECLS

#endif
