// The header of a FLAC frame: RFC 9639, 9.1.
#pragma once

#include <optional>

#include "common/bytes.hpp"
#include "parsers/flac/kflacfd.h"

namespace kpix::flac {

// The header that `bytes` begin with, if they do. Its size is left 0.
std::optional<kflacfd_frame> check_frm_hdr(Bytes bytes);

// Where, behind the header `frame` that they begin with, the next one of the same sample rate, channels and
// sample size lies in `bytes`; their size when there is none.
size_t find_successor(Bytes bytes, const kflacfd_frame& frame);

inline bool same_kind(const kflacfd_frame& a, const kflacfd_frame& b) {
  return a.sample_rate_code == b.sample_rate_code && a.channels == b.channels &&
         a.sample_size_code == b.sample_size_code;
}

}  // namespace kpix::flac
