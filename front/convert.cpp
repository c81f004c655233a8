/*
 * Decodes into a temporary YUV420 picture of the output's size, then converts the part that the
 * decoder filled. The decoder's placement links the two steps: `convert` cuts the same rectangle
 * out of both pictures, so the rest of the output is not drawn over.
 */
#include "front/convert.hpp"

#include <algorithm>

#include "imgp/conv/kernel.hpp"
#include "imgp/conv/kimgp_conv.h"
#include "imgp/conv/tiles.hpp"
#include "imgp/conv/window.hpp"

namespace kpix {
namespace {

using namespace imgp::conv;

// Frees its planes on every way out of `decode_and_convert`. A copy would free them twice, so
// copying is deleted.
struct TemporaryPicture {
  TemporaryPicture() = default;
  TemporaryPicture(const TemporaryPicture&) = delete;
  ~TemporaryPicture() { kpixc_dbuf_free(&image); }

  kimgp_image image = {};
};

bool convert(kimgp_image source, kimgp_image out, const kpixcd_param& param, const kpixcd_result& placed) {
  if (placed.placed_width != out.w[0] || placed.placed_height != out.h[0]) {
    const Rectangle area = {placed.x, placed.y, placed.placed_width, placed.placed_height};
    source = window_of(source, area);
    // A tile's address depends on the size of the whole picture, so tiles have no windows.
    if (out.fmt == KIMGP_FMT_T64X32) {
      if (std::min(source.w[0], source.h[0]) < kSmallestSide) return false;
      paste_into_t64x32(source, out, placed.x, placed.y);
      return true;
    }
    out = window_of(out, area);
    const int pixel_bytes = rgb_pixel_bytes(out.fmt);
    // Closes the gaps between rows: 4-byte pixels and a placed width of 100 give a stride of 400.
    // `out` is a copy, so the caller's stride stays.
    if (param.options & KPIX_PLACE_PACKED && (pixel_bytes == 2 || pixel_bytes == 4)) {
      out.stride[0] = out.w[0] * pixel_bytes;
    }
  }
  const bool dither = param.dither && (out.fmt == KIMGP_FMT_RGB565 || out.fmt == KIMGP_FMT_BGR565);
  return (dither ? kimgp_csc_dither : kimgp_csc)(&source, &out) == KIMGP_OK;
}

}  // namespace

int decode_and_convert(const kpixcd_handle& handle, const kpix_frame* frame, kpixcd_param* param,
                       const kimgp_image& out, kpixcd_result* res) {
  // `convert` reads the options through this pointer.
  if (!param) return KPIXCD_ERR_ARG;
  TemporaryPicture yuv;
  if (const int error = kpixc_dbuf_alloc_yuv(out.w[0], out.h[0], KIMGP_FMT_YUV420, &yuv.image)) return error;
  kpixcd_result placed = {.placed_width = out.w[0], .placed_height = out.h[0]};
  if (const int error = handle.codec->decode(handle.instance, frame, param, &yuv.image, &placed)) {
    return error;
  }
  set_optional(res, placed);
  return convert(yuv.image, out, *param, placed) ? KPIXCD_OK : KPIXCD_ERR_CSC;
}

}  // namespace kpix
