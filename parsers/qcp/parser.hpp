// The state of the QCP parser.
#pragma once

#include "parsers/qcp/kqcpfd.h"
#include "parsers/support/chunk_source.hpp"

struct kqcpfd_handle : kpix::Handle<kpix::fourcc_be("QCPF")>, kpix::ChunkSource {
  kqcpfd_info info = {};
  int64_t packet = 0;             // the number of the next one
  uint32_t step = 0;              // in tenths of a second; not 0 while there are offsets
  kpix::Array<uint32_t> offsets;  // from the data's start to the packet after 1, 2, ... steps
};

namespace kpix::qcp {

inline constexpr kpix_time kPacketDuration = 20 * KPIX_TIME_PER_MS;

}  // namespace kpix::qcp
