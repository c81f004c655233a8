// H.264 and HEVC as containers store them (ISO/IEC 14496-15): NAL units behind lengths, not start codes.
#pragma once

#include "common/byte_reader.hpp"

namespace kpix {

inline constexpr uint8_t kNalStartCode[] = {0, 0, 0, 1};

// 5.3.3.1 and 8.3.3.1: where a configuration record tells the size of the lengths. Its parameter sets follow.
inline constexpr size_t kAvcLengthSizeAt = 4;
inline constexpr size_t kHevcLengthSizeAt = 21;
inline constexpr uint8_t kAvcSpsCountMask = 0x1F;

constexpr int nal_length_size_in(uint8_t field) { return (field & 3) + 1; }

// ITU-T H.264, table 7-1: the NAL unit types of the slices of a primary coded picture, from a unit's first
// byte.
constexpr bool is_h264_slice(uint8_t header) {
  constexpr uint8_t kTypeMask = 0x1F, kSlice = 1, kIdrSlice = 5;
  const uint8_t type = header & kTypeMask;
  return type >= kSlice && type <= kIdrSlice;
}

// Passes `count` parameter sets of a record, and hands the first `kept` of them, each after a start code, to
// `put(bytes)`. False when the record is cut short or `put` answers false.
template <class Put>
bool take_parameter_sets(ByteReader& record, int count, int kept, Put put) {
  for (int i = 0; i < count; ++i) {
    const Bytes unit = record.take(record.be16());
    if (!record.ok() || (i < kept && !(put(Bytes(kNalStartCode)) && put(unit)))) return false;
  }
  return record.ok();
}

}  // namespace kpix
