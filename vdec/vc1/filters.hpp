// The two filters across block edges.
#pragma once

#include "vdec/support/decoder.hpp"

namespace kpix::vc1 {

// Overlap smoothing of the two residuals on either side of an edge 8 long; `first` is right of or below it.
void smooth_vertical_edge(int16_t* first, ptrdiff_t stride);
void smooth_horizontal_edge(int16_t* first, ptrdiff_t stride);

// The loop filter on one row of macroblocks, once the row above has had it and the first four lines of the
// row below are final.
void filter_row(const kpixc_frmbuf& frame, int mb_w, int mb_y, bool has_row_below, int quant);
void filter_rows(const kpixc_frmbuf& frame, int mb_w, int first_row, int rows, int quant);

}  // namespace kpix::vc1
