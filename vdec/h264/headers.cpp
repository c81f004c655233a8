// NAL unit headers, slice headers and the small units (ITU-T H.264, 7.3.1 to 7.3.3 and annex D).
#include "common/arithmetic.hpp"
#include "vdec/h264/decoder.hpp"

namespace kpix::h264 {
namespace {

// Reads the header fields of a NAL unit from a bit reader into the caller's structures, and
// consumes the small units that carry no slice data. A slice header is read in stages on one
// bitstream. The first stage stops at the parameter set id, so that the caller can look up the SPS
// and PPS which the later stages need to know which fields exist and how wide they are. The
// helpers consume fields strictly in syntax order, so one read too many or too few shifts
// everything after it. Values that are out of range refuse the slice.
constexpr uint32_t kFramePackingPayload = 45;
// Serves two syntaxes: a byte that continues an SEI number, and the content of a filler unit.
constexpr uint32_t kFillByte = 0xFF;

// Type 0 sends the low bits of the count, with 4 bits when the SPS field is 0. Type 1 sends
// corrections to an expected count, unless the SPS says they are always zero. Type 2 sends
// nothing, because the order follows from frame_num.
void read_picture_order(BsrBits& bits, const k264td_sps& sps, const k264td_pps& pps,
                        k264td_slice_hdr& slice) {
  const bool has_bottom = pps.bottom_field_pic_order_in_frame_present_flag;
  if (sps.pic_order_cnt_type == 0) {
    slice.pic_order_cnt_lsb = bits.read(sps.log2_max_pic_order_cnt_lsb_minus4 + 4);
    if (has_bottom) slice.delta_pic_order_cnt_bottom = bits.se();
  } else if (sps.pic_order_cnt_type == 1 && !sps.delta_pic_order_always_zero_flag) {
    slice.delta_pic_order_cnt[0] = bits.se();
    if (has_bottom) slice.delta_pic_order_cnt[1] = bits.se();
  }
}

// 7.3.3.1.
bool read_list_modification(BsrBits& bits, uint32_t max_pic_num, k264td_ref_list_modification& list) {
  constexpr uint32_t kLongTerm = 2, kEnd = 3;
  list.ref_pic_list_modification_flag = bits.flag();
  if (!list.ref_pic_list_modification_flag) return true;
  for (auto& entry : list.entries) {
    const uint32_t operation = bits.ue();
    entry.modification_of_pic_nums_idc = operation;
    // The end code 3 finishes the list with success; anything larger is refused before a number is
    // read for it.
    if (operation >= kEnd) return operation == kEnd;
    const uint32_t number = bits.ue();
    if (number >= max_pic_num) return false;
    (operation == kLongTerm ? entry.long_term_pic_num : entry.abs_diff_pic_num_minus1) = number;
  }
  // With every entry used, the next code has to be the end code, or the list is longer than the
  // array.
  return bits.ue() == kEnd;
}

bool read_reference_lists(BsrBits& bits, const k264td_sps& sps, const k264td_pps& pps,
                          k264td_slice_hdr& slice) {
  constexpr int kMaxIndex = 15;
  const bool both = slice.slice_type == kSliceB;
  if (both) slice.direct_spatial_mv_pred_flag = bits.flag();
  const bool sent = bits.flag();
  slice.num_ref_idx_active_override_flag = sent;
  // One override flag governs both lists, so without it both counts come from the PPS. The bounds
  // below apply to either source.
  slice.num_ref_idx_l0_active_minus1 = sent ? bits.ue() : pps.num_ref_idx_l0_default_active_minus1;
  if (both) slice.num_ref_idx_l1_active_minus1 = sent ? bits.ue() : pps.num_ref_idx_l1_default_active_minus1;
  if (slice.num_ref_idx_l0_active_minus1 > kMaxIndex) return false;
  if (both && slice.num_ref_idx_l1_active_minus1 > kMaxIndex) return false;
  // For frames this is the range of frame_num: an SPS field of 4 gives 16 << 4 = 256, matching the
  // 8 bits read for frame_num.
  const uint32_t max_pic_num = 16u << sps.log2_max_frame_num_minus4;
  return read_list_modification(bits, max_pic_num, slice.modification[0]) &&
         (!both || read_list_modification(bits, max_pic_num, slice.modification[1]));
}

// 7.3.3.3.
bool read_reference_marking(BsrBits& bits, bool idr, k264td_slice_hdr& slice) {
  enum { kEnd, kDropShortTerm, kDropLongTerm, kMakeLongTerm, kLimitLongTerm, kDropAll, kMarkCurrent };
  // An IDR picture drops all earlier references by itself, so it sends two flags in place of a
  // list of operations.
  if (idr) {
    slice.no_output_of_prior_pics_flag = bits.flag();
    slice.long_term_reference_flag = bits.flag();
    return true;
  }
  slice.adaptive_ref_pic_marking_mode_flag = bits.flag();
  if (!slice.adaptive_ref_pic_marking_mode_flag) return true;
  slice.mmco_count = 0;
  for (k264td_mmco& entry : slice.mmco) {
    const uint32_t operation = bits.ue();
    entry.memory_management_control_operation = operation;
    // The end code is stored in its entry but not counted, so mmco_count covers just the
    // operations to carry out.
    if (operation == kEnd || operation > kMarkCurrent) return operation == kEnd;
    if (operation == kDropShortTerm || operation == kMakeLongTerm) {
      entry.difference_of_pic_nums_minus1 = bits.ue();
    }
    if (operation == kDropLongTerm) entry.long_term_pic_num = bits.ue();
    if (operation == kMakeLongTerm || operation == kMarkCurrent) entry.long_term_frame_idx = bits.ue();
    if (operation == kLimitLongTerm) entry.max_long_term_frame_idx_plus1 = bits.ue();
    ++slice.mmco_count;
  }
  // The end code must fall within the array; a list that fills it without one is refused.
  return false;
}

bool read_filter_control(BsrBits& bits, const k264td_pps& pps, k264td_slice_hdr& slice) {
  constexpr int kMaxHalfOffset = 6;
  // These defaults hold when the PPS sends no filter control, and the offsets stay 0 when the
  // filter is switched off.
  slice.filter_offset_a = slice.filter_offset_b = 0;
  slice.disable_deblocking_filter_idc = kFilterAll;
  if (!pps.deblocking_filter_control_present_flag) return true;
  slice.disable_deblocking_filter_idc = bits.ue();
  if (slice.disable_deblocking_filter_idc == kFilterNothing) return true;
  // The stream carries half of each offset: 6 becomes 12, and 7 is refused. The limit also keeps
  // QP plus offset within the biased threshold tables, as 51 + 12 + 14 = 77 is below their 80
  // entries.
  for (int8_t* offset : {&slice.filter_offset_a, &slice.filter_offset_b}) {
    const int half = bits.se();
    if (std::abs(half) > kMaxHalfOffset) return false;
    *offset = static_cast<int8_t>(2 * half);
  }
  return true;
}

// 7.3.2.3.1.
uint32_t read_sei_number(BsrBits& bits) {
  // Each 0xFF adds 255 and announces another byte, so FF FF 03 gives 513. The check of ok() ends
  // the loop when the data runs out.
  uint32_t sum = 0, byte = 0;
  do {
    byte = bits.read(8);
    sum += byte;
  } while (byte == kFillByte && bits.ok());
  return sum;
}

// D.1.26. Gives a FramePacking, or 0.
int read_frame_packing(BsrBits& bits) {
  constexpr int kAlternatingFrames = 5;
  int type = 0;
  bits.ue();
  // A cancelling message leaves the type at 0, which clears an arrangement set earlier.
  if (const bool cancelled = bits.flag(); !cancelled) {
    type = static_cast<int>(bits.read(7));
    const bool quincunx = bits.flag();
    bits.skip(6 + 6);                                            // the interpretation and the views' flags
    if (!quincunx && type != kAlternatingFrames) bits.skip(16);  // grid positions
    bits.skip(8);
    bits.ue();
  }
  bits.skip(1);
  return type == kSideBySide || type == kTopAndBottom ? type : 0;
}

}  // namespace
}  // namespace kpix::h264

using namespace kpix;
using namespace kpix::h264;

int k264td_vld_head_nal(kcmn_bsr* r, k264td_nal_hdr* nal) {
  BsrBits bits(r);
  nal->forbidden_zero_bit = bits.flag();
  nal->nal_ref_idc = bits.read(2);
  const int type = nal->nal_unit_type = bits.read(5);
  if (type == 0 || type > kNalPrefix) return kRefused;
  const bool never_referenced = type == kNalSei || (type >= kNalDelimiter && type <= kNalFiller);
  // An IDR slice must be a reference, while SEI and the types from delimiter to filler must not be
  // one.
  return result_of(nal->nal_ref_idc == 0 ? type != kNalIdrSlice : !never_referenced);
}

int k264td_vld_head_slice_beg(kcmn_bsr* r, k264td_slice_hdr* slice) {
  constexpr uint32_t kSliceTypes = 5;
  BsrBits bits(r);
  slice->first_mb_in_slice = bits.ue();
  uint32_t type = bits.ue();
  // Types 5 to 9 repeat 0 to 4 with a promise about the whole picture, so 7 is stored as 2. What
  // is still above kSliceI is refused.
  if (type >= kSliceTypes) type -= kSliceTypes;
  slice->slice_type = type;
  if (type > kSliceI) return kRefused;
  slice->pic_parameter_set_id = bits.ue();
  return result_of(bits.ok());
}

int k264td_vld_head_slice_mid(k264td_handle*, kcmn_bsr* r, const k264td_sps* sps, const k264td_pps* pps,
                              const k264td_nal_hdr* nal, k264td_slice_hdr* slice) {
  constexpr int kMaxInitIdc = 2;
  BsrBits bits(r);
  const bool idr = nal->nal_unit_type == kNalIdrSlice;
  const bool inter = slice->slice_type != kSliceI;
  slice->frame_num = bits.read(sps->log2_max_frame_num_minus4 + 4);
  if (idr) slice->idr_pic_id = bits.ue();
  read_picture_order(bits, *sps, *pps, *slice);
  // A nonzero count marks a redundant copy of a slice, and only primary slices go on.
  if (pps->redundant_pic_cnt_present_flag && (slice->redundant_pic_cnt = bits.ue()) != 0) return kRefused;
  if (inter && !read_reference_lists(bits, *sps, *pps, *slice)) return kRefused;
  if (nal->nal_ref_idc != 0 && !read_reference_marking(bits, idr, *slice)) return kRefused;
  if (inter && pps->entropy_coding_mode_flag && (slice->cabac_init_idc = bits.ue()) > kMaxInitIdc) {
    return kRefused;
  }
  // Saturating keeps a wild value from wrapping into a plausible one: 300 becomes 127, not 44.
  slice->slice_qp_delta = saturate<int8_t>(bits.se());
  // The reads above do not check for the end of the data, so ok() is asked once, after the last of
  // them.
  return result_of(read_filter_control(bits, *pps, *slice) && bits.ok());
}

int k264td_vld_head_slice_end(k264td_handle* instance, const k264td_sps* sps, const k264td_pps* pps,
                              k264td_slice_hdr* slice) {
  if (pps->num_slice_groups_minus1 == 0) return 0;
  if (pps->slice_group_map_type < kBoxOut || pps->slice_group_map_type > kWipe) return 0;
  // The product is formed in 64 bits so that large dimensions do not overflow.
  const int64_t units = int64_t{sps->pic_width_in_mbs_minus1 + 1} * (sps->pic_height_in_map_units_minus1 + 1);
  const int width =
      kcmn_ceil_log2(saturate<int>(divide_up(units, pps->slice_group_change_rate_minus1 + 1) + 1));
  // The width depends on the picture size: 99 map units at a change rate of 10 give 10 steps, and
  // 10 + 1 values need 4 bits. The instance's own reader must stand just after the filter control.
  slice->slice_group_change_cycle = BsrBits(&instance->reader).read(width);
  return 0;
}

int k264td_vld_sei_data(kcmn_bsr* r, k264td_handle* instance) {
  BsrBits bits(r);
  while (bits.ok() && k264td_bs_is_more_rbsp_data(r)) {
    const uint32_t type = read_sei_number(bits);
    const uint32_t size = read_sei_number(bits);
    if (type == kFramePackingPayload) {
      instance->frame_packing = read_frame_packing(bits);
    } else {
      // Other payloads are skipped by the byte, and a size beyond the data stops at its end.
      for (uint32_t i = 0; i < size && bits.ok(); ++i) bits.skip(8);
    }
    bits.align();
  }
  return 0;
}

int k264td_vld_aud_data(kcmn_bsr* r) {
  BsrBits(r).skip(3);
  return 0;
}

int k264td_vld_filler_data(kcmn_bsr* r) {
  // Peeking leaves the first byte that is not 0xFF unread, such as the trailing bits.
  for (BsrBits bits(r); bits.peek(8) == kFillByte;) bits.skip(8);
  return 0;
}

int k264td_vld_prefix_nalu_rbsp(kcmn_bsr* r, k264td_handle*) {
  BsrBits bits(r);
  if (const bool svc_extension = bits.flag(); !svc_extension) return 0;
  while (r->refill(r, 4) == 0) continue;
  return 0;
}
