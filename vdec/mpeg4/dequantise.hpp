// The two inverse quantisation methods of ISO/IEC 14496-2, 7.4.4, in place in a raster.
#pragma once

#include <cstdint>

namespace kpix::mpeg4 {

// Both pass over the blocks whose `dc_only` flag is set.
void dequantise_mpeg(int16_t* raster, int quantiser, bool intra, const uint8_t* dc_only,
                     const uint16_t* matrix);
void dequantise_h263(int16_t* raster, int quantiser, bool intra, const uint8_t* dc_only);

}  // namespace kpix::mpeg4
