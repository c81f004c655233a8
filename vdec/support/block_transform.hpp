// From coefficients to samples: dequantisation, the 8x8 inverse DCT in its integer Chen-Wang form, and the
// saturating stores. A `block` lies in a raster (macroblock.hpp), at any alignment.
#pragma once

#include <cstddef>

#include "vdec/support/kpixc.h"
#include "vdec/support/macroblock.hpp"

namespace kpix {

// Scales the AC levels, and the DC unless `keep_dc`, modulo 2^16.
void dequantise_block(int16_t* block, LevelScale scale, bool keep_dc);

// Transforms a block into the frame and leaves it cleared. `dc_only` promises that all its AC is 0.
void put_block(int16_t* block, bool dc_only, uint8_t* to, ptrdiff_t stride);

// The same for the six blocks of a raster, with a flag for each.
void put_macroblock(int16_t* raster, const uint8_t* dc_only, const kpixc_frmbuf& frame, int mb_x, int mb_y);

// The same for AC levels that are still to be scaled.
void put_quantised_macroblock(int16_t* raster, const uint8_t* dc_only, LevelScale scale,
                              const kpixc_frmbuf& frame, int mb_x, int mb_y);

// The same as put_block for a residual, which is added to the samples.
void add_block(int16_t* block, bool dc_only, uint8_t* to, ptrdiff_t stride);

// The steps of those, one at a time and in place.

void inverse_dct(int16_t* block);
// One pass of it, on the first four rows or columns.
void transform_four_rows(int16_t* block);
void transform_four_columns(int16_t* block);
void fill_block(int16_t* block, int value);

// The sample of a block that holds only this DC.
constexpr int flat_sample(int dc) { return (dc + 4) >> 3; }

// Transforms the blocks that `pattern` names. `dc_only` may be null.
inline constexpr unsigned kAllBlocks = 63;
void inverse_dct_blocks(int16_t* raster, unsigned pattern, const uint8_t* dc_only);

// Saturates a square of 8 or 16 values a side to 0..255.
void store_samples(const int16_t* from, int size, uint8_t* to, ptrdiff_t stride);
void add_samples(const int16_t* from, int from_stride, uint8_t* to, ptrdiff_t stride);  // 8 a side
void store_macroblock(const int16_t* raster, const kpixc_frmbuf& frame, int mb_x, int mb_y);

}  // namespace kpix
