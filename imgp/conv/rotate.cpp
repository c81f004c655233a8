// Copies, turns and mirror images.
#include "imgp/conv/kernel.hpp"
#include "imgp/conv/kimgp_conv.h"
#include "imgp/conv/room.hpp"

using namespace kpix::imgp::conv;

// `w` counts pixels, so each copy multiplies it by the pixel size. The 16-bit copy also rounds odd
// strides down, 641 to 640.
KIMGP_PLANE_KERNEL(kimgp_cpy_8b, copy_plane(from, w, h, to))
KIMGP_PLANE_KERNEL(kimgp_cpy_16b,
                   copy_plane(from.in_whole_pixels(2), ptrdiff_t{w} * 2, h, to.in_whole_pixels(2)))
KIMGP_PLANE_KERNEL(kimgp_cpy_24b, copy_plane(from, ptrdiff_t{w} * 3, h, to))
KIMGP_PLANE_KERNEL(kimgp_cpy_32b, copy_plane(from, ptrdiff_t{w} * 4, h, to))

// clang-format off
#define KIMGP_TURNS(size, bytes)                                                                   \
  KIMGP_PLANE_KERNEL(kimgp_rot_##size##_90l, turn_plane(from, w, h, bytes, KIMGP_ROT_90L, to))     \
  KIMGP_PLANE_KERNEL(kimgp_rot_##size##_90r, turn_plane(from, w, h, bytes, KIMGP_ROT_90R, to))     \
  KIMGP_PLANE_KERNEL(kimgp_rot_##size##_180, turn_plane(from, w, h, bytes, KIMGP_ROT_180, to))     \
  KIMGP_PLANE_KERNEL(kimgp_rot_##size##_hori, turn_plane(from, w, h, bytes, KIMGP_ROT_HORI, to))   \
  KIMGP_PLANE_KERNEL(kimgp_rot_##size##_vert, turn_plane(from, w, h, bytes, KIMGP_ROT_VERT, to))   \
  const kimgp_plane_fn kimgp_tbl_fn_rot_##size[] = {                                               \
      kimgp_cpy_##size,       kimgp_rot_##size##_90l,  kimgp_rot_##size##_90r,                     \
      kimgp_rot_##size##_180, kimgp_rot_##size##_hori, kimgp_rot_##size##_vert};
// clang-format on

KIMGP_TURNS(8b, 1)
KIMGP_TURNS(16b, 2)
KIMGP_TURNS(24b, 3)
KIMGP_TURNS(32b, 4)

int kimgp_rot(const kimgp_image* src, int rot, kimgp_image* dst) {
  // The first index is the pixel size less 1, the second the rotation code, so the entries in
  // KIMGP_TURNS must stay in the order of the codes.
  static constexpr const kimgp_plane_fn* kBySize[] = {kimgp_tbl_fn_rot_8b, kimgp_tbl_fn_rot_16b,
                                                      kimgp_tbl_fn_rot_24b, kimgp_tbl_fn_rot_32b};
  // This comes first because `rot` indexes a table below.
  if (!is_rot_code(rot)) return KIMGP_ERR_ARG;
  const int format = src->fmt;
  if ((format >= KIMGP_FMT_UYVY && !rgb_pixel_bytes(format)) || format == KIMGP_FMT_T64X32 ||
      (is_tiled(format) && rot != KIMGP_ROT_NONE)) {
    return KIMGP_ERR_UNSUPPORTED;
  }
  const int planes = plane_count(format);
  // All planes are checked before any is written, so a refused call leaves the target untouched. A
  // 640x480 source turned by 90 degrees needs rows of 480 pixels, and 640 of them.
  for (int k = 0; k < planes; ++k) {
    if (!room_of(*dst, k).holds_turned(src->w[k], src->h[k], sample_bytes(format, k), rot)) {
      return KIMGP_ERR_ARG;
    }
  }
  for (int k = 0; k < planes; ++k) {
    kBySize[sample_bytes(format, k) - 1][rot](src->plane[k], src->w[k], src->h[k], src->stride[k],
                                              dst->stride[k], dst->plane[k]);
  }
  return KIMGP_OK;
}

int kimgp_cpy(const kimgp_image* src, kimgp_image* dst) {
  if (src->fmt != dst->fmt) return KIMGP_ERR_ARG;
  // RGB formats of 3 or 4 bytes are refused here, although kimgp_rot takes them with
  // KIMGP_ROT_NONE; the 16-bit ones pass. kimgp_rot does not compare the formats, so the check
  // above is the only one.
  return rgb_pixel_bytes(src->fmt) > 2 ? KIMGP_ERR_UNSUPPORTED : kimgp_rot(src, KIMGP_ROT_NONE, dst);
}
