// Sequence and picture parameter sets (ITU-T H.264, 7.3.2.1, 7.3.2.2 and annex E), and their lists.
#include "common/arithmetic.hpp"
#include "vdec/h264/decoder.hpp"

namespace kpix::h264 {
namespace {

constexpr uint32_t kMaxSpsId = 31;
constexpr uint32_t kMaxPpsId = 255;
constexpr int kProfileAndLevelBits = 24;
constexpr int kLists4x4 = 6;

enum Profile { kBaseline = 66, kMain = 77, kHigh = 100, kHigh10 = 110, kHigh422 = 122, kHigh444 = 144 };

// The limit holds for the value as the record keeps it.
bool read_at_most(BsrBits& bits, uint8_t& field, int limit) {
  field = bits.ue();
  return field <= limit;
}

bool read_within(BsrBits& bits, int8_t& field, int lowest, int highest) {
  // The field is written even if the value is then refused, so a record that fails must be
  // dropped.
  field = static_cast<int8_t>(bits.se());
  return field >= lowest && field <= highest;
}

// 7.3.2.1.1.1. Answers whether the default list is meant.
template <size_t N>
bool read_scaling_list(BsrBits& bits, const uint8_t (&scan)[N], uint8_t (&list)[N]) {
  uint8_t last = 8, next = 8;
  bool use_default = false;
  for (size_t i = 0; i < N; ++i) {
    // uint8_t wraps modulo 256, as the standard asks. Once next is 0 no more deltas are read and
    // the last value fills the rest: deltas 2, 0 and -10 give a list of tens.
    if (next != 0) next = last + static_cast<uint8_t>(bits.se());
    // A 0 at the very first entry, from a delta of -8, means the default list. The list itself is
    // then filled with 8, so use_default_flag has to be looked at.
    if (i == 0) use_default = next == 0;
    list[scan[i]] = last = next != 0 ? next : last;
  }
  return use_default;
}

void read_scaling_lists(BsrBits& bits, bool with_8x8, k264td_scaling_lists& lists) {
  lists.matrix_present_flag = bits.flag();
  // Without the 8x8 transform the stream has six list flags, otherwise eight. Absent lists stay 0
  // in a cleared record.
  for (int i = 0; lists.matrix_present_flag && i < kLists4x4 + 2 * with_8x8; ++i) {
    lists.list_present_flag[i] = bits.flag();
    if (!lists.list_present_flag[i]) continue;
    lists.use_default_flag[i] = i < kLists4x4
                                    ? read_scaling_list(bits, kZigZag4x4, lists.list_4x4[i])
                                    : read_scaling_list(bits, kZigZag8x8, lists.list_8x8[i - kLists4x4]);
  }
}

bool read_profile(BsrBits& bits, k264td_sps& sps) {
  constexpr int kChroma444 = 3, kMaxExtraDepth = 4;
  const int profile = sps.profile_idc = bits.read(8);
  sps.constraint_set0_flag = bits.flag();
  sps.constraint_set1_flag = bits.flag();
  sps.constraint_set2_flag = bits.flag();
  sps.constraint_set3_flag = bits.flag();
  bits.skip(4);
  sps.level_idc = bits.read(8);
  sps.seq_parameter_set_id = bits.ue();
  // 4:2:0 is implied where the profile does not carry the format. Baseline and Main sets go
  // straight on to the frame numbering.
  sps.chroma_format_idc = 1;
  if (profile == kBaseline || profile == kMain) return true;
  if (profile != kHigh && profile != kHigh10 && profile != kHigh422 && profile != kHigh444) return false;

  if (!read_at_most(bits, sps.chroma_format_idc, kChroma444)) return false;
  if (sps.chroma_format_idc == kChroma444) sps.separate_colour_plane_flag = bits.flag();
  if (!read_at_most(bits, sps.bit_depth_luma_minus8, kMaxExtraDepth)) return false;
  if (!read_at_most(bits, sps.bit_depth_chroma_minus8, kMaxExtraDepth)) return false;
  sps.qpprime_y_zero_transform_bypass_flag = bits.flag();
  read_scaling_lists(bits, true, sps.scaling);
  return true;
}

bool read_picture_numbering(BsrBits& bits, k264td_sps& sps) {
  constexpr int kMaxExtraBits = 12;
  // At most 12 + 4 = 16 bits, which is what frame_num can hold in the slice header.
  if (!read_at_most(bits, sps.log2_max_frame_num_minus4, kMaxExtraBits)) return false;
  if (!read_at_most(bits, sps.pic_order_cnt_type, 2)) return false;
  if (sps.pic_order_cnt_type == 0) {
    return read_at_most(bits, sps.log2_max_pic_order_cnt_lsb_minus4, kMaxExtraBits);
  }
  // Type 0 has returned with its lsb length and type 2 carries nothing, so the rest is for type 1.
  if (sps.pic_order_cnt_type == 2) return true;
  sps.delta_pic_order_always_zero_flag = bits.flag();
  sps.offset_for_non_ref_pic = bits.se();
  sps.offset_for_top_to_bottom_field = bits.se();
  const uint32_t cycle = bits.ue();
  if (cycle > UINT8_MAX) return false;
  sps.num_ref_frames_in_pic_order_cnt_cycle = cycle;
  for (uint32_t i = 0; i < cycle && bits.ok(); ++i) {
    const int32_t offset = bits.se();
    // Values past the sixteenth are still read, so that the reader stays in step with the syntax.
    if (i < std::size(sps.offset_for_ref_frame)) sps.offset_for_ref_frame[i] = offset;
  }
  return true;
}

// A value beyond 16 bits keeps the largest, which no picture allows, rather than its low bits.
void read_geometry(BsrBits& bits, k264td_sps& sps) {
  const auto read = [&] { return saturate<uint16_t>(bits.ue()); };
  sps.pic_width_in_mbs_minus1 = read();
  sps.pic_height_in_map_units_minus1 = read();
  sps.frame_mbs_only_flag = bits.flag();
  if (!sps.frame_mbs_only_flag) sps.mb_adaptive_frame_field_flag = bits.flag();
  sps.direct_8x8_inference_flag = bits.flag();
  sps.frame_cropping_flag = bits.flag();
  if (!sps.frame_cropping_flag) return;
  sps.frame_crop_left_offset = read();
  sps.frame_crop_right_offset = read();
  sps.frame_crop_top_offset = read();
  sps.frame_crop_bottom_offset = read();
}

// E.1.2.
void hrd_parameters(BsrBits& bits) {
  const uint32_t last_buffer = bits.ue();
  bits.skip(8);
  // The count is sent minus 1. The 64-bit index can pass even a last_buffer of 0xFFFFFFFF, where a
  // 32-bit one would wrap; bits.ok() stops the loop early when the data ends.
  for (uint64_t i = 0; i <= last_buffer && bits.ok(); ++i) {
    bits.ue();
    bits.ue();
    bits.skip(1);
  }
  bits.skip(20);
}

bool read_bitstream_restriction(BsrBits& bits, k264td_sps& sps) {
  sps.motion_vectors_over_pic_boundaries_flag = bits.flag();
  for (uint8_t* field : {&sps.max_bytes_per_pic_denom, &sps.max_bits_per_mb_denom,
                         &sps.log2_max_mv_length_horizontal, &sps.log2_max_mv_length_vertical}) {
    if (!read_at_most(bits, *field, 16)) return false;
  }
  sps.max_num_reorder_frames = bits.ue();
  sps.max_dec_frame_buffering = bits.ue();
  // The buffer must hold the reordered frames as well as the reference frames: with 4 references a
  // buffering of 3 is refused. max_num_ref_frames has to be read before this, as k264td_sps_dec
  // does.
  return sps.max_dec_frame_buffering >= std::max(sps.max_num_reorder_frames, sps.max_num_ref_frames);
}

// E.1.1.
bool read_vui(BsrBits& bits, k264td_sps& sps) {
  constexpr int kLastListedRatio = 16, kExtendedRatio = 255;
  if ((sps.aspect_ratio_info_present_flag = bits.flag())) {
    sps.aspect_ratio_idc = bits.read(8);
    // An explicit ratio follows, 16 bits each for width and height. Values 17 to 254 are refused.
    if (sps.aspect_ratio_idc == kExtendedRatio) {
      bits.skip(32);
    } else if (sps.aspect_ratio_idc > kLastListedRatio) {
      return false;
    }
  }
  if ((sps.overscan_info_present_flag = bits.flag())) bits.skip(1);
  if ((sps.video_signal_type_present_flag = bits.flag())) {
    bits.skip(4);
    if (const bool has_colour_description = bits.flag(); has_colour_description) bits.skip(24);
  }
  if ((sps.chroma_loc_info_present_flag = bits.flag())) {
    bits.ue();
    bits.ue();
  }
  if ((sps.timing_info_present_flag = bits.flag())) {
    sps.num_units_in_tick = bits.read(32);
    sps.time_scale = bits.read(32);
    sps.fixed_frame_rate_flag = bits.flag();
  }
  if ((sps.nal_hrd_parameters_present_flag = bits.flag())) hrd_parameters(bits);
  if ((sps.vcl_hrd_parameters_present_flag = bits.flag())) hrd_parameters(bits);
  // low_delay_hrd_flag comes once, after either or both of the HRD structures.
  if (sps.nal_hrd_parameters_present_flag || sps.vcl_hrd_parameters_present_flag) bits.skip(1);
  sps.pic_struct_present_flag = bits.flag();
  sps.bitstream_restriction_flag = bits.flag();
  return !sps.bitstream_restriction_flag || read_bitstream_restriction(bits, sps);
}

void release_contents(k264td_sps&) {}
void release_contents(k264td_pps& pps) {
  // The pointer becomes null as the block is handed over, so a second release finds nothing and
  // the record can be filled again.
  Array<uint16_t>::adopt(std::exchange(pps.slice_group_id, nullptr), 0);
}

bool read_explicit_groups(BsrBits& bits, k264td_pps& pps) {
  // A map from an earlier parse into the same record would otherwise be lost.
  release_contents(pps);
  pps.pic_size_in_map_units_minus1 = bits.ue();
  // Three groups need 2 bits, which can also say 3; there is no such group, and the test below
  // refuses it.
  const int width = kcmn_ceil_log2(pps.num_slice_groups_minus1 + 1);
  Array<uint16_t> groups;
  // i is an int, so that it can get past a 16-bit size of 65535.
  for (int i = 0; i <= pps.pic_size_in_map_units_minus1; ++i) {
    const uint32_t group = bits.read(width);
    if (group > pps.num_slice_groups_minus1 || !bits.ok() || !groups.push_back(group)) return false;
  }
  // The record gets the map only when it is complete; after a refusal above, the local array still
  // owns it.
  pps.slice_group_id = groups.release();
  return true;
}

bool read_slice_groups(BsrBits& bits, k264td_pps& pps) {
  // With a single group no type is sent, and the record keeps this one.
  pps.slice_group_map_type = kInterleaved;
  // At most 8 groups, so the loops below stay within their arrays. top_left and bottom_right do
  // with 7 entries, because the last group is the background and has no rectangle.
  if (!read_at_most(bits, pps.num_slice_groups_minus1, std::size(pps.run_length_minus1) - 1)) return false;
  if (pps.num_slice_groups_minus1 == 0) return true;
  if (!read_at_most(bits, pps.slice_group_map_type, kExplicit)) return false;
  switch (pps.slice_group_map_type) {
    case kInterleaved:
      for (int i = 0; i <= pps.num_slice_groups_minus1; ++i) pps.run_length_minus1[i] = bits.ue();
      return true;
    case kDispersed: return true;
    case kForeground:
      for (int i = 0; i < pps.num_slice_groups_minus1; ++i) {
        pps.top_left[i] = bits.ue();
        pps.bottom_right[i] = bits.ue();
        if (pps.bottom_right[i] < pps.top_left[i]) return false;
      }
      return true;
    case kExplicit: return read_explicit_groups(bits, pps);
    // Types 3 to 5, whose groups change with the slice header's slice_group_change_cycle.
    default:
      pps.slice_group_change_direction_flag = bits.flag();
      pps.slice_group_change_rate_minus1 = bits.ue();
      return true;
  }
}

// reader is a copy, so the caller's stays where it is. The id is compared at full width: a picture
// parameter set id of 256 is refused here, before a parser narrows it to 8 bits.
int peek_id(kcmn_bsr reader, int bits_before, uint32_t limit) {
  BsrBits bits(&reader);
  bits.skip(bits_before);
  const uint32_t id = bits.ue();
  return id <= limit ? static_cast<int>(id) : kRefused;
}

int id_of(const k264td_sps& sps) { return sps.seq_parameter_set_id; }
int id_of(const k264td_pps& pps) { return pps.pic_parameter_set_id; }

template <class Set>
Set* add_set(Set*& head) {
  Array<Set> block;
  if (!block.resize(1)) return nullptr;
  Set* set = block.release();
  set->next = head;
  if (head) head->prev = set;
  return head = set;
}

// New records go in at the head, so of two with the same id the later one is found.
template <class Set>
Set* find_set(Set* set, int id) {
  while (set && id_of(*set) != id) set = set->next;
  return set;
}

template <class Set>
void remove_set(Set*& head, Set* set) {
  // store_set passes null here when the id was new.
  if (!set) return;
  (set->prev ? set->prev->next : head) = set->next;
  if (set->next) set->next->prev = set->prev;
  release_contents(*set);
  Array<Set>::adopt(set, 1);
}

template <class Set>
bool store_set(kcmn_bsr& reader, Set*& list, int id, int (*parse)(kcmn_bsr*, Set*)) {
  if (id < 0) return false;
  // This must come before add_set: the fresh record is cleared and so has id 0, and a search for
  // set 0 would find it instead.
  Set* const old = find_set(list, id);
  Set* const fresh = add_set(list);
  if (!fresh) return false;
  const bool parsed = parse(&reader, fresh) == 0;
  // Exactly one of the two goes if there was an old one: that one on success, the fresh one on
  // failure. After a success, pointers to the old record are dead.
  remove_set(list, parsed ? old : fresh);
  // A damaged repetition still counts as stored if an earlier set with this id remains in the
  // list.
  return parsed || old;
}

}  // namespace

bool store_parameter_set(kcmn_bsr& reader, k264td_sps*& list) {
  return store_set(reader, list, k264td_sps_peek_paramset_id(&reader), k264td_sps_dec);
}

bool store_parameter_set(kcmn_bsr& reader, k264td_pps*& list) {
  return store_set(reader, list, k264td_pps_peek_paramset_id(&reader), k264td_pps_dec);
}

}  // namespace kpix::h264

using namespace kpix;
using namespace kpix::h264;

int k264td_sps_dec(kcmn_bsr* r, k264td_sps* sps) {
  constexpr int kMaxReferences = 16;
  BsrBits bits(r);
  if (!read_profile(bits, *sps) || !read_picture_numbering(bits, *sps)) return kRefused;
  if (!read_at_most(bits, sps->max_num_ref_frames, kMaxReferences)) return kRefused;
  sps->gaps_in_frame_num_value_allowed_flag = bits.flag();
  read_geometry(bits, *sps);
  sps->vui_parameters_present_flag = bits.flag();
  // The single reads are not checked for the end of the data, so this one test of bits.ok() has to
  // refuse a truncated set.
  return result_of((!sps->vui_parameters_present_flag || read_vui(bits, *sps)) && bits.ok());
}

int k264td_pps_dec(kcmn_bsr* r, k264td_pps* pps) {
  constexpr int kMaxIndex = 31, kMaxChromaOffset = 12, kMaxBipredIdc = 2;
  BsrBits bits(r);
  pps->pic_parameter_set_id = bits.ue();
  if (!read_at_most(bits, pps->seq_parameter_set_id, kMaxSpsId)) return kRefused;
  pps->entropy_coding_mode_flag = bits.flag();
  pps->bottom_field_pic_order_in_frame_present_flag = bits.flag();
  if (!read_slice_groups(bits, *pps)) return kRefused;
  if (!read_at_most(bits, pps->num_ref_idx_l0_default_active_minus1, kMaxIndex)) return kRefused;
  if (!read_at_most(bits, pps->num_ref_idx_l1_default_active_minus1, kMaxIndex)) return kRefused;
  pps->weighted_pred_flag = bits.flag();
  if ((pps->weighted_bipred_idc = bits.read(2)) > kMaxBipredIdc) return kRefused;
  // The range is -26 to 25, so that the initial QP lies within 0 to 51.
  if (!read_within(bits, pps->pic_init_qp_minus26, -kMiddleQp, kMaxQp - kMiddleQp)) return kRefused;
  if (!read_within(bits, pps->pic_init_qs_minus26, -kMiddleQp, kMaxQp - kMiddleQp)) return kRefused;
  if (!read_within(bits, pps->chroma_qp_index_offset, -kMaxChromaOffset, kMaxChromaOffset)) return kRefused;
  pps->deblocking_filter_control_present_flag = bits.flag();
  pps->constrained_intra_pred_flag = bits.flag();
  pps->redundant_pic_cnt_present_flag = bits.flag();
  // The Cr offset equals the Cb one unless the optional tail below replaces it.
  pps->second_chroma_qp_index_offset = pps->chroma_qp_index_offset;
  // When the data ends here, a cleared record keeps transform_8x8_mode_flag at 0 and its scaling
  // lists absent.
  if (k264td_bs_is_more_rbsp_data(r)) {
    pps->transform_8x8_mode_flag = bits.flag();
    read_scaling_lists(bits, pps->transform_8x8_mode_flag, pps->scaling);
    if (!read_within(bits, pps->second_chroma_qp_index_offset, -kMaxChromaOffset, kMaxChromaOffset)) {
      return kRefused;
    }
  }
  return result_of(bits.ok());
}

int k264td_sps_peek_paramset_id(kcmn_bsr* r) { return peek_id(*r, kProfileAndLevelBits, kMaxSpsId); }
int k264td_pps_peek_paramset_id(kcmn_bsr* r) { return peek_id(*r, 0, kMaxPpsId); }

k264td_sps* k264td_sps_alloc(k264td_sps** head) { return add_set(*head); }
k264td_pps* k264td_pps_alloc(k264td_pps** head) { return add_set(*head); }

k264td_sps* k264td_sps_get(k264td_sps* head, int id) { return find_set(head, id); }
k264td_pps* k264td_pps_get(k264td_pps* head, int id) { return find_set(head, id); }

void k264td_sps_free(k264td_sps** head, k264td_sps* sps) { remove_set(*head, sps); }
void k264td_pps_free(k264td_pps** head, k264td_pps* pps) { remove_set(*head, pps); }

// Removing the head moves *head on to the next record, so the loop ends with *head null and the
// list ready for use again.
int k264td_sps_free_all(k264td_sps** head) {
  while (*head) remove_set(*head, *head);
  return 0;
}

int k264td_pps_free_all(k264td_pps** head) {
  while (*head) remove_set(*head, *head);
  return 0;
}
