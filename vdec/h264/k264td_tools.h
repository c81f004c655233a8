// The steps of the H.264 decoder, one by one. Members and syntax structures have the names of ITU-T H.264.
// Unless it says otherwise, an operation gives 0, or -1 for data that it refuses.
#ifndef K264TD_TOOLS_H_
#define K264TD_TOOLS_H_

#include "kpix/kcmn_bits.h"
#include "kpix/kimgp.h"

KPIX_BEGIN_DECLS

typedef struct k264td_handle k264td_handle;    // what k264td_create gives
typedef struct k264td_mb_ctx k264td_mb_ctx;    // an instance's macroblock in progress
typedef struct k264td_mb_info k264td_mb_info;  // what an instance keeps of each macroblock
typedef struct k264td_cabac k264td_cabac;

// Lists 0 to 5 are 4x4 and lists 6 and 7 are 8x8. They are in raster order, and 0 where absent.
typedef struct k264td_scaling_lists {
  uint8_t matrix_present_flag;
  uint8_t list_present_flag[8];
  uint8_t list_4x4[6][16];
  uint8_t list_8x8[2][64];
  uint8_t use_default_flag[8];
} k264td_scaling_lists;

typedef struct k264td_sps {
  struct k264td_sps* prev;
  struct k264td_sps* next;
  uint8_t profile_idc;
  uint8_t constraint_set0_flag, constraint_set1_flag, constraint_set2_flag, constraint_set3_flag;
  uint8_t level_idc, seq_parameter_set_id;
  uint8_t chroma_format_idc, separate_colour_plane_flag, bit_depth_luma_minus8, bit_depth_chroma_minus8;
  uint8_t qpprime_y_zero_transform_bypass_flag;
  k264td_scaling_lists scaling;
  uint8_t log2_max_frame_num_minus4, pic_order_cnt_type, log2_max_pic_order_cnt_lsb_minus4;
  uint8_t delta_pic_order_always_zero_flag, num_ref_frames_in_pic_order_cnt_cycle;
  uint8_t max_num_ref_frames, gaps_in_frame_num_value_allowed_flag;
  uint8_t frame_mbs_only_flag, mb_adaptive_frame_field_flag, direct_8x8_inference_flag, frame_cropping_flag;
  uint16_t pic_width_in_mbs_minus1, pic_height_in_map_units_minus1;
  uint16_t frame_crop_left_offset, frame_crop_right_offset, frame_crop_top_offset, frame_crop_bottom_offset;
  int32_t offset_for_non_ref_pic, offset_for_top_to_bottom_field;
  int32_t offset_for_ref_frame[16];  // further values are dropped
  uint8_t vui_parameters_present_flag, aspect_ratio_info_present_flag, aspect_ratio_idc;
  uint8_t overscan_info_present_flag, video_signal_type_present_flag, chroma_loc_info_present_flag;
  uint8_t timing_info_present_flag, fixed_frame_rate_flag;
  uint8_t nal_hrd_parameters_present_flag, vcl_hrd_parameters_present_flag, pic_struct_present_flag;
  uint8_t bitstream_restriction_flag, motion_vectors_over_pic_boundaries_flag;
  uint8_t max_bytes_per_pic_denom, max_bits_per_mb_denom;
  uint8_t log2_max_mv_length_horizontal, log2_max_mv_length_vertical;
  uint8_t max_num_reorder_frames, max_dec_frame_buffering;
  uint32_t num_units_in_tick, time_scale;
} k264td_sps;

typedef struct k264td_pps {
  struct k264td_pps* prev;
  struct k264td_pps* next;
  uint8_t pic_parameter_set_id, seq_parameter_set_id;
  uint8_t entropy_coding_mode_flag, bottom_field_pic_order_in_frame_present_flag;
  uint8_t slice_group_map_type, slice_group_change_direction_flag;
  uint8_t weighted_pred_flag, weighted_bipred_idc;
  int8_t pic_init_qp_minus26, pic_init_qs_minus26, chroma_qp_index_offset;
  uint8_t deblocking_filter_control_present_flag, constrained_intra_pred_flag, redundant_pic_cnt_present_flag;
  uint8_t transform_8x8_mode_flag;
  k264td_scaling_lists scaling;
  int8_t second_chroma_qp_index_offset;
  uint8_t num_slice_groups_minus1;
  uint8_t num_ref_idx_l0_default_active_minus1, num_ref_idx_l1_default_active_minus1;
  uint16_t slice_group_change_rate_minus1, pic_size_in_map_units_minus1;
  uint16_t run_length_minus1[8], top_left[7], bottom_right[7];
  uint16_t* slice_group_id;  // on the C heap, owned by the record
} k264td_pps;

typedef struct k264td_nal_hdr {
  uint8_t nal_unit_type, nal_ref_idc, forbidden_zero_bit;
} k264td_nal_hdr;

typedef struct k264td_ref_list_modification {
  uint8_t ref_pic_list_modification_flag;
  struct {
    uint16_t modification_of_pic_nums_idc, abs_diff_pic_num_minus1, long_term_pic_num;
  } entries[16];
} k264td_ref_list_modification;

typedef struct k264td_mmco {
  uint16_t memory_management_control_operation, difference_of_pic_nums_minus1, long_term_pic_num;
  uint16_t long_term_frame_idx, max_long_term_frame_idx_plus1;
} k264td_mmco;

// Members that a slice does not carry keep their values.
typedef struct k264td_slice_hdr {
  uint32_t first_mb_in_slice;
  uint16_t frame_num, idr_pic_id, pic_order_cnt_lsb;
  uint8_t slice_type;  // 0 P, 1 B, 2 I
  uint8_t pic_parameter_set_id, redundant_pic_cnt;
  uint8_t num_ref_idx_active_override_flag, num_ref_idx_l0_active_minus1, num_ref_idx_l1_active_minus1;
  k264td_ref_list_modification modification[2];
  uint8_t no_output_of_prior_pics_flag, long_term_reference_flag, adaptive_ref_pic_marking_mode_flag;
  uint8_t mmco_count;
  k264td_mmco mmco[16];
  int8_t slice_qp_delta;
  uint8_t disable_deblocking_filter_idc;
  int8_t filter_offset_a, filter_offset_b;
  uint16_t slice_group_change_cycle;
  int32_t delta_pic_order_cnt_bottom, delta_pic_order_cnt[2];
  uint8_t direct_spatial_mv_pred_flag, cabac_init_idc;
} k264td_slice_hdr;

// The byte stream. k264td_bs_flush is the reader's refill: it drops emulation prevention bytes, and ends the
// data before the next start code and the zero bytes that lead to it. Clear refill_state for each unit.
KPIX_API int k264td_bs_flush(kcmn_bsr* r, int nbytes);
KPIX_API int k264td_bs_remove_trailing_zero_byte(kcmn_bsr* r);
KPIX_API int k264td_bs_annexb_to_ebsp(kcmn_bsr* r);  // moves behind the first start code
KPIX_API uint32_t k264td_bs_read_ue(kcmn_bsr* r);
KPIX_API int32_t k264td_bs_read_se(kcmn_bsr* r);
KPIX_API uint32_t k264td_bs_read_te(kcmn_bsr* r, int range);
KPIX_API int k264td_bs_is_more_rbsp_data(kcmn_bsr* r);  // 0 or 1
KPIX_API int k264td_bs_read_rbsp_trailing_bits(kcmn_bsr* r);

// Headers. A slice header is read in three steps; the last one reads from the instance's own reader.
KPIX_API int k264td_vld_head_nal(kcmn_bsr* r, k264td_nal_hdr* nal);
KPIX_API int k264td_vld_head_slice_beg(kcmn_bsr* r, k264td_slice_hdr* slice);
KPIX_API int k264td_vld_head_slice_mid(k264td_handle* instance, kcmn_bsr* r, const k264td_sps* sps,
                                       const k264td_pps* pps, const k264td_nal_hdr* nal,
                                       k264td_slice_hdr* slice);
KPIX_API int k264td_vld_head_slice_end(k264td_handle* instance, const k264td_sps* sps, const k264td_pps* pps,
                                       k264td_slice_hdr* slice);

// Units that are read over; the instance notes a frame packing arrangement. All give 0.
KPIX_API int k264td_vld_sei_data(kcmn_bsr* r, k264td_handle* instance);
KPIX_API int k264td_vld_aud_data(kcmn_bsr* r);
KPIX_API int k264td_vld_filler_data(kcmn_bsr* r);
KPIX_API int k264td_vld_prefix_nalu_rbsp(kcmn_bsr* r, k264td_handle* instance);

// Lists of parameter sets. Alloc links a cleared record in at the head, or gives NULL; peek gives the id of
// the set that the reader stands before, or -1; dec expects a cleared record.
KPIX_API k264td_sps* k264td_sps_alloc(k264td_sps** head);
KPIX_API k264td_sps* k264td_sps_get(k264td_sps* head, int id);
KPIX_API void k264td_sps_free(k264td_sps** head, k264td_sps* sps);
KPIX_API int k264td_sps_free_all(k264td_sps** head);
KPIX_API int k264td_sps_peek_paramset_id(kcmn_bsr* r);
KPIX_API int k264td_sps_dec(kcmn_bsr* r, k264td_sps* sps);

KPIX_API k264td_pps* k264td_pps_alloc(k264td_pps** head);
KPIX_API k264td_pps* k264td_pps_get(k264td_pps* head, int id);
KPIX_API void k264td_pps_free(k264td_pps** head, k264td_pps* pps);
KPIX_API int k264td_pps_free_all(k264td_pps** head);
KPIX_API int k264td_pps_peek_paramset_id(kcmn_bsr* r);
KPIX_API int k264td_pps_dec(kcmn_bsr* r, k264td_pps* pps);

// One CAVLC residual block. `table` is 0 to 3 for nC of 0-1, 2-3, 4-7 and above, and negative for chroma DC.
// Gives TotalCoeff or -1, and that many levels with the zeros below each, the highest frequency first.
KPIX_API int k264td_vld_cavlc(kcmn_bsr* r, int max_coeff, int table, int16_t* levels, uint8_t* runs);

// The CABAC state: cleared, on the C heap, or NULL. k264td_cabac_set starts it at the reader's next byte
// boundary, on data without emulation prevention bytes. Only I slices are decoded, so the contexts are
// always theirs.
KPIX_API k264td_cabac* k264td_cabac_alloc(void);
KPIX_API void k264td_cabac_set(kcmn_bsr* r, k264td_cabac* cabac);
KPIX_API void k264td_cabac_state_init(k264td_cabac* cabac, int slice_type, int qp, int cabac_init_idc);

// The instance's own records, which the steps below work on. They last until its next slice.
typedef struct k264td_slice_parts {
  kcmn_bsr* reader;  // behind the slice header
  const k264td_sps* sps;
  const k264td_pps* pps;
  const k264td_slice_hdr* header;
  k264td_mb_ctx* mb;  // at the slice's first macroblock
  const k264td_mb_info* mb_info;
  kimgp_image picture;  // whole macroblocks, not deblocked
} k264td_slice_parts;

// Reads a byte stream up to the first macroblock of its first slice, and gives the offset behind that slice,
// or -1. The data must last while the steps are used. For each macroblock they are: parse it,
// k264td_pred_intra, k264td_fmo_next_mb. Without a macroblock to work on they give -1, or do nothing.
KPIX_API int k264td_begin_slice(k264td_handle* instance, const uint8_t* data, int len,
                                k264td_slice_parts* parts);

// What the steps have found out about a macroblock.
typedef struct k264td_mb_summary {
  int32_t address, x, y;
  int32_t mb_class;  // 0 to 3: 4x4, 8x8 and 16x16 prediction, I_PCM
  int32_t qp;
  int32_t available;            // k264t_avail bits
  uint8_t block_available[16];  // the same for its 16 or 4 blocks, in raster order
} k264td_mb_summary;
KPIX_API k264td_mb_summary k264td_describe_mb(const k264td_mb_ctx* mb);

// Parse one macroblock: 1 when more follow, 0 at the end of the slice, or -1. I slices have no skip runs.
KPIX_API int k264td_vld_mb(k264td_handle* instance, k264td_mb_ctx* mb, int* skip_run);
KPIX_API int k264td_cabac_mb(k264td_handle* instance, k264td_mb_ctx* mb, int* skip_run);
// The two halves of k264td_vld_mb. The first gives 1 when the second is due, 0 when it is not, or -1.
KPIX_API int k264td_vld_mb_head(k264td_handle* instance, k264td_mb_ctx* mb);
KPIX_API int k264td_vld_mb_coef(k264td_handle* instance, k264td_mb_ctx* mb);

// Note which neighbours the macroblock, its 4x4 blocks and its 8x8 blocks have.
KPIX_API void k264td_vld_get_avail_mb(k264td_mb_ctx* mb, const k264td_mb_info* mb_info, int mb_w,
                                      int constrained_intra_pred_flag);
KPIX_API void k264td_vld_get_avail_blk_i4x4(k264td_mb_ctx* mb);
KPIX_API void k264td_vld_get_avail_blk_i8x8(k264td_mb_ctx* mb);

// Writes the parsed macroblock into the frame.
KPIX_API int k264td_pred_intra(k264td_handle* instance, k264td_mb_ctx* mb);

// Check and build the picture's slice group map; record the macroblock and move to the next of its group.
KPIX_API int k264td_fmo_init(k264td_handle* instance, const k264td_pps* pps);
KPIX_API void k264td_fmo_next_mb(k264td_handle* instance, k264td_mb_ctx* mb);

KPIX_END_DECLS

#endif
