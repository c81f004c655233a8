// The ADTS and ADIF headers: ISO/IEC 14496-3, annex 1.A.
#pragma once

#include <optional>

#include "common/bit_reader.hpp"
#include "parsers/aac/kaacfd_tools.h"

namespace kpix::aac {

inline constexpr int kAdtsHeaderSize = 7;
inline constexpr int kLongestAdtsFrame = 8191;

struct Header : kaacfd_frame {
  int size;
};

struct Program {
  int profile;
  int rate_index;
  int channels;
};

inline bool has_adts_sync(Bytes bytes) {
  return bytes.size() >= 2 && load_be<uint16_t>(bytes.data()) >> 4 == 0xFFF;
}

// Both give nothing unless `bytes` begin with a usable header. The channels of ADTS configuration 0 are 0.
std::optional<Header> parse_adts_hdr(Bytes bytes);
std::optional<Header> parse_adif_hdr(Bytes bytes);

// A program_config_element, 4.4.1.1.
Program read_program(BitReader& bits);

// 1.6.2.1. Nothing for a rate that has no index.
std::optional<uint16_t> audio_specific_config(const kaacfd_frame& frame);

}  // namespace kpix::aac
