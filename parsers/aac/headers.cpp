/*
 * Turns the bits of ADTS and ADIF headers into one Header, so that the rest of the parser need not
 * care which form a file has, and packs a frame's description back into an AudioSpecificConfig.
 * Both parsers read their fields strictly in stream order and look at the reader's state
 * afterwards, so truncated input gives no header. ADIF takes its profile, rate and channels from
 * the first program that read_program() reads, ADTS from fixed fields. The rate index must be
 * checked before set_timing() uses it on the rate table.
 */
#include "parsers/aac/headers.hpp"

#include "parsers/aac/tables.hpp"

namespace kpix::aac {
namespace {

constexpr int kBlockSamples = 1024;

// 1.6.3.5, by channel configuration.
constexpr int kChannels[] = {0, 1, 2, 3, 4, 5, 6, 8};

int number(BitReader& bits, int width) { return static_cast<int>(bits.read(width)); }

// Multiplies before it divides, to keep the fraction of a second: one block at 48000 Hz lasts
// 1024/48000 s, about 21.3 ms. `rate_index` must be below kRateCount.
void set_timing(Header& header, int rate_index, int blocks) {
  header.sample_rate = kRates[rate_index].rate;
  header.duration = blocks * kBlockSamples * KPIX_TIME_PER_SECOND / header.sample_rate;
}

}  // namespace

std::optional<Header> parse_adts_hdr(Bytes bytes) {
  constexpr int kCrcSize = 2;
  constexpr int kReservedMpeg2Profile = 3;
  constexpr uint32_t kVariableRate = 0x7FF;
  if (!has_adts_sync(bytes)) return {};
  BitReader bits(bytes);
  Header header = {};
  bits.skip(12);
  const bool mpeg2 = bits.flag();
  const int layer = number(bits, 2);
  // The flag says that there is no CRC, so a set bit gives 7 bytes and a clear one 9.
  header.size = kAdtsHeaderSize + (bits.flag() ? 0 : kCrcSize);
  header.profile = number(bits, 2);
  const int rate_index = number(bits, 4);
  bits.skip(1);  // private
  header.channels = kChannels[bits.read(3)];
  bits.skip(4);  // original, home, copyright
  header.length = number(bits, 13);
  header.vbr = bits.read(11) == kVariableRate;
  // The field holds one less than the number of blocks, so a frame has 1 to 4 of them.
  const int blocks = number(bits, 2) + 1;
  if (mpeg2 && (layer != 0 || header.profile == kReservedMpeg2Profile)) return {};
  // A 4-bit index can reach 15 but the table has 12 rates. A length shorter than the header would
  // make the payload size negative.
  if (!bits.ok() || rate_index >= kRateCount || header.length < header.size) return {};
  set_timing(header, rate_index, blocks);
  return header;
}

std::optional<Header> parse_adif_hdr(Bytes bytes) {
  if (!has_text(bytes, "ADIF")) return {};
  BitReader bits(bytes);
  Header header = {};
  bits.skip(32);
  if (bits.flag()) bits.skip(72);  // copyright_id
  bits.skip(2);                    // original, home
  header.vbr = bits.flag();
  header.bit_rate = number(bits, 23);
  int further_programs = number(bits, 4);
  if (!header.vbr) bits.skip(20);  // buffer fullness
  const Program first = read_program(bits);
  if (first.rate_index >= kRateCount) return {};
  for (; further_programs > 0; --further_programs) read_program(bits);
  if (!bits.ok()) return {};
  // read_program() aligns and then skips whole bytes, so the position is a multiple of 8 and the
  // division loses nothing.
  header.size = static_cast<int>(bits.position() / 8);
  header.profile = first.profile;
  header.channels = first.channels;
  set_timing(header, first.rate_index, 1);
  return header;
}

Program read_program(BitReader& bits) {
  bits.skip(4);  // element_instance_tag
  // A braced list is evaluated from left to right, so the profile is read before the rate index,
  // as the stream has them.
  Program program = {.profile = number(bits, 2), .rate_index = number(bits, 4)};
  int placed = 0;  // front, side and back elements
  for (int i = 0; i < 3; ++i) placed += number(bits, 4);
  const int lfe = number(bits, 2);
  const int data = number(bits, 3);
  const int coupling = number(bits, 4);
  for (const int mixdown_bits : {4, 4, 3}) {
    if (bits.flag()) bits.skip(mixdown_bits);
  }
  // Each LFE element is one channel; a front, side or back element is two if its flag marks a
  // pair. One single, two pairs and an LFE make 1 + 2 + 2 + 1 = 6.
  for (program.channels = lfe; placed > 0; --placed) {
    program.channels += bits.flag() ? 2 : 1;
    bits.skip(4);
  }
  // Only the tags of the LFE, data and coupling elements remain, and they add no channels. They
  // are skipped to reach the comment, whose length byte starts on a byte boundary.
  bits.skip(4 * (lfe + data) + 5 * coupling);
  bits.align();
  bits.skip(8 * number(bits, 8));  // comment
  return program;
}

std::optional<uint16_t> audio_specific_config(const kaacfd_frame& frame) {
  const int rate_index = kaacfd_frequency_index(frame.sample_rate);
  if (rate_index < 0) return {};
  const int* found = std::ranges::find(kChannels, frame.channels);
  // A channel count without a configuration of its own, such as 7, becomes 0; a count of 8 becomes
  // configuration 7.
  const int configuration = found == std::end(kChannels) ? 0 : static_cast<int>(found - kChannels);
  // From the top: 5 bits of object type, 4 of rate index, 4 of channel configuration and 3 zero
  // bits. Profile 1 at 44100 Hz (index 4) in stereo gives 0x1000 + 0x200 + 0x10 = 0x1210.
  return static_cast<uint16_t>((frame.profile + 1) << 11 | rate_index << 7 | configuration << 3);
}

}  // namespace kpix::aac

int kaacfd_frequency_index(int sample_rate) {
  using namespace kpix::aac;
  for (int index = 0; index < kRateCount; ++index) {
    if (kRates[index].rate == sample_rate) return index;
  }
  return -1;
}
