// What the transcode pipeline has to know of the fixed-ratio shrinkers.
#pragma once

#include "imgp/resize/plane.hpp"

namespace kpix::imgp::resize {

inline constexpr Size kQhd{960, 540}, k720p{1280, 720}, k1080p{1920, 1080};

}  // namespace kpix::imgp::resize
