// The profile and coding tools of a video stream, from its first bytes.
#include <bit>

#include "common/bit_reader.hpp"
#include "common/byte_reader.hpp"
#include "front/kpix_hevc.h"

namespace kpix {
namespace {

// Beyond the data a field reads as all ones, which equals neither 0 nor 1: a cut header sets fewer bits.
class Mpeg4Probe {
 public:
  // Scans for start codes one byte at a time and gathers bits in detail_. Empty or unrecognised
  // data gives KPIX_DETAIL_MPEG4_NO_PROFILE, not 0.
  kpix_detail_bits run(Bytes data) {
    for (; data.size() >= 5; data = data.subspan(1)) {
      if (data[0] != 0) continue;
      if (has_text(data, "\0\0\1\xB0")) {
        read_profile(data[4]);
        data = data.subspan(5);
      }
      // Not an else branch: after the profile byte is consumed, data may already stand on the next
      // start code. Codes 0x20 to 0x2F open a layer.
      if (has_text(data, "\0\0\1") && data.size() >= 4 && data[3] >> 4 == 2) {
        data = data.subspan(4);
        kcmn_bsr_init(&bits_, data.data(), static_cast<int>(data.size()), nullptr);
        read_layer();
      }
      // The steps above may have left fewer than four bytes; leaving here keeps the later reads
      // and the loop's subspan in bounds. A coded picture also ends the search.
      if (data.size() < 4 || has_text(data, "\0\0\1\xB6")) break;
      // The top bit tells whether a version follows in the next four: 0x90 gives 2. Without it the
      // version is 1.
      if (has_text(data, "\0\0\1\xB5") && data.size() >= 5) verid_ = data[4] >> 7 ? data[4] >> 3 & 15 : 1;
      // A picture start code, any temporal reference, and the fixed bits of H.263's picture type.
      if ((ByteReader(data).be32() & 0xFFFFFC03) == 0x8002) return detail_ | KPIX_DETAIL_MPEG4_SHORT_HEADER;
    }
    return detail_;
  }

 private:
  uint32_t read(int count) { return kcmn_bsr_read(&bits_, count); }
  // Compares with 1, so a read beyond the data counts as an unset flag.
  bool flag() { return read(1) == 1; }
  void skip(int count) { kcmn_bsr_skip(&bits_, count); }

  // ISO/IEC 14496-2, table G-1.
  void read_profile(uint8_t indication) {
    const kpix_detail_bits level = indication & KPIX_DETAIL_MPEG4_LEVEL;
    if (indication >= 1 && indication <= 8) {
      detail_ |= KPIX_DETAIL_MPEG4_SIMPLE | level;
    } else if (indication >= 0xF0 && indication <= 0xF7 && indication != 0xF6) {
      detail_ |= KPIX_DETAIL_MPEG4_ADVANCED_SIMPLE | level;
    } else {
      detail_ |= KPIX_DETAIL_MPEG4_NO_PROFILE;
    }
  }

  // 6.2.3, VideoObjectLayer().
  void read_layer() {
    constexpr uint32_t kSimple = 1, kAdvancedSimple = 17, kExtendedAspect = 15;
    constexpr uint32_t kRectangular = 0, kBinaryOnly = 2;
    skip(1);
    const uint32_t type = read(8);
    // While no profile is known, the layer's object type can supply one, though without a level.
    if (detail_ & KPIX_DETAIL_MPEG4_NO_PROFILE && (type == kSimple || type == kAdvancedSimple)) {
      detail_ &= ~KPIX_DETAIL_MPEG4_NO_PROFILE;
      detail_ |= type == kSimple ? KPIX_DETAIL_MPEG4_SIMPLE : KPIX_DETAIL_MPEG4_ADVANCED_SIMPLE;
    }
    // Four bits of version, then three of priority, which the shift drops. This overrides the
    // version from the visual object header.
    if (flag()) verid_ = read(7) >> 3;
    if (read(4) == kExtendedAspect) skip(16);
    if (flag()) {  // vol_control_parameters
      skip(2);
      if (flag()) detail_ |= KPIX_DETAIL_MPEG4_LOW_DELAY;
      if (flag()) skip(79);  // vbv_parameters
    }
    const uint32_t shape = read(2);
    // The shift removes the closing marker and the mask the opening one.
    const uint32_t resolution = read(18) >> 1 & 0xFFFF;  // between two markers
    // The fixed increment uses as many bits as the largest value below the resolution: 25 gives
    // bit_width(24) = 5. Resolutions 0 and 1 are set apart, since one bit is still present and 0 -
    // 1 would wrap.
    if (flag()) skip(resolution < 2 ? 1 : static_cast<int>(std::bit_width(resolution - 1)));
    // Width and height of 13 bits each, with three markers around them.
    if (shape == kRectangular) skip(29);
    if (shape != kBinaryOnly) read_tools();
  }

  void read_tools() {
    constexpr uint32_t kGlobalMotion = 2;
    if (flag()) detail_ |= KPIX_DETAIL_MPEG4_INTERLACED;
    // The bit disables overlapped motion compensation, so 0 means in use. The test against 0 also
    // leaves the bit unset for cut data.
    if (read(1) == 0) detail_ |= KPIX_DETAIL_MPEG4_OBMC;
    // The field is one bit wide in version 1 and two otherwise, so verid_ must be final here; a
    // wrong width would shift every later field.
    if (read(verid_ == 1 ? 1 : 2) == kGlobalMotion) {
      detail_ |= KPIX_DETAIL_MPEG4_GMC;
      skip(9);  // warping points, accuracy, brightness change
    }
    skip(1);  // not_8_bit
    if (flag()) {
      detail_ |= KPIX_DETAIL_MPEG4_MPEG_QUANT;
      skip_matrix();
      skip_matrix();
    }
    // Version 1 has no such bit, so none may be consumed there.
    if (verid_ != 1 && flag()) detail_ |= KPIX_DETAIL_MPEG4_QUARTER_SAMPLE;
  }

  void skip_matrix() {
    // A zero byte ends a matrix early and is itself consumed; otherwise 64 values are read. An
    // absent matrix costs only its flag.
    for (int left = flag() ? 64 : 0; left > 0 && read(8) != 0;) --left;
  }

  kcmn_bsr bits_ = {};
  kpix_detail_bits detail_ = KPIX_DETAIL_MPEG4_NO_PROFILE;
  uint32_t verid_ = 1;
};

kpix_detail_bits h264_profile(int profile_idc) {
  switch (profile_idc) {
    case 66: return KPIX_DETAIL_H264_BASELINE;
    case 77: return KPIX_DETAIL_H264_MAIN;
    case 88: return KPIX_DETAIL_H264_EXTENDED;
    case 100: return KPIX_DETAIL_H264_HIGH;
    case 110: return KPIX_DETAIL_H264_HIGH_10;
    case 122: return KPIX_DETAIL_H264_HIGH_422;
    case 144: return KPIX_DETAIL_H264_HIGH_444;
    default: return 0;
  }
}

// H.264, 7.3.2.3.1.
uint64_t read_sei_number(ByteReader& unit) {
  uint64_t number = 0;
  // Each 0xFF adds 255 and the first other byte ends the number: FF 05 gives 260.
  for (uint8_t byte = 0xFF; byte == 0xFF; number += byte) byte = unit.u8();
  return number;
}

// H.264, D.1.26.
kpix_detail_bits h264_frame_packing(ByteReader& unit) {
  constexpr uint64_t kFramePacking = 45;
  constexpr uint32_t kSideBySide = 3, kTopAndBottom = 4;
  constexpr uint8_t kTrailingBits = 0x80;
  do {
    const uint64_t type = read_sei_number(unit);
    // Taking the payload from the unit moves it to the next message, whatever is read from this
    // one.
    BitReader message(unit.take_up_to(read_sei_number(unit)));
    // In a do-while loop this goes to the condition below, so the check for trailing bits still
    // runs.
    if (type != kFramePacking) continue;
    message.ue();
    if (message.flag()) continue;  // cancelled
    const uint32_t arrangement = message.read(7);
    if (arrangement == kSideBySide) return KPIX_DETAIL_H264_SIDE_BY_SIDE;
    return arrangement == kTopAndBottom ? KPIX_DETAIL_H264_TOP_AND_BOTTOM : 0;
  } while (!unit.empty() && unit.peek() != kTrailingBits);
  return 0;
}

// Consumes the next start code and gives the byte after it; the reader fails when there is none.
uint8_t next_unit_header(ByteReader& stream) {
  // Without a start code the offset is the size of the rest; three more bytes go past the end and
  // fail the reader, which ends the callers' loops.
  stream.skip(find_start_code(stream.rest()) + 3);
  return stream.u8();
}

kpix_detail_bits probe_h264(ByteReader stream) {
  constexpr int kSei = 6, kSps = 7;
  kpix_detail_bits detail = 0;
  while (stream.ok()) {
    const int type = next_unit_header(stream) & 0x1F;
    // Takes the stream by reference, so the search resumes after the messages read. Bits from
    // several units add up.
    if (type == kSei) detail |= h264_frame_packing(stream);
    if (type == kSps) {
      detail |= h264_profile(stream.u8());
      // Reads the constraint byte together with the level byte; the mask keeps the level bits.
      detail |= stream.be16() & KPIX_DETAIL_H264_LEVEL;
    }
  }
  return detail;
}

kpix_detail_bits probe_hevc(ByteReader stream) {
  constexpr int kSps = 33;
  while (stream.ok()) {
    // The type is in the six bits below the top one: 0x42 >> 1 gives 33. Only the first parameter
    // set is examined.
    if ((next_unit_header(stream) >> 1 & 0x3F) != kSps) continue;
    // The HEVC unit header has a second byte, which is not part of the payload.
    stream.skip(1);
    const Bytes rest = stream.rest();
    const size_t next = find_start_code(rest);
    // The byte before a start code is taken for the zero of its four-byte form.
    const int length = static_cast<int>(next) - (next < rest.size());
    const uint8_t* payload = rest.data();
    return length > 0 ? kpix_hevc_sps_dec(&payload, length) : 0;
  }
  return 0;
}

}  // namespace
}  // namespace kpix

kpix_detail_bits kpix_get_details(int codec_id, const uint8_t* data, int len) {
  using namespace kpix;
  const Bytes bytes = bytes_of(data, len);
  switch (codec_id) {
    case KPIX_CODEC_MPEG4: return Mpeg4Probe().run(bytes);
    case KPIX_CODEC_H264: return probe_h264(ByteReader(bytes));
    case KPIX_CODEC_HEVC: return probe_hevc(ByteReader(bytes));
    default: return 0;
  }
}
