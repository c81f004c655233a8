/*
 * Runs EdgeFilter along the edges of 8x8 blocks, in segments of 8 samples, for one edge or for a
 * whole macroblock row. The single-edge functions report whether any segment's filter returned
 * true.
 */
#include "vdec/support/wmv_edge_filter.hpp"

#include "vdec/support/wmv_edge_vectors.hpp"

namespace kpix::wmv {
namespace {

bool filter_columns(uint8_t* first, ptrdiff_t stride, int count, ptrdiff_t advance, EdgeFilter filter) {
  bool any = false;
  // The |= does not short-circuit, so later segments are still filtered after one has returned
  // true.
  for (int i = 0; i < count; ++i) any |= filter.across_columns(first + i * advance, stride);
  return any;
}

}  // namespace

bool filter_horizontal_edge(uint8_t* first, ptrdiff_t stride, int length, int quant, Decider decider) {
  const EdgeFilter filter(quant, decider);
  bool any = false;
  for (int x = 0; x < length; x += 8) any |= filter.across_rows(first + x, stride);
  return any;
}

bool filter_vertical_edge(uint8_t* first, ptrdiff_t stride, int length, int quant, Decider decider) {
  return filter_columns(first, stride, length / 8, 8 * stride, {quant, decider});
}

void filter_macroblock_row(const kpixc_frmbuf& frame, int mb_width, int mb_y, bool has_row_below, int quant,
                           Decider decider) {
  // The standard takes all horizontal edges first. A row of blocks is touched by the two around it only.
  const auto filter_blocks = [&](int plane, int block_row, bool has_edge_below) {
    const ptrdiff_t stride = plane == 0 ? frame.luma_stride : frame.chroma_stride;
    const int blocks = plane == 0 ? 2 * mb_width : mb_width;
    uint8_t* const row = frame.plane[plane] + 8 * block_row * stride;
    // The edge above this row was filtered along with the row before, so macroblock rows must be
    // taken from top to bottom.
    if (has_edge_below) filter_horizontal_edge(row + 8 * stride, stride, 8 * blocks, quant, decider);
    // Starts at x = 8 and takes blocks - 1 edges, which leaves out the left and right borders.
    filter_columns(row + 8, stride, blocks - 1, 8, {quant, decider});
  };
  filter_blocks(0, 2 * mb_y, true);
  filter_blocks(0, 2 * mb_y + 1, has_row_below);
  for (const int plane : {1, 2}) filter_blocks(plane, mb_y, has_row_below);
}

}  // namespace kpix::wmv
