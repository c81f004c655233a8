// The times of a stream's chunks. AVI stores none: they follow from the count of chunks, or of bytes, before.
#pragma once

#include "common/arithmetic.hpp"
#include "parsers/avi/kavid_tools.h"

namespace kpix::avi {

// How long a stream's chunks last.
class Pace {
 public:
  explicit Pace(const kavid_frmtime& clock);

  kpix_time length(uint32_t bytes) const {
    return bytes_per_second_ > 0 ? bytes * KPIX_TIME_PER_SECOND / bytes_per_second_ : frame_;
  }
  kpix_time after(kpix_time start, uint32_t bytes) const { return saturating_add(start, length(bytes)); }

 private:
  kpix_time frame_ = 0;
  int64_t bytes_per_second_ = 0;
};

// The duration of a frame at `rate` / `scale` frames a second.
inline float frame_duration(uint32_t scale, uint32_t rate) {
  return static_cast<float>(scale) * static_cast<float>(KPIX_TIME_PER_SECOND) / static_cast<float>(rate);
}

}  // namespace kpix::avi
