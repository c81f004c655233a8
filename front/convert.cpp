#include "front/convert.hpp"

#include <algorithm>

#include "imgp/conv/kernel.hpp"
#include "imgp/conv/kimgp_conv.h"
#include "imgp/conv/tiles.hpp"

namespace kpix {
namespace {

using namespace imgp::conv;

struct TemporaryPicture {
  TemporaryPicture() = default;
  TemporaryPicture(const TemporaryPicture&) = delete;
  ~TemporaryPicture() { kpixc_dbuf_free(&image); }

  kimgp_image image = {};
};

// The placed rectangle, whose position and sides are even, in a linear format that YUV420 converts to.
kimgp_image window(kimgp_image picture, const kpixcd_result& placed) {
  const auto cut = [&](int k, int x_shift, int y_shift, int sample_bytes) {
    picture.w[k] = placed.placed_width >> x_shift;
    picture.h[k] = placed.placed_height >> y_shift;
    picture.plane[k] =
        plane_of(picture, k).from(ptrdiff_t{placed.x >> x_shift} * sample_bytes, placed.y >> y_shift).data;
  };
  const int format = picture.fmt;
  cut(0, 0, 0, std::max(rgb_pixel_bytes(format), 1));
  if (has_chroma_pairs(format)) {
    cut(1, 1, 1, 2);
  } else if (format == KIMGP_FMT_YUV420 || format == KIMGP_FMT_YV12 || format == KIMGP_FMT_YUV422N) {
    for (int k = 1; k < 3; ++k) cut(k, 1, format != KIMGP_FMT_YUV422N, 1);
  }
  return picture;
}

bool convert(kimgp_image source, kimgp_image out, const kpixcd_param& param, const kpixcd_result& placed) {
  if (placed.placed_width != out.w[0] || placed.placed_height != out.h[0]) {
    source = window(source, placed);
    // A tile's address depends on the size of the whole picture, so tiles have no windows.
    if (out.fmt == KIMGP_FMT_T64X32) {
      if (std::min(source.w[0], source.h[0]) < kSmallestSide) return false;
      paste_into_t64x32(source, out, placed.x, placed.y);
      return true;
    }
    out = window(out, placed);
    const int pixel_bytes = rgb_pixel_bytes(out.fmt);
    if (param.options & KPIX_PLACE_PACKED && (pixel_bytes == 2 || pixel_bytes == 4))
      out.stride[0] = out.w[0] * pixel_bytes;
  }
  const bool dither = param.dither && (out.fmt == KIMGP_FMT_RGB565 || out.fmt == KIMGP_FMT_BGR565);
  return (dither ? kimgp_csc_dither : kimgp_csc)(&source, &out) == KIMGP_OK;
}

}  // namespace

int decode_and_convert(const kpixcd_handle& handle, const kpix_frame* frame, kpixcd_param* param,
                       const kimgp_image& out, kpixcd_result* res) {
  if (!param) return KPIXCD_ERR_ARG;
  TemporaryPicture yuv;
  if (const int error = kpixc_dbuf_alloc_yuv(out.w[0], out.h[0], KIMGP_FMT_YUV420, &yuv.image)) return error;
  kpixcd_result placed = {.placed_width = out.w[0], .placed_height = out.h[0]};
  if (const int error = handle.codec->decode(handle.instance, frame, param, &yuv.image, &placed))
    return error;
  set_optional(res, placed);
  return convert(yuv.image, out, *param, placed) ? KPIXCD_OK : KPIXCD_ERR_CSC;
}

}  // namespace kpix
