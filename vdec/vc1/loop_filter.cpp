// The order of the loop filter's edges in an I picture: SMPTE 421M, 8.6.1.
#include "vdec/support/wmv_edge_filter.hpp"
#include "vdec/vc1/filters.hpp"

namespace kpix::vc1 {
namespace {

// The standard takes all horizontal edges first. A row of blocks is touched by the two around it only.
void filter_block_row(uint8_t* row, ptrdiff_t stride, int width, bool has_row_below, int quant) {
  if (has_row_below)
    wmv::filter_horizontal_edge(row + 8 * stride, stride, width, quant, wmv::Decider::kThirdOfFour);
  wmv::filter_vertical_edges(row, stride, width, quant, wmv::Decider::kThirdOfFour);
}

}  // namespace

void filter_row(const kpixc_frmbuf& frame, int mb_w, int mb_y, bool has_row_below, int quant) {
  const ptrdiff_t luma = frame.luma_stride, chroma = frame.chroma_stride;
  filter_block_row(frame.plane[0] + 16 * mb_y * luma, luma, 16 * mb_w, true, quant);
  filter_block_row(frame.plane[0] + (16 * mb_y + 8) * luma, luma, 16 * mb_w, has_row_below, quant);
  for (const int plane : {1, 2})
    filter_block_row(frame.plane[plane] + 8 * mb_y * chroma, chroma, 8 * mb_w, has_row_below, quant);
}

void filter_rows(const kpixc_frmbuf& frame, int mb_w, int first_row, int rows, int quant) {
  for (int row = 0; row < rows; ++row) filter_row(frame, mb_w, first_row + row, row + 1 < rows, quant);
}

}  // namespace kpix::vc1
