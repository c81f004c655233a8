// Where an audio file's frames lie, about every five seconds.
#pragma once

#include "common/kpix_types.h"
#include "common/memory.hpp"

namespace kpix {

class TimeIndex {
 public:
  static constexpr kpix_time kInterval = 5 * KPIX_TIME_PER_SECOND;

  struct Point {
    kpix_time time;
    int64_t position;
  };

  bool empty() const { return points_.empty(); }
  // The end of the range that the index answers, and the time at which the next point is due.
  kpix_time next_time() const { return next_time_; }

  // Appends a point, which moves next_time() on by kInterval. False, with nothing changed, without memory.
  bool add(kpix_time time, int64_t position);
  // The same for a frame met while reading, which may lie before the points of a table of contents.
  void add_if_later(kpix_time time, int64_t position);
  // For points that a file spaces in its own way.
  void end_after_last_point();

  // The last point that is not after `time`, else the first. The index must not be empty.
  Point find(kpix_time time) const;

 private:
  Array<Point> points_;
  kpix_time next_time_ = 0;
};

}  // namespace kpix
