/*
 * Recognizes a FLAC frame header at the start of a byte range and searches for the next header of
 * the same kind behind it. check_frm_hdr loads four bytes into FixedPart, rejects reserved codes
 * there, then passes the variable fields in stream order, so that the reader's position tells how
 * many bytes the CRC-8 covers. The first subframe's byte has to fit as well. find_successor makes
 * the cheap four-byte tests before it calls check_frm_hdr. No state is kept between calls.
 */
#include "parsers/flac/frame_header.hpp"

#include <array>

#include "common/byte_reader.hpp"

namespace kpix::flac {
namespace {

constexpr size_t kFixedSize = 4;

enum BlockSizeCode { kReservedBlockSize = 0, kBlockSizeInByte = 6, kBlockSizeInWord = 7 };
enum SampleRateCode { kRateInByte = 12, kForbiddenRate = 15 };
enum ChannelCode { kFirstStereoForm = 8, kFirstReservedChannels = 11 };
enum SampleSizeCode { kReservedSampleSize = 3, kSampleSize32 = 7 };

constexpr auto kCrc8 = [] {
  constexpr int kPolynomial = 0x107;
  std::array<uint8_t, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    int crc = byte;
    // The polynomial includes its ninth bit, which cancels the bit shifted out and keeps `crc`
    // below 256. For byte 1, seven shifts give 0x80, and the eighth gives 0x100 ^ 0x107 = 7.
    for (int bit = 0; bit < 8; ++bit) crc = crc << 1 ^ (crc >> 7 ? kPolynomial : 0);
    table[byte] = static_cast<uint8_t>(crc);
  }
  return table;
}();

uint8_t crc8(Bytes bytes) {
  uint8_t crc = 0;
  for (const uint8_t byte : bytes) crc = kCrc8[crc ^ byte];
  return crc;
}

// The first four bytes.
struct FixedPart {
  bool has_sync() const { return word >> 17 == 0x7FFC; }
  int block_size_code() const { return word >> 12 & 15; }
  int rate_code() const { return word >> 8 & 15; }
  int channel_code() const { return word >> 4 & 15; }
  int sample_size_code() const { return word >> 1 & 7; }

  bool valid() const {
    return has_sync() && !(word & 1) && block_size_code() != kReservedBlockSize &&
           rate_code() != kForbiddenRate && channel_code() < kFirstReservedChannels &&
           sample_size_code() != kReservedSampleSize && sample_size_code() != kSampleSize32;
  }

  // Rate codes 12 to 14 become 0 and the stereo forms 8 to 10 become 2 channels, so same_kind
  // matches frames that differ only in such coding. `number` and `size` stay 0 here.
  kflacfd_frame frame() const {
    return {.variable_blocks = static_cast<int>(word >> 16 & 1),
            .sample_rate_code = rate_code() < kRateInByte ? rate_code() : 0,
            .channels = channel_code() < kFirstStereoForm ? channel_code() + 1 : 2,
            .sample_size_code = sample_size_code()};
  }

  uint32_t word;
};

// 9.1.5: UTF-8, extended to 36 bits. -1 when it is not.
int64_t read_coded_number(ByteReader& bytes) {
  const uint8_t first = bytes.u8();
  const int ones = std::countl_one(first);
  if (ones == 1 || ones == 8) return -1;
  // The leading ones give the length in bytes, and the mask keeps the bits behind them. C2 80 has
  // two ones: 0xC2 & 0x1F = 2, then 2 << 6 | 0 = 128.
  int64_t number = first & 0x7F >> ones;
  for (int i = 1; i < ones; ++i) {
    const uint8_t next = bytes.u8();
    if (std::countl_one(next) != 1) return -1;
    number = number << 6 | (next & 0x3F);
  }
  return number;
}

// 9.2.1: constant, verbatim, a fixed predictor or a linear one, behind a zero bit.
bool is_subframe_header(uint8_t byte) {
  const int type = byte >> 1;
  return type < 2 || (type >= 8 && type < 16) || (type >= 32 && type < 64);
}

}  // namespace

std::optional<kflacfd_frame> check_frm_hdr(Bytes bytes) {
  ByteReader header(bytes);
  const FixedPart fixed = {header.be32()};
  if (!fixed.valid()) return {};
  kflacfd_frame frame = fixed.frame();
  frame.number = read_coded_number(header);
  if (fixed.block_size_code() == kBlockSizeInByte) header.skip(1);
  if (fixed.block_size_code() == kBlockSizeInWord) header.skip(2);
  if (fixed.rate_code() >= kRateInByte) header.skip(fixed.rate_code() == kRateInByte ? 1 : 2);
  // Taken before the CRC byte itself is read. The condition below then relies on its order: the
  // first u8 is the stored CRC, the second the first subframe's header.
  const uint8_t crc = crc8(bytes.first(header.position()));
  if (frame.number < 0 || header.u8() != crc || !is_subframe_header(header.u8()) || !header.ok()) return {};
  return frame;
}

size_t find_successor(Bytes bytes, const kflacfd_frame& frame) {
  for (size_t at = kFixedSize; at + kFixedSize <= bytes.size(); ++at) {
    const FixedPart fixed = {load_be<uint32_t>(&bytes[at])};
    if (fixed.has_sync() && same_kind(fixed.frame(), frame) && check_frm_hdr(bytes.subspan(at))) return at;
  }
  return bytes.size();
}

}  // namespace kpix::flac
