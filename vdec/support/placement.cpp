// Which part of a decoded picture goes to which part of the output.
#include <algorithm>

#include "imgp/conv/window.hpp"
#include "imgp/resize/kimgp_rsz.h"
#include "vdec/support/kpixc.h"

namespace kpix {
namespace {

using imgp::conv::Rectangle;
using imgp::conv::window_of;

int even(int value) { return value & ~1; }

// a * b / c, at most `limit`, made even. Placed sizes are defined by the single-precision quotient.
int scaled_side(int a, int b, int c, int limit) {
  const float quotient = static_cast<float>(int64_t{a} * b) / static_cast<float>(c);
  return even(static_cast<int>(std::min<double>(quotient, limit)));
}

// Above 0 when `picture` is relatively wider than `out`, below 0 when it is taller.
int64_t compare_shapes(const kimgp_image& picture, const kimgp_image& out) {
  return int64_t{picture.w[0]} * out.h[0] - int64_t{out.w[0]} * picture.h[0];
}

void cut_side(int32_t (&sides)[4], int limit) {
  if (limit < 1 || limit >= sides[0]) return;
  sides[0] = limit;
  sides[1] = sides[2] = limit / 2;
}

// The centre of `picture` that has the shape of `out`.
Rectangle centre_to_fill(const kimgp_image& picture, const kimgp_image& out) {
  const int width = picture.w[0], height = picture.h[0];
  int x = 0, y = 0;
  if (compare_shapes(picture, out) < 0) {
    y = even((height - scaled_side(width, out.h[0], out.w[0], height)) / 2);
  } else {
    x = even((width - scaled_side(out.w[0], height, out.h[0], width)) / 2);
  }
  return {x, y, width - 2 * x, height - 2 * y};
}

// The largest part of `out` that has the shape of `picture`.
Rectangle area_to_fit(const kimgp_image& picture, const kimgp_image& out, int options) {
  const auto offset = [options](int margin, int at_start, int at_end) {
    return options & at_start ? 0 : even(options & at_end ? margin : margin / 2);
  };
  if (compare_shapes(picture, out) > 0) {
    const int height = scaled_side(out.w[0], picture.h[0], picture.w[0], out.h[0]);
    return {0, offset(out.h[0] - height, KPIX_PLACE_TOP, KPIX_PLACE_BOTTOM), even(out.w[0]), height};
  }
  const int width = scaled_side(picture.w[0], out.h[0], picture.h[0], out.w[0]);
  return {offset(out.w[0] - width, KPIX_PLACE_LEFT, KPIX_PLACE_RIGHT), 0, width, even(out.h[0])};
}

}  // namespace
}  // namespace kpix

int kpixcd_rsz(kimgp_image* decoded, kpixcd_param* param, const kimgp_image* out, kpixcd_result* res) {
  using namespace kpix;
  if (!decoded || !param || !out || out->w[0] < 1 || out->h[0] < 1) return KPIXCD_ERR_ARG;
  if (decoded->w[0] < 1 || decoded->h[0] < 1) return KPIXCD_ERR_DECODE;
  cut_side(decoded->w, param->width);
  cut_side(decoded->h, param->height);

  kimgp_image source = *decoded, destination = *out;
  if ((param->options & KPIX_PLACE_FILL) == KPIX_PLACE_FILL) {
    source = window_of(*decoded, centre_to_fill(*decoded, *out));
    destination = window_of(*out, {0, 0, out->w[0], out->h[0]});
  } else if (param->options & KPIX_PLACE_FIT) {
    if (param->options & KPIX_PLACE_PACKED) {
      param->options = KPIX_PLACE_FIT | KPIX_PLACE_PACKED | KPIX_PLACE_TOP | KPIX_PLACE_LEFT;
    }
    const Rectangle area = area_to_fit(*decoded, *out, param->options);
    if (area.width > 0 || area.height > 0) {
      destination = window_of(*out, area);
      if (res) {
        res->placed_width = area.width;
        res->placed_height = area.height;
        res->x = area.x;
        res->y = area.y;
      }
    }
  }
  return kimgp_rsz(&source, &destination) == KIMGP_OK ? KPIXCD_OK : KPIXCD_ERR_DECODE;
}
