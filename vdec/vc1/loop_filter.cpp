// The order of the loop filter's edges in an I picture: SMPTE 421M, 8.6.1.
#include "vdec/support/wmv_edge_filter.hpp"
#include "vdec/vc1/filters.hpp"

namespace kpix::vc1 {

void filter_row(const kpixc_frmbuf& frame, int mb_w, int mb_y, bool has_row_below, int quant) {
  wmv::filter_macroblock_row(frame, mb_w, mb_y, has_row_below, quant, wmv::Decider::kThirdOfFour);
}

void filter_rows(const kpixc_frmbuf& frame, int mb_w, int first_row, int rows, int quant) {
  for (int row = 0; row < rows; ++row) filter_row(frame, mb_w, first_row + row, row + 1 < rows, quant);
}

}  // namespace kpix::vc1
