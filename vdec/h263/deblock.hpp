// The deblocking filter of H.263 Annex J, which RealVideo 1 and 2 share.
#pragma once

#include <cstddef>

#include "vdec/support/kpixc.h"

namespace kpix::h263 {

// H.263, Table J.2, by quantiser.
inline constexpr uint8_t kStrengths[] = {0, 1, 1, 2, 2, 3, 3, 4,  4,  4,  5,  5,  6,  6,  7,  7,
                                         7, 8, 8, 8, 9, 9, 9, 10, 10, 10, 11, 11, 11, 12, 12, 12};

// What the filter needs of a macroblock. Edges between segments (GOBs or slices) are left alone.
struct MacroblockInfo {
  uint8_t segment;
  uint8_t quantiser;  // at most 31; 0 when it is not coded
};

struct Deblocker {
  const kpixc_frmbuf& frame;
  const MacroblockInfo* macroblocks;  // in raster order, as many as the frame has
  bool modified_quantisation;

  // To be called for each row of macroblocks in turn, once it is decoded; the last one completes the picture.
  void filter_row(int mb_y) const;
};

// See k263t_filt_hor and k263t_filt_ver.
void filter_horizontal_edges(uint8_t* macroblock, unsigned strengths, ptrdiff_t stride, bool luma);
void filter_vertical_edges(uint8_t* macroblock, unsigned strengths, ptrdiff_t stride, bool luma);

}  // namespace kpix::h263
