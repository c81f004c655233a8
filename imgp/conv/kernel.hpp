// From the C arguments of an exported kernel to the function that does the work.
#pragma once

#include <algorithm>

#include "imgp/conv/kimgp_conv_kernels.h"
#include "imgp/conv/plane.hpp"

namespace kpix::imgp::conv {

// kimgp_csc refuses a picture with a shorter side.
inline constexpr int kSmallestSide = 8;

inline int check_formats_and_sides(const kimgp_image& src, const kimgp_image& dst) {
  if (src.fmt == dst.fmt) return KIMGP_ERR_ARG;
  return std::min({src.w[0], src.h[0], dst.w[0], dst.h[0]}) < kSmallestSide ? KIMGP_ERR_UNSUPPORTED
                                                                            : KIMGP_OK;
}

// The arguments of a kimgp_csc_fn.
struct Conversion {
  uint8_t* const* src_planes;
  const int32_t* w;
  const int32_t* h;
  const int32_t* src_strides;
  const int32_t* dst_strides;
  uint8_t* const* dst_planes;

  int width() const { return w[0]; }
  int height() const { return h[0]; }
  Source src(int k = 0) const { return {src_planes[k], src_strides[k]}; }
  Plane dst(int k = 0) const { return {dst_planes[k], dst_strides[k]}; }

  // For the kernels whose callers may give no strides.
  Source src_or_packed(int k, ptrdiff_t row_bytes) const {
    return {src_planes[k], src_strides && src_strides[k] ? src_strides[k] : row_bytes};
  }
  Plane dst_or_packed(int k, ptrdiff_t row_bytes) const {
    return {dst_planes[k], dst_strides && dst_strides[k] ? dst_strides[k] : row_bytes};
  }
};

inline Conversion conversion_of(const kimgp_image& src, const kimgp_image& dst) {
  return {src.plane, src.w, src.h, src.stride, dst.stride, dst.plane};
}

// Of two chroma planes, the slot of U (`component` 0) or V (1); of a pair, the byte is one less.
constexpr int chroma_slot(int format, int component) {
  const bool v_first = format == KIMGP_FMT_YV12 || format == KIMGP_FMT_YV16 || format == KIMGP_FMT_NV21;
  return 1 + (component ^ v_first);
}

// YUV420 to YUV422N, writing no more than `chroma_rows` rows of chroma.
void double_chroma_rows(const Conversion& c, int chroma_rows);

}  // namespace kpix::imgp::conv

// Defines an exported kernel as one call, in which `c` is the Conversion.
#define KIMGP_CSC_KERNEL(name, ...)                                                             \
  void name(uint8_t* const* src, const int32_t* w, const int32_t* h, const int32_t* src_stride, \
            const int32_t* dst_stride, uint8_t* const* dst) {                                   \
    const kpix::imgp::conv::Conversion c = {src, w, h, src_stride, dst_stride, dst};            \
    __VA_ARGS__;                                                                                \
  }

// The same for a kimgp_plane_fn, with `from`, `w`, `h` and `to`.
#define KIMGP_PLANE_KERNEL(name, ...)                                                         \
  void name(const uint8_t* src, int w, int h, int src_stride, int dst_stride, uint8_t* dst) { \
    const kpix::imgp::conv::Source from = {src, src_stride};                                  \
    const kpix::imgp::conv::Plane to = {dst, dst_stride};                                     \
    __VA_ARGS__;                                                                              \
  }

// Calls X(..., word, FORMAT) for each RGB format: `word` as in the kernels' names, FORMAT as in kimgp_fmt.
// clang-format off
#define KIMGP_FOR_EACH_RGB(X, ...)                                      \
  X(__VA_ARGS__, rgb565, RGB565)     X(__VA_ARGS__, bgr565, BGR565)     \
  X(__VA_ARGS__, rgb888, RGB888)     X(__VA_ARGS__, bgr888, BGR888)     \
  X(__VA_ARGS__, rgba8888, RGBA8888) X(__VA_ARGS__, bgra8888, BGRA8888) \
  X(__VA_ARGS__, argb8888, ARGB8888) X(__VA_ARGS__, abgr8888, ABGR8888)
// clang-format on
