// The loop filter of VC-1 (SMPTE 421M, 8.6.4), which WMV8 has too.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vdec/support/kpixc.h"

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

// All the edges in and below a row of macroblocks. Rows are taken from the top, each once the next is drawn.
void filter_macroblock_row(const kpixc_frmbuf& frame, int mb_width, int mb_y, bool has_row_below, int quant,
                           Decider decider);

}  // namespace kpix::wmv
