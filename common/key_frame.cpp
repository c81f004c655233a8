// Whether a compressed frame is a key frame, for containers that do not say.
#include <optional>

#include "common/bit_reader.hpp"
#include "common/kcmn.h"

namespace kpix {
namespace {

// Empty while the bytes looked at decide nothing.
using Verdict = std::optional<bool>;

// Asks `judge` at each 00 00 that has `needed` bytes from there on.
template <class Judge>
bool scan(Bytes frame, size_t needed, Judge judge) {
  for (; frame.size() >= needed; frame = frame.subspan(1)) {
    if (frame[0] != 0 || frame[1] != 0) continue;
    if (const Verdict verdict = judge(frame)) return *verdict;
  }
  return false;
}

constexpr uint32_t kH263Start = 0x20;      // the 22 bits of a picture start code
constexpr uint32_t kSorensonStart = 0x21;  // the same bits with version 1 of that header

// H.263, 5.1.2 and 5.1.3. Undecided for the extended picture type, at which `bits` then stands.
Verdict h263_picture(BitReader& bits) {
  bits.skip(8);
  if (bits.read(2) != 0b10) return false;
  bits.skip(3);
  constexpr uint32_t kExtendedType = 7;
  return bits.read(3) == kExtendedType ? Verdict() : !bits.flag();
}

// H.263, 5.1.4.
bool h263_extended_picture(BitReader& bits) {
  if (bits.read(3) == 1) bits.skip(18);
  return bits.read(3) == 0 && bits.ok();
}

bool sorenson_picture(BitReader& bits) {
  bits.skip(8);
  const uint32_t size_code = bits.read(3);
  if (size_code < 2) bits.skip(16 << size_code);
  return bits.read(2) == 0 && bits.ok();
}

Verdict h263(Bytes at) {
  BitReader bits(at);
  const uint32_t start = bits.read(22);
  if (start == kSorensonStart) return sorenson_picture(bits);
  if (start != kH263Start) return {};
  const Verdict verdict = h263_picture(bits);
  return verdict ? *verdict : h263_extended_picture(bits);
}

Verdict mpeg4(Bytes at) {
  if (has_text(at, "\0\0\1\xB6")) return at[4] >> 6 == 0;
  BitReader bits(at);
  return bits.read(22) == kH263Start ? h263_picture(bits) : Verdict();
}

Verdict h264(Bytes at) {
  constexpr int kSlice = 1, kIdrSlice = 5;
  const int type = at[3] & 0x1F;
  return at[2] == 1 && (type == kSlice || type == kIdrSlice) ? type == kIdrSlice : Verdict();
}

// H.265, table 7-1.
Verdict hevc(Bytes at) {
  const int type = at[3] >> 1 & 0x3F;
  const bool random_access = type >= 16 && type <= 21;
  return at[2] == 1 && (random_access || type <= 9) ? random_access : Verdict();
}

// VP9, 6.2.
bool vp9(BitReader bits) {
  bits.skip(2);
  if (bits.read(2) == 3) bits.skip(1);  // profile 3 has a reserved bit
  const bool shows_existing_frame = bits.flag();
  return !shows_existing_frame && !bits.flag();
}

}  // namespace
}  // namespace kpix

int kcmn_is_vkeyfrm(int codec_id, const uint8_t* data, int n) {
  using namespace kpix;
  const Bytes frame = bytes_of(data, n);
  if (frame.empty()) return 0;
  switch (codec_id) {
    case KPIX_CODEC_MPEG4: return scan(frame, 5, mpeg4);
    case KPIX_CODEC_H263:
    case KPIX_CODEC_SORENSON: return scan(frame, 7, h263);
    case KPIX_CODEC_H264: return scan(frame, 4, h264);
    case KPIX_CODEC_HEVC: return scan(frame, 4, hevc);
    case KPIX_CODEC_WMV7:
    case KPIX_CODEC_DIV3:
    case KPIX_CODEC_MP43: return frame[0] >> 6 == 0;
    case KPIX_CODEC_WMV8: return frame[0] >> 7 == 0;
    case KPIX_CODEC_VP8: return has_text(frame, "\x9D\x01\x2A", 3);
    case KPIX_CODEC_VP9: return vp9(BitReader(frame));
    default: return 0;
  }
}
