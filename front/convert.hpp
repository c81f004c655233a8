// Delivery of a decoded picture in another format than YUV420.
#pragma once

#include "front/codec_dispatch.hpp"

namespace kpix {

// Decodes into a temporary picture of the size of `out` and converts what was placed there. Gives the results
// of kpixcd_decode; `res` may be null.
int decode_and_convert(const kpixcd_handle& handle, const kpix_frame* frame, kpixcd_param* param,
                       const kimgp_image& out, kpixcd_result* res);

}  // namespace kpix
