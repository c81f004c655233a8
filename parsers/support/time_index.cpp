/*
 * Lookup is a binary search, so points must be appended in ascending time, which add_if_later()
 * ensures and add() leaves to its caller.
 */
#include "parsers/support/time_index.hpp"

#include "common/arithmetic.hpp"

namespace kpix {

bool TimeIndex::add(kpix_time time, int64_t position) {
  if (!points_.push_back({time, position})) return false;
  // Counts on from the previous due time, not from `time`, so a late frame does not shift the
  // spacing.
  next_time_ = saturating_add(next_time_, kInterval);
  return true;
}

void TimeIndex::add_if_later(kpix_time time, int64_t position) {
  if (empty() || time > points_.back().time) add(time, position);
}

void TimeIndex::end_after_last_point() {
  next_time_ = saturating_add(empty() ? 0 : points_.back().time, kInterval);
}

TimeIndex::Point TimeIndex::find(kpix_time time) const {
  const Point* found =
      std::partition_point(points_.begin(), points_.end(), [&](const Point& p) { return p.time < time; });
  // With points at 0, 5 and 10 seconds, a search for 7 finds 10 and steps back to 5.
  const bool exact = found != points_.end() && found->time == time;
  return exact || found == points_.begin() ? *found : found[-1];
}

}  // namespace kpix
