#include "imgp/kimgp.h"

// The picture is a ramp from black to white over a sweep of colours.
void kcmn_e433890243243829403432432(kimgp_image* picture) {
  constexpr int kWidth = 64, kHeight = 20;
  for (ptrdiff_t y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      picture->plane[0][y * picture->stride[0] + x] = static_cast<uint8_t>(16 + x * 219 / (kWidth - 1));
      const ptrdiff_t chroma = y / 2 * picture->stride[1] + x / 2;
      picture->plane[1][chroma] = static_cast<uint8_t>(96 + x / 2 * 2);
      picture->plane[2][chroma] = static_cast<uint8_t>(108 + y / 2 * 4);
    }
  }
}
