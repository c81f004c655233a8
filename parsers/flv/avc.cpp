// The AVC decoder configuration record, and the picture size in its first sequence parameter set.
#include "common/bit_reader.hpp"
#include "parsers/flv/demuxer.hpp"
#include "parsers/support/nal_units.hpp"

namespace kpix::flv {
namespace {

constexpr uint32_t kChroma420 = 1, kChroma422 = 2, kChroma444 = 3;

// H.264, 7.3.2.1.1.1.
void skip_scaling_list(BitReader& bits, int size) {
  // Codes follow only until the scale becomes 0; the rest of the list is then implied and has no
  // bits. The uint8_t wraps modulo 256 as the standard asks. A first delta of -8 gives 8 - 8 = 0
  // and ends the list after one code.
  for (uint8_t scale = 8; size > 0 && scale != 0; --size) scale += static_cast<uint8_t>(bits.se());
}

// Gives chroma_format_idc.
uint32_t read_profile_fields(BitReader& bits) {
  constexpr uint8_t kWithChromaFields[] = {44, 83, 86, 100, 110, 118, 122, 128, 134, 135, 138, 139, 144, 244};
  const uint32_t profile = bits.read(8);
  bits.skip(16);  // constraint flags, level_idc
  bits.ue();      // seq_parameter_set_id
  // Other profiles do not code these fields, and 4:2:0 is implied for them.
  if (std::ranges::count(kWithChromaFields, profile) == 0) return kChroma420;
  const uint32_t chroma = bits.ue();
  if (chroma == kChroma444) bits.skip(1);  // separate_colour_plane_flag
  bits.ue();                               // bit_depth_luma_minus8
  bits.ue();                               // bit_depth_chroma_minus8
  bits.skip(1);                            // qpprime_y_zero_transform_bypass_flag
  const int lists = !bits.flag() ? 0 : chroma == kChroma444 ? 12 : 8;
  for (int i = 0; i < lists; ++i) {
    // The first six lists are for 4x4 blocks, the others for 8x8. A list whose flag is 0 has no
    // codes.
    if (bits.flag()) skip_scaling_list(bits, i < 6 ? 16 : 64);
  }
  return chroma;
}

void skip_picture_order(BitReader& bits) {
  const uint32_t type = bits.ue();
  if (type == 0) bits.ue();  // log2_max_pic_order_cnt_lsb_minus4
  if (type != 1) return;
  bits.skip(1);  // delta_pic_order_always_zero_flag
  bits.se();     // offset_for_non_ref_pic
  bits.se();     // offset_for_top_to_bottom_field
  // The count comes from the stream and may be huge, so running out of bits has to end the loop as
  // well.
  for (uint32_t offsets = bits.ue(); offsets > 0 && bits.ok(); --offsets) bits.se();
}

// H.264, 7.3.2.1.1.
bool read_picture_size(BitReader bits, kflvd_vid_info& info) {
  constexpr int kMacroblockSize = 16;
  constexpr uint32_t kSps = 7;
  // Passes the forbidden bit and nal_ref_idc, so 0x27 and 0x47 are accepted as well as the 0x67 of
  // the message.
  bits.skip(3);
  if (bits.read(5) != kSps) {
    log_line(Log::kError, kHeaderLogTag,
             "h264 header parsing fail: first byte of sps packet should be 0x67!");
    return false;
  }
  const uint32_t chroma = read_profile_fields(bits);
  bits.ue();  // log2_max_frame_num_minus4
  skip_picture_order(bits);
  bits.ue();     // max_num_ref_frames
  bits.skip(1);  // gaps_in_frame_num_value_allowed_flag
  // Sizes are coded in macroblocks less one, and 64 bits hold even the largest code times 16. 119
  // gives 120 * 16 = 1920.
  int64_t width = kMacroblockSize * (int64_t{bits.ue()} + 1);
  int64_t height = kMacroblockSize * (int64_t{bits.ue()} + 1);
  const int fields = bits.flag() ? 1 : 2;
  bits.skip(fields);  // mb_adaptive_frame_field_flag for two, direct_8x8_inference_flag
  if (bits.flag()) {
    // Adds the left and right offsets, then on the second call the top and bottom ones, so the
    // width must be cropped first. Offsets count chroma samples, hence the factor 2 where chroma
    // is halved in that direction.
    const auto crop = [&] { return int64_t{bits.ue()} + bits.ue(); };
    width -= crop() * (chroma == kChroma420 || chroma == kChroma422 ? 2 : 1);
    height -= crop() * (chroma == kChroma420 ? 2 : 1);
  }
  // Comes after the cropping, because in field coding the height so far and its offsets count
  // lines of one field. 34 rows give 544, a crop of 2 * 2 leaves 540, and two fields make 1080.
  height *= fields;
  // One check covers the reads above, and `info` is written only after it.
  if (!bits.ok() || chroma > kChroma444 || std::min(width, height) < 1 || std::max(width, height) > INT_MAX) {
    return false;
  }
  info.width = static_cast<int32_t>(width);
  info.height = static_cast<int32_t>(height);
  return true;
}

int read_sps(Bytes unit, kflvd_vid_info& info) {
  Array<uint8_t> copy;
  // The escape bytes have to go before bits are read, or later fields would shift. `copy` holds
  // the result and must outlive the reader.
  if (!copy.resize_for_overwrite(unit.size())) return KFLVD_ERR_MEMORY;
  return read_picture_size(BitReader(unescape(unit, copy)), info) ? 0 : KFLVD_ERR_FAIL;
}

}  // namespace

// ISO/IEC 14496-15, 5.3.3.1.
int sh_video_avc_dec_cfg(kflvd_slot& slot, ByteReader record, Array<uint8_t>& units) {
  record.skip(kAvcLengthSizeAt);
  const int length_size = nal_length_size_in(record.u8());
  if (record.ok()) slot.nal_length_size = length_size;
  bool has_memory = true;
  const auto take_sets = [&](int count) {
    // `has_memory` notes a failed append, since take_sets returns false for a malformed record as
    // well, and the two need different errors.
    return take_parameter_sets(record, count, count,
                               [&](Bytes bytes) { return has_memory = units.append(bytes); });
  };
  const int sps_count = record.u8() & kAvcSpsCountMask;
  // A second reader stays at the first SPS while take_sets moves `record` on to the count of
  // picture parameter sets.
  ByteReader first = record;
  if (!take_sets(sps_count) || !take_sets(record.u8())) return has_memory ? KFLVD_ERR_FAIL : KFLVD_ERR_MEMORY;
  // A record without an SPS is accepted and leaves the picture size alone.
  return sps_count == 0 ? 0 : read_sps(first.take(first.be16()), slot.info.video);
}

}  // namespace kpix::flv
