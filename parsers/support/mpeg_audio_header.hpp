// The frame header of MPEG audio: ISO/IEC 11172-3 and ISO/IEC 13818-3, 2.4.1.3, with the MPEG-2.5 extension.
#pragma once

#include <cstdint>

namespace kpix {

// The numbers are meaningful only when valid() is true.
class MpegAudioHeader {
 public:
  enum Version { kMpeg25 = 0, kReservedVersion = 1, kMpeg2 = 2, kMpeg1 = 3 };

  // The header's four bytes, read big-endian.
  explicit constexpr MpegAudioHeader(uint32_t word) : word_(word) {}

  // The sync word is there, and no field holds a reserved value.
  constexpr bool valid() const {
    return field(21, 11) == 0x7FF && version() != kReservedVersion && layer() <= 3 && field(12, 4) != 15 &&
           field(10, 2) != 3;
  }

  constexpr Version version() const { return static_cast<Version>(field(19, 2)); }
  constexpr int layer() const { return 4 - field(17, 2); }
  constexpr bool padded() const { return field(9, 1); }
  constexpr int channels() const { return field(6, 2) == 3 ? 1 : 2; }

  // In bit/s; 0 for the free format.
  constexpr int bit_rate() const { return 1000 * kKilobits[version() != kMpeg1][layer() - 1][field(12, 4)]; }

  constexpr int sample_rate() const {
    return kSampleRates[field(10, 2)] >> (version() == kMpeg1 ? 0 : version() == kMpeg2 ? 1 : 2);
  }

  constexpr int samples() const {
    return layer() == 1 ? 384 : layer() == 3 && version() != kMpeg1 ? 576 : 1152;
  }

  // With header and padding; 0 for the free format.
  constexpr int frame_size() const {
    const int slot_size = layer() == 1 ? 4 : 1;
    const int slots = samples() / 8 / slot_size * bit_rate() / sample_rate();
    return slots == 0 ? 0 : (slots + padded()) * slot_size;
  }

 private:
  // 2.4.2.3, by MPEG-1 or later, layer and bit-rate index.
  static constexpr uint16_t kKilobits[2][3][15] = {
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
  static constexpr int kSampleRates[] = {44100, 48000, 32000};

  constexpr int field(int lowest_bit, int width) const {
    return static_cast<int>(word_ >> lowest_bit & ((1u << width) - 1));
  }

  uint32_t word_;
};

}  // namespace kpix
