// The sample rate and channels that an audio track's codec configuration names.
#include "common/bit_reader.hpp"
#include "parsers/mp4/track.hpp"
#include "parsers/support/aac_config.hpp"

namespace kpix::mp4 {
namespace {

// One stream of "dac3" or "dec3" (ETSI TS 102 366, F.4 and F.6), which differ in the bits before acmod.
void read_ac3_stream(BitReader& bits, int bits_before_mode, kmp4fd_aud_info& info) {
  static constexpr int kRates[] = {48000, 44100, 32000, 0};
  static constexpr uint8_t kChannels[] = {2, 1, 2, 3, 3, 4, 4, 5};
  info.sample_rate = std::max(info.sample_rate, bits.bits_left() > 0 ? kRates[bits.read(2)] : 0);
  bits.skip(bits_before_mode);
  const int main_channels = kChannels[bits.read(3)];
  const int channels = main_channels + bits.flag();
  if (bits.ok()) info.channels = std::max(info.channels, channels);
}

void read_eac3(BitReader bits, kmp4fd_aud_info& info) {
  bits.skip(13);  // data_rate
  for (uint32_t streams = bits.read(3) + 1; streams > 0; --streams) {
    read_ac3_stream(bits, 10, info);
    bits.skip(3);
    const bool has_dependent_streams = bits.read(4) != 0;
    bits.skip(has_dependent_streams ? 9 : 1);
  }
}

// ETSI TS 103 190-2, E.10.
void read_ac4_presentation(BitReader bits, kmp4fd_aud_info& info) {
  static constexpr uint8_t kChannels[] = {1, 2, 3, 5, 6, 7, 8, 7, 8, 7, 8, 11, 12, 13, 14, 24};
  constexpr uint32_t kMetadataOnly = 6;
  if (bits.read(5) == kMetadataOnly) return;
  bits.skip(3);
  if (bits.flag()) bits.skip(5);  // presentation_id
  bits.skip(19);
  if (!bits.flag()) return;
  const uint32_t mode = bits.read(5);
  if (bits.ok() && mode < std::size(kChannels)) info.channels = kChannels[mode];
}

// ETSI TS 103 190-2, E.6.
void read_ac4(BitReader bits, kmp4fd_aud_info& info) {
  if (bits.read(3) != 1) return;
  const uint32_t bitstream_version = bits.read(7);
  const int rate = bits.flag() ? 48000 : 44100;
  if (!bits.ok()) return;
  info.sample_rate = rate;
  bits.skip(4);  // frame_rate_index
  uint32_t presentations = bits.read(9);
  if (bitstream_version >= 2 && bits.flag()) {
    bits.skip(16);                    // short_program_id
    if (bits.flag()) bits.skip(128);  // program_uuid
  }
  bits.skip(66);  // ac4_bitrate_dsi
  bits.align();

  for (ByteReader list(bits.rest()); presentations > 0 && !list.empty(); --presentations) {
    const uint8_t version = list.u8();
    uint32_t size = list.u8();
    if (size == UINT8_MAX) size += list.be16();
    if (version == 1 || version == 2) read_ac4_presentation(BitReader(list.rest()), info);
    list.skip(size);
  }
}

}  // namespace

void read_audio_config(uint32_t format, Bytes config, kmp4fd_aud_info& info) {
  BitReader bits(config);
  switch (format) {
    case kFormatAac: return read_aac_config(bits, info.aac_object_type, info.sample_rate, info.channels);
    case fourcc_le("ac-3"): return read_ac3_stream(bits, 8, info);
    case fourcc_le("ec-3"): return read_eac3(bits, info);
    case fourcc_le("ac-4"): return read_ac4(bits, info);
  }
}

}  // namespace kpix::mp4
