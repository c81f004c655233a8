#pragma once

#include "common/bit_reader.hpp"

namespace kpix {

// The head of an AudioSpecificConfig (ISO/IEC 14496-3, 1.6.2.1). A field that is cut off is left as it was.
inline void read_aac_config(BitReader bits, int32_t& object_type, int32_t& sample_rate, int32_t& channels) {
  static constexpr int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                   16000, 12000, 11025, 8000,  7350,  0,     0};
  static constexpr uint8_t kChannels[] = {0, 1, 2, 3, 4, 5, 6, 8};
  constexpr uint32_t kEscapeType = 31;

  uint32_t type = bits.read(5);
  if (type == kEscapeType) type += 1 + bits.read(6);
  if (!bits.ok()) return;
  object_type = static_cast<int>(type);

  const uint32_t rate_index = bits.read(4);
  const int rate = rate_index < std::size(kRates) ? kRates[rate_index] : static_cast<int>(bits.read(24));
  if (!bits.ok()) return;
  sample_rate = rate;

  const uint32_t layout = bits.read(4);
  if (bits.ok()) channels = layout < std::size(kChannels) ? kChannels[layout] : 1;
}

}  // namespace kpix
