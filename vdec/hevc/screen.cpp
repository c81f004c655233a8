#include "vdec/hevc/screen.hpp"

#include "common/bit_reader.hpp"
#include "common/byte_reader.hpp"
#include "vdec/support/decoder.hpp"

namespace kpix::hevc {
namespace {

// H.265, table 7-1.
enum { kFirstRandomAccess = 16, kLastRandomAccess = 21, kSps = 33, kPps = 34 };

constexpr size_t kStartCodeSize = 3;

// A decoder builds address tables of the picture's size for every picture parameter set.
constexpr int64_t kMaxTableSamples = 4 * kMaxPictureSamples;

// H.265, 7.3.1.1: as much of the payload as fits, without its emulation prevention bytes.
Bytes unescape(Bytes payload, std::span<uint8_t> to) {
  size_t size = 0;
  int zeros = 0;
  for (const uint8_t byte : payload) {
    if (size == to.size()) break;
    if (zeros < 2 || byte != 3) to[size++] = byte;
    zeros = byte == 0 ? zeros + 1 : 0;
  }
  return to.first(size);
}

// H.265, 7.3.3.
void skip_profile_tier_level(BitReader& bits, int sub_layers) {
  constexpr int kProfileBits = 88, kLevelBits = 8, kFlagPairs = 8;
  bits.skip(kProfileBits + kLevelBits);
  if (sub_layers == 0) return;
  int skipped = 2 * (kFlagPairs - sub_layers);
  for (int i = 0; i < sub_layers; ++i) {
    if (bits.flag()) skipped += kProfileBits;
    if (bits.flag()) skipped += kLevelBits;
  }
  bits.skip(skipped);
}

}  // namespace

// H.265, 7.3.2.2.
bool Screen::admits_sequence(Bytes payload) {
  constexpr size_t kHeadSize = 160;
  constexpr uint32_t kChroma444 = 3;
  uint8_t head[kHeadSize];
  BitReader bits(unescape(payload, head));
  bits.skip(4);
  const int sub_layers = static_cast<int>(bits.read(3));
  bits.skip(1);
  skip_profile_tier_level(bits, sub_layers);
  bits.ue();
  if (bits.ue() == kChroma444) bits.skip(1);
  const int64_t width = bits.ue();
  const int64_t height = bits.ue();
  if (!bits.ok() || !is_decodable_size(width, height)) return false;
  largest_picture_ = std::max(largest_picture_, width * height);
  return true;
}

bool Screen::admits(Bytes units) {
  for (size_t at = find_start_code(units), end = 0; at < units.size(); at = end) {
    const size_t start = at + kStartCodeSize;
    end = find_start_code(units, start);
    ByteReader unit(units.subspan(start, end - start));
    const int header = unit.be16();
    const int type = header >> 9 & 0x3F;
    const int layer = header >> 3 & 0x3F;
    if (layer != 0 || unit.empty()) continue;
    if (type == kSps && !admits_sequence(unit.rest())) return false;
    if (type == kPps && !in_picture_ && (table_samples_ += largest_picture_) > kMaxTableSamples) return false;
    // Decoding ends with this picture.
    if (type >= kFirstRandomAccess && type <= kLastRandomAccess && unit.peek() >> 7) in_picture_ = true;
  }
  return true;
}

}  // namespace kpix::hevc
