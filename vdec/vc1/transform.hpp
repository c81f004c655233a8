// From a block's levels to its samples.
#pragma once

#include <cstddef>

#include "vdec/support/macroblock.hpp"

namespace kpix::vc1 {

struct Dequantiser {
  int doubled_quant() const { return 2 * quant + half_step - 1; }

  int quant;
  int half_step;
  bool uniform;
  int dc_step;
};

// Levels and coefficients are held column by column. Without `has_ac` only the first level is read.
void clear_blocks(int16_t* levels, int count);
void dequantise(int16_t* levels, const Dequantiser& dequantiser);
void transform_to_residuals(const int16_t* levels, bool has_ac, const Dequantiser& dequantiser, int16_t* to,
                            ptrdiff_t stride);
void transform_to_pixels(const int16_t* levels, bool has_ac, const Dequantiser& dequantiser, int offset,
                         uint8_t* to, ptrdiff_t stride);

// Residuals plus `offset`, clipped. `width` is 8 or 16.
void draw_residuals(const int16_t* from, ptrdiff_t from_stride, int width, int height, int offset,
                    uint8_t* to, ptrdiff_t to_stride);

// Undoes range reduction in `count` samples, a multiple of 16.
void expand_range(uint8_t* samples, size_t count);

}  // namespace kpix::vc1
