// Reductions by exactly 2 or 4 that average a whole box of samples.
#pragma once

#include "imgp/resize/plane.hpp"

namespace kpix::imgp::resize {

enum class Box {
  k2x2,
  k4x4,
  k4x4EvenRows  // rows 0 and 2 of every four
};

constexpr int factor_of(Box box) { return box == Box::k2x2 ? 2 : 4; }

// Writes `size` units, which are bytes or pairs of bytes.
void reduce_box(Box box, Unit unit, Source source, Size size, uint8_t* out, ptrdiff_t out_stride);

}  // namespace kpix::imgp::resize
