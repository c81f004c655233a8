// The cover pictures of a file's tags, as the details list them and as an extract hands them on.
#pragma once

#include "front/kpix.h"

namespace kpix {

inline bool is_picture(int codec_id) { return codec_id >= KPIX_PIC_BMP && codec_id <= KPIX_PIC_UNKNOWN; }

// Fills the picture descriptors from details.tags, if there are any, up to the first unreadable cover.
void describe_covers(kpix_details& details);

// Points `frame` at a cover's bytes, which stay the tags'. 0, or KPIX_ERR_ARG when there is no such cover.
int extract_cover(const kpix_details& details, int index, kpix_frame& frame);

}  // namespace kpix
