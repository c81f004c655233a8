// The spatial prediction of X8 blocks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kpix::wmv8 {

// The samples around a block, laid out as kwmv8t_x8_sc takes them.
struct Edge {
  static constexpr int kFarLeft = 0, kLeft = 8, kCorner = 16, kAbove = 17, kAboveRight = 25, kFarAbove = 33,
                       kSize = 41;

  // `sides` are MacroblockNeighbour bits; a missing side gets the mean of the other.
  Edge(const uint8_t* block, ptrdiff_t stride, int sides);

  int mean() const;

  uint8_t samples[kSize];
  int range;  // of the samples that touch the block
};

void predict(int mode, const uint8_t* edge, uint8_t* to, ptrdiff_t stride);
void fill(uint8_t value, uint8_t* to, ptrdiff_t stride);

}  // namespace kpix::wmv8
