// The constant tables of AAC: ISO/IEC 14496-3, subpart 4.
#pragma once

#include "common/code_table.hpp"

namespace kpix::aac {

struct RateLayout {
  int rate;
  int prediction_bands;
  std::span<const uint16_t> long_offsets;  // one more than there are bands
  std::span<const uint16_t> short_offsets;
};

// By sampling frequency index.
inline constexpr int kRateCount = 12;
extern const RateLayout kRates[kRateCount];

extern const CodeTable<> kScaleFactors;

// Books 1 to 11, each a complete code. A value is the number of sign bits that follow the codeword, plus
// kEscapeUnit for each escape behind those.
inline constexpr int kLastSpectrumBook = 11;
inline constexpr int kEscapeUnit = 8;
extern const CodeTable<> kSpectrumBooks[kLastSpectrumBook];

}  // namespace kpix::aac
