// A part of a picture, described as a picture of its own.
#pragma once

#include "imgp/kimgp.h"

namespace kpix::imgp::conv {

struct Rectangle {
  int x, y, width, height;
};

// For RGB and the formats that YUV420 converts to, but for tiles, at an even position. The chroma of an odd
// side is rounded up where the plane has room for it.
kimgp_image window_of(const kimgp_image& picture, const Rectangle& area);

}  // namespace kpix::imgp::conv
