// The picture, GOB and slice headers. Results are those of the exported readers.
#pragma once

#include "common/bit_reader.hpp"
#include "vdec/h263/k263td_tools.h"

namespace kpix::h263 {

// 16 zeros, a one, and five bits that say what begins.
inline constexpr int kStartCodeBits = 22;

// A header that fails leaves the record as it was.
[[nodiscard]] int read_picture_header(BitReader& bits, k263td_pic_header& header);
[[nodiscard]] int read_sorenson_header(BitReader& bits, k263td_pic_header& header);
[[nodiscard]] int read_gob_header(BitReader& bits, k263td_gob_header& gob);
[[nodiscard]] int read_slice_header(BitReader& bits, const k263td_pic_header& header, bool first,
                                    k263td_slice_header& slice);

}  // namespace kpix::h263
