// The steps of the VP8 decoder, one by one. Section numbers are those of RFC 6386.
#ifndef KVP8TD_TOOLS_H_
#define KVP8TD_TOOLS_H_

#include <stddef.h>

#include "kpix/kcmn_bits.h"
#include "kpix/kpixc.h"

KPIX_BEGIN_DECLS

typedef struct kvp8td_handle kvp8td_handle;    // what kvp8td_create gives
typedef struct kvp8td_mb_work kvp8td_mb_work;  // an instance's macroblock in progress

// The boolean decoder (7). Bits beyond the data are 0.
typedef struct kvp8td_bool_dec {
  size_t window;  // the value's next `count` bits, from the top
  uint32_t count;
  uint32_t range;  // it and the window are normalised when the next bool is read
  const uint8_t* next;
  const uint8_t* end;
} kvp8td_bool_dec;

// `refill` is not used: the reader loads its own bytes, whenever it needs them.
KPIX_API void kvp8td_bs_init(kvp8td_bool_dec* reader, const uint8_t* data, int len,
                             kcmn_bsr_refill_fn refill);
KPIX_API void kvp8td_bool_decoder_fill(kvp8td_bool_dec* reader);
KPIX_API int kvp8td_decode_bool(kvp8td_bool_dec* reader, int prob);
KPIX_API uint32_t kvp8td_decode_value(kvp8td_bool_dec* reader, int n);
KPIX_API int kvp8td_treed_read(kvp8td_bool_dec* reader, const int8_t* tree, const uint8_t* probs);
// Sets *changed to 1 when the delta is not `previous`.
KPIX_API int kvp8td_get_delta_q(kvp8td_bool_dec* reader, int previous, int* changed);

// The code of each leaf of the trees that intra macroblocks are read with. The tables are constant, so the
// two functions that make sure of them have nothing to do.
typedef struct kvp8td_token_codes {
  struct {
    int32_t value, length;
  } at[12];
} kvp8td_token_codes;

KPIX_API extern const kvp8td_token_codes kvp8td_coef_encodings, kvp8td_bmode_encodings,
    kvp8td_ymode_encodings, kvp8td_kf_ymode_encodings, kvp8td_uv_mode_encodings;
KPIX_API void kvp8td_coef_tree_initialize(void);
KPIX_API void kvp8td_entropy_mode_init(void);

typedef struct kvp8td_entropy_ctx {
  uint8_t coef_prob[4][8][3][11];
  uint8_t bmode_prob[9], ymode_prob[4], uv_mode_prob[3], sub_mv_ref_prob[3];  // of inter frames
} kvp8td_entropy_ctx;

// The fields of a key frame's header (9) that bear on its picture.
typedef struct kvp8td_frame_hdr {
  int32_t width, height;
  uint8_t show_frame;
  uint8_t seg_enabled, seg_update_map, seg_abs, seg_tree_prob[3];
  int8_t seg_q[4], seg_lf[4];
  uint8_t filter_type, filter_level, sharpness, lf_delta_enabled;
  int8_t ref_lf_delta[4], mode_lf_delta[4];
  uint8_t part_log2, base_q;
  int8_t y1dc_delta, y2dc_delta, y2ac_delta, uvdc_delta, uvac_delta;
  uint8_t mb_no_coeff_skip, prob_skip_false;
  uint8_t kf_ymode_prob[4], kf_uv_mode_prob[3], kf_bmode_prob[10][10][9];
  kvp8td_entropy_ctx fc;
} kvp8td_frame_hdr;

// The default probabilities: of the tokens; of the luma and chroma modes; of the subblock modes.
KPIX_API void kvp8td_default_coef_probs(kvp8td_frame_hdr* hdr);
KPIX_API void kvp8td_init_mbmode_probs(kvp8td_frame_hdr* hdr);
KPIX_API void kvp8td_kf_default_bmode_probs(uint8_t probs[10][10][9]);
KPIX_API void kvp8td_default_bmode_probs(uint8_t probs[9]);

typedef struct kvp8td_mode_info {
  uint8_t y_mode, uv_mode;  // kvp8t_mode
  uint8_t skip, segment_id;
  uint8_t b_modes[16];  // kvp8t_b_mode
} kvp8td_mode_info;

// Writes 127 above each plane, from its corner to 4 samples beyond its width, and 129 to the left of it. The
// planes must have those margins, which the ones of kpixc_frmbuf_alloc lack.
KPIX_API void kvp8td_setup_intra_recon(const kpixc_frmbuf* frame);

// The operations below go through the frame of the instance's last kvp8td_bs once more. That call must have
// succeeded, and its data must still exist. It leaves the instance at the first macroblock. An instance has
// one work block, so `mbw` is not read and may be NULL.

// Reads the number of token partitions where the first partition's reader stands, and starts their readers;
// `partitions` is the byte behind the first partition. `tmp` gets a copy of the first of them.
KPIX_API void kvp8td_setup_token_decoder(kvp8td_handle* inst, const uint8_t* partitions,
                                         kvp8td_bool_dec* tmp);

// The steps of a macroblock. Its modes, as a key frame or an inter frame codes them, also go to `mi`.
KPIX_API void kvp8td_kfread_modes(kvp8td_handle* inst, kvp8td_mode_info* mi);
KPIX_API void kvp8td_read_mb_modes_intra(kvp8td_handle* inst, kvp8td_mode_info* mi);
// Gives the sum of the blocks' end positions, less 16 when there is a Y2 block: 0 without coefficients.
KPIX_API int kvp8td_dec_coeff(kvp8td_handle* inst);
KPIX_API void kvp8td_itdq(kvp8td_handle* inst, kvp8td_mb_work* mbw);
// Works out where the macroblock lies in the frame.
KPIX_API void kvp8td_setup_mb(kvp8td_handle* inst);
// Write the macroblock, with or without its residual, and move on; the first macroblock follows the last.
KPIX_API void kvp8td_pred_intra(kvp8td_handle* inst, kvp8td_mb_work* mbw);
KPIX_API void kvp8td_dec_ipred_non_coef(kvp8td_handle* inst);

// All macroblocks, unfiltered; 0.
KPIX_API int kvp8td_dec_frm(kvp8td_handle* inst, kvp8td_mb_work* mbw);
// Works out the limits of each level, and filters the frame as if its header gave `level`.
KPIX_API void kvp8td_init_loop_filt(kvp8td_handle* inst);
KPIX_API void kvp8td_loop_filt_frame(kvp8td_handle* inst, int level);

KPIX_END_DECLS

#endif
