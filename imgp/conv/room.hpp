// How much memory a descriptor vouches for, which is what the operations on pictures keep inside.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "imgp/conv/plane.hpp"

namespace kpix::imgp::conv {

struct Room {
  int64_t bytes = 0;  // of a row
  int rows = 0;

  bool holds(int64_t row_bytes, int row_count) const {
    return row_bytes <= 0 || row_count <= 0 || (row_bytes <= bytes && row_count <= rows);
  }

  bool holds_turned(int width, int height, int pixel_bytes, int rot) const {
    if (is_quarter_turn(rot)) std::swap(width, height);
    return holds(int64_t{width} * pixel_bytes, height);
  }
};

// A stride or a row count that the caller left at 0 sets no limit, unless it is the halved side of a single
// column or row.
inline Room room_of(const kimgp_image& picture, int k) {
  const int rows = std::max(picture.h[k], picture.buf_h[k]);
  const bool halved_away =
      k > 0 && ((picture.w[0] == 1 && picture.stride[k] == 0) || (picture.h[0] == 1 && rows == 0));
  if (!picture.plane[k] || halved_away) return {};
  return {picture.stride[k] ? std::abs(int64_t{picture.stride[k]}) : INT64_MAX, rows > 0 ? rows : INT_MAX};
}

}  // namespace kpix::imgp::conv
