// Cutting a window out of a picture, and pasting a picture on black.
#include "imgp/conv/window.hpp"

#include <algorithm>
#include <cstring>

#include "imgp/conv/kimgp_conv.h"
#include "imgp/conv/room.hpp"

namespace kpix::imgp::conv {
namespace {

// The range test relies on the order of the format constants.
bool can_crop(int format) {
  return format == KIMGP_FMT_YUV420 || has_chroma_pairs(format) || format == KIMGP_FMT_RGB888 ||
         format == KIMGP_FMT_BGR888 || (format >= KIMGP_FMT_RGBA8888 && format <= KIMGP_FMT_ABGR8888);
}

// One plane of `inner` within that of `outer`, in samples. Rounding an odd chroma offset up can leave the
// last column or row outside; `columns` and `rows` count those inside.
struct Overlap {
  // Cropping passes the destination as `inner` and the source as `outer`; padding passes the
  // source as `inner` and the destination as `outer`. Either way src supplies the format and the
  // offset. Sizes must not be negative, or the clamp has its bounds reversed, so lies_inside has
  // to pass first.
  Overlap(const kimgp_image& src, const kimgp_image& inner, const kimgp_image& outer, int k)
      : unit(sample_bytes(src.fmt, k)),
        x(k ? half_up(src.x) : src.x),
        y(k ? half_up(src.y) : src.y),
        width(side(inner.w, k)),
        height(side(inner.h, k)),
        columns(std::clamp(side(outer.w, k) - x, 0, width)),
        rows(std::clamp(side(outer.h, k) - y, 0, height)) {}

  // A chroma side is the stated one, but at most half the luma side rounded up; when none is
  // stated it is half rounded down. For luma 5, a stated 8 gives 3 and a stated 0 gives 2.
  static int side(const int32_t* sides, int k) {
    if (k == 0) return sides[0];
    return sides[k] > 0 ? std::min(sides[k], half_up(sides[0])) : sides[0] / 2;
  }

  ptrdiff_t bytes(int samples) const { return ptrdiff_t{samples} * unit; }

  // The order matters: columns and rows are computed from x, y, width and height, which must be
  // initialized before them.
  int unit, x, y, width, height, columns, rows;
};

bool lies_inside(const kimgp_image& src, const kimgp_image& inner, const kimgp_image& outer) {
  // The sums are made in 64 bits, so a large offset cannot wrap round and pass.
  return std::min({src.x, src.y, inner.w[0], inner.h[0]}) >= 0 && int64_t{src.x} + inner.w[0] <= outer.w[0] &&
         int64_t{src.y} + inner.h[0] <= outer.h[0];
}

void crop_plane(const kimgp_image& src, const kimgp_image& dst, int k) {
  const Overlap part(src, dst, src, k);
  const int last_column = Overlap::side(src.w, k) - 1, last_row = Overlap::side(src.h, k) - 1;
  if (last_column < 0 || last_row < 0 || part.width == 0) return;
  for (int y = 0; y < part.height; ++y) {
    // Rows past the end repeat the last one, as the columns do below. With a source 6 wide and a
    // window 1 wide at x = 5, the chroma offset is 3, just outside the 3 chroma columns, so column
    // 2 is used.
    const uint8_t* from = plane_of(src, k).row(std::min(part.y + y, last_row));
    uint8_t* to = plane_of(dst, k).row(y);
    std::memcpy(to, from + part.bytes(part.x), part.bytes(part.columns));
    for (int x = part.columns; x < part.width; ++x) {
      std::memcpy(to + part.bytes(x), from + part.bytes(last_column), part.unit);
    }
  }
}

void pad_plane(const kimgp_image& src, const kimgp_image& dst, int k) {
  // Black in limited-range YUV; RGB black is 0 in each byte.
  constexpr uint8_t kBlackLuma = 16, kNoChroma = 128;
  const Overlap part(src, src, dst, k);
  const uint8_t yuv_black = k ? kNoChroma : kBlackLuma;
  // The fill covers the area of the picture too, so it has to come before the copy.
  fill_plane(plane_of(dst, k), dst.stride[k], dst.buf_h[k], rgb_pixel_bytes(src.fmt) ? 0 : yuv_black);
  if (part.columns == 0 || part.rows == 0) return;
  copy_plane(plane_of(src, k), part.bytes(part.columns), part.rows,
             plane_of(dst, k).from(part.bytes(part.x), part.y));
}

// The destination's format is not read, so only its planes can tell that it has another.
bool holds_window(const kimgp_image& src, const kimgp_image& dst, int k) {
  const Overlap part(src, dst, src, k);
  return room_of(dst, k).holds(part.bytes(part.width), part.height);
}

// Only the far corner of the pasted part needs checking; a plane with nothing to paste passes.
bool holds_pasted(const kimgp_image& src, const kimgp_image& dst, int k) {
  const Overlap part(src, src, dst, k);
  return part.columns == 0 || part.rows == 0 ||
         room_of(dst, k).holds(part.bytes(part.x + part.columns), part.y + part.rows);
}

}  // namespace

// The window shares the pixels and strides of the picture and owns nothing; only sizes and plane
// pointers change.
kimgp_image window_of(const kimgp_image& picture, const Rectangle& area) {
  kimgp_image window = picture;
  for (int k = 0; k < plane_count(picture.fmt); ++k) {
    const int unit = sample_bytes(picture.fmt, k);
    const bool half_height = k > 0 && picture.fmt != KIMGP_FMT_YUV422N;
    const int x = k ? area.x / 2 : area.x, y = half_height ? area.y / 2 : area.y;
    const Room room = room_of(picture, k);
    // Chroma is rounded up only as far as the row reaches: an area 5 wide asks for 3 samples, but
    // gets 2 if the row has 10 and the window starts at sample 8.
    window.w[k] =
        static_cast<int>(std::min<int64_t>(k ? half_up(area.width) : area.width, room.bytes / unit - x));
    window.h[k] = window.buf_h[k] = std::min(half_height ? half_up(area.height) : area.height, room.rows - y);
    if (picture.plane[k]) window.plane[k] = plane_of(picture, k).from(ptrdiff_t{x} * unit, y).data;
  }
  return window;
}

}  // namespace kpix::imgp::conv

using namespace kpix::imgp::conv;

int kimgp_crop(const kimgp_image* src, kimgp_image* dst) {
  const int planes = plane_count(src->fmt);
  if (!can_crop(src->fmt)) return KIMGP_ERR_UNSUPPORTED;
  if (!lies_inside(*src, *dst, *src)) return KIMGP_ERR_ARG;
  // All planes are checked before the first is written, so a refused crop leaves the destination
  // as it was.
  for (int k = 0; k < planes; ++k) {
    if (!holds_window(*src, *dst, k)) return KIMGP_ERR_ARG;
  }
  for (int k = 0; k < planes; ++k) crop_plane(*src, *dst, k);
  return KIMGP_OK;
}

int kimgp_padding(const kimgp_image* src, kimgp_image* dst) {
  if (!lies_inside(*src, *src, *dst)) return KIMGP_ERR_ARG;
  const int planes = plane_count(src->fmt);
  // Formats from KIMGP_FMT_ARGB8888 on are refused here even where kimgp_crop takes them. The
  // position is checked first, so a call wrong in both ways returns KIMGP_ERR_ARG.
  if (!can_crop(src->fmt) || src->fmt >= KIMGP_FMT_ARGB8888) return KIMGP_ERR_UNSUPPORTED;
  for (int k = 0; k < planes; ++k) {
    if (!holds_pasted(*src, *dst, k)) return KIMGP_ERR_ARG;
  }
  for (int k = 0; k < planes; ++k) pad_plane(*src, *dst, k);
  return KIMGP_OK;
}
