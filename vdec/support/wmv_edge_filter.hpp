// The loop filter of VC-1 (SMPTE 421M, 8.6.4), which WMV8 has too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kpix::wmv {

// Which line across an edge decides whether a line is filtered.
enum class Decider {
  kEachLine,     // WMV8
  kThirdOfFour,  // VC-1
};

// `first` is the first sample below, or right of, the edge; four samples on either side are read and one is
// changed. `length` is a multiple of 8. True when any line met the filter's conditions.
bool filter_horizontal_edge(uint8_t* first, ptrdiff_t stride, int length, int quant, Decider decider);
bool filter_vertical_edge(uint8_t* first, ptrdiff_t stride, int length, int quant, Decider decider);

// All the vertical edges between the 8 x 8 blocks of one row of blocks.
void filter_vertical_edges(uint8_t* row, ptrdiff_t stride, int width, int quant, Decider decider);

}  // namespace kpix::wmv
