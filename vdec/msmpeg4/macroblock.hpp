// The intra macroblocks of MS-MPEG4 v3, WMV7 and WMV8. The core must contain `mb`.
#pragma once

#include "vdec/msmpeg4/core.hpp"

namespace kpix::msmpeg4 {

// Decodes from `mb` to the end of its row, and moves `mb` on. Its raster is cleared before and after, unless
// the row fails. MS-MPEG4 v3 and WMV7 pictures may end early.
enum class RowEnd { kComplete, kOutOfData, kFailed };
RowEnd decode_row(BitReader& bits, Core& core, kmp43td_mb& mb);

// What follows serves the exported stages: it reads with the core's own reader, and refuses a null `core`.

// From `mb` to the end of the picture; 0 or -1.
int decode_macroblocks(Core* core, kmp43td_mb* mb);

// One macroblock, with its AC levels quantised or not; 0 or -1.
int read_levels(Core* core, kmp43td_mb* mb);
int read_dequantised(Core* core, kmp43td_mb* mb);

// Draws a transformed macroblock, if it is intra.
void store_intra(const Core* core, const kmp43td_mb* mb);

// Turns a difference into the scaled DC; a wmv::ScanKind, or -1.
int predict_dc(Core* core, const kmp43td_mb* mb, int16_t* dc, int block);
// Adds the AC prediction that goes with a wmv::ScanKind.
void predict_ac(Core* core, const kmp43td_mb* mb, int16_t* levels, int block, int scan);
void keep_ac(Core* core, const kmp43td_mb* mb, const int16_t* levels, int block);

// Dequantises the AC levels of a block's first row and column.
void dequantise_edges(int16_t* levels, int quant);

}  // namespace kpix::msmpeg4
