#include <algorithm>
#include <cstring>

#include "imgp/resize/kimgp_rsz.h"

int kimgp_rsz(const kimgp_image* src, kimgp_image* dst) {
  if (src->fmt != dst->fmt || src->w[0] < 1 || src->h[0] < 1) return KIMGP_ERR_ARG;
  if (src->fmt != KIMGP_FMT_YUV420 || src->w[0] != dst->w[0] || src->h[0] != dst->h[0]) {
    return KIMGP_ERR_UNSUPPORTED;
  }
  for (int k = 0; k < 3; ++k) {
    const int width = std::min(src->w[k], dst->w[k]);
    if (width < 1 || src->h[k] < 1) return KIMGP_ERR_ARG;
    for (ptrdiff_t y = 0; y < dst->h[k]; ++y) {
      uint8_t* row = dst->plane[k] + y * dst->stride[k];
      std::memcpy(row, src->plane[k] + std::min<ptrdiff_t>(y, src->h[k] - 1) * src->stride[k], width);
      std::fill(row + width, row + dst->w[k], row[width - 1]);
    }
  }
  return KIMGP_OK;
}
