// Which kernel converts a pair of formats.
#include <algorithm>
#include <span>
#include <utility>

#include "common/memory.hpp"
#include "imgp/conv/kernel.hpp"
#include "imgp/conv/kimgp_conv.h"
#include "imgp/conv/room.hpp"
#include "imgp/conv/tiles.hpp"
#include "platform/targets.hpp"

namespace kpix::imgp::conv {
namespace {

// A row of a table that is searched from the top, so the first of two rows for the same pair would
// win.
struct Pair {
  int16_t from, to;
  kimgp_csc_fn kernel;
};

// Pastes the names together and brings its own comma, so the rows have none: ROW(NV12, YV12,
// nv12_to_yv12) becomes {KIMGP_FMT_NV12, KIMGP_FMT_YV12, kimgp_csc_nv12_to_yv12}.
#define ROW(FROM, TO, name) {KIMGP_FMT_##FROM, KIMGP_FMT_##TO, kimgp_csc_##name},
// Both forms take the fixed format first. ROW_FROM makes it the source and ROW_TO the destination:
// nv12 with rgb565 names nv12_to_rgb565 in one and rgb565_to_nv12 in the other.
#define ROW_FROM(from, FROM, to, TO) ROW(FROM, TO, from##_to_##to)
#define ROW_TO(to, TO, from, FROM) ROW(FROM, TO, from##_to_##to)

// clang-format off
constexpr Pair kPlain[] = {
    KIMGP_FOR_EACH_RGB(ROW_FROM, yuv420, YUV420)
    KIMGP_FOR_EACH_RGB(ROW_FROM, yv12, YV12)
    KIMGP_FOR_EACH_RGB(ROW_FROM, yuv422n, YUV422N)
    KIMGP_FOR_EACH_RGB(ROW_FROM, yuv444, YUV444)
    KIMGP_FOR_EACH_RGB(ROW_FROM, nv12, NV12)
    KIMGP_FOR_EACH_RGB(ROW_FROM, nv21, NV21)
    KIMGP_FOR_EACH_RGB(ROW_FROM, uyvy, UYVY)
    KIMGP_FOR_EACH_RGB(ROW_FROM, yuyv, YUYV)
    KIMGP_FOR_EACH_RGB(ROW_FROM, t64x32, T64X32)
    KIMGP_FOR_EACH_RGB(ROW_TO, yuv420, YUV420)
    KIMGP_FOR_EACH_RGB(ROW_TO, yv12, YV12)
    KIMGP_FOR_EACH_RGB(ROW_TO, nv12, NV12)
    KIMGP_FOR_EACH_RGB(ROW_TO, nv21, NV21)
    ROW(YUV400, RGB565, yuv400_to_rgb565)
    ROW(YUV400, RGB888, yuv400_to_rgb888)
    ROW(YUV420, YUV422N, yuv420_to_yuv422n)
    ROW(YUV420, YV12, yuv420_to_yv12)
    ROW(YUV420, NV12, yuv420_to_nv12)
    ROW(YUV420, NV21, yuv420_to_nv21)
    ROW(YUV420, T64X32, yuv420_to_t64x32)
    ROW(YUV422N, YUV420, yuv422n_to_yuv420)
    ROW(YUV422N, YV12, yuv422n_to_yv12)
    ROW(YUV444, YUV420, yuv444_to_yuv420)
    ROW(YV16, YUV420, yv16_to_yuv420)
    ROW(YV16, YV12, yv16_to_yv12)
    ROW(NV12, YUV420, nv12_to_yuv420)
    ROW(NV12, YV12, nv12_to_yv12)
    ROW(NV12, NV21, nv21_to_nv12)
    ROW(NV21, YUV420, nv21_to_yuv420)
    ROW(NV21, YV12, nv21_to_yv12)
    ROW(NV21, NV12, nv21_to_nv12)
    ROW(YUV422W, RGB565, yuv422w_to_rgb565)
    ROW(YUV422W, BGR565, yuv422w_to_bgr565)
    ROW(T64X32, YUV420, t64x32_to_yuv420)
    ROW(T64X32, YV12, t64x32_to_yv12)
    ROW(T64X32, NV12, t64x32_to_nv12)
    ROW(T64X32, NV21, t64x32_to_nv21)
    ROW(T16X16, YUV420, t16x16_to_yuv420)
    ROW(T16X16, NV12, t16x16_to_nv12)
    ROW(T16X16, RGBA8888, t16x16_to_rgba8888)
    ROW(T8X8, RGBA8888, t8x8_to_rgba8888)
    ROW(T256X16, RGBA8888, t256x16_to_rgba8888)
    ROW(YUYV, YUV420, yuyv_to_yuv420)
    ROW(RGB565, RGBA8888, rgb565_to_rgba8888)
    ROW(RGB888, RGB565, rgb888_to_rgb565)
    ROW(RGBA8888, RGB565, rgba8888_to_rgb565)
    ROW(RGBA8888, YUV444, rgba8888_to_yuv444)
    ROW(ARGB8888, YUV444, argb8888_to_yuv444)
};

// There is no row for YV12, because kimgp_csc_dither presents such a source as YUV420 before it
// searches.
constexpr Pair kDithered[] = {
    ROW(YUV400, RGB565, yuv400_to_rgb565_dither)
    ROW(YUV420, RGB565, yuv420_to_rgb565_dither)
    ROW(YUV420, BGR565, yuv420_to_bgr565_dither)
    ROW(YUV422N, RGB565, yuv422n_to_rgb565_dither)
    ROW(YUV422N, BGR565, yuv422n_to_bgr565_dither)
    ROW(YUV422W, RGB565, yuv422w_to_rgb565_dither)
    ROW(YUV422W, BGR565, yuv422w_to_bgr565_dither)
    ROW(YUV444, RGB565, yuv444_to_rgb565_dither)
    ROW(YUV444, BGR565, yuv444_to_bgr565_dither)
    ROW(RGB888, RGB565, rgb888_to_rgb565_dither)
};

constexpr Pair kSecondFamily[] = {
    ROW(YUV420, RGB888, yuv420_to_rgb888_new)
    ROW(YUV420, RGBA8888, yuv420_to_rgba8888_new)
    ROW(YUV420, BGRA8888, yuv420_to_bgra8888_bt709)
    ROW(YUV422N, RGB888, yuv422n_to_rgb888_new)
    ROW(YUV422N, RGBA8888, yuv422n_to_rgba8888_new)
    ROW(NV12, RGB888, nv12_to_rgb888_new)
    ROW(NV12, RGBA8888, nv12_to_rgba8888_new)
    ROW(NV21, BGR888, nv21_to_bgr888_new)
    ROW(NV21, RGBA8888, nv21_to_rgba8888_new)
    ROW(NV21, BGRA8888, nv21_to_bgra8888_bt709)
    ROW(RGB888, YUV420, rgb888_to_yuv420_new)
    ROW(RGB888, NV12, rgb888_to_nv12_new)
    ROW(RGB888, NV21, rgb888_to_nv21_new)
    ROW(RGBA8888, YUV420, rgba8888_to_yuv420_new)
    ROW(RGBA8888, NV12, rgba8888_to_nv12_new)
    ROW(RGBA8888, NV21, rgba8888_to_nv21_new)
    ROW(BGRA8888, YUV420, bgra8888_to_yuv420_bt709)
    ROW(BGRA8888, NV21, bgra8888_to_nv21_bt709)
};

constexpr Pair kBt601FullRange[] = {
    ROW(RGBA8888, YUV420, bt601_fr_rgba8888_to_yuv420)
    ROW(RGBA8888, NV12, bt601_fr_rgba8888_to_nv12)
    ROW(RGBA8888, NV21, bt601_fr_rgba8888_to_nv21)
};

constexpr Pair kJfif[] = {
    ROW(RGBA8888, YUV420, jfif_rgba8888_to_yuv420)
};

constexpr Pair kBt709[] = {
    ROW(RGBA8888, NV12, bt709_rgba8888_to_nv12)
    ROW(RGBA8888, NV21, bt709_rgba8888_to_nv21)
};
// clang-format on

kimgp_csc_fn find_kernel(std::span<const Pair> pairs, int from, int to) {
  // A pair without a row gives null, which the caller has to expect.
  const auto found =
      std::ranges::find_if(pairs, [=](const Pair& pair) { return pair.from == from && pair.to == to; });
  return found == pairs.end() ? nullptr : found->kernel;
}

// A kernel is told the source's size but not the destination's, and reports nothing back. The
// destination's room must therefore be settled before this call.
int run(kimgp_csc_fn kernel, const kimgp_image& src, const kimgp_image& dst) {
  kernel(src.plane, src.w, src.h, src.stride, dst.stride, dst.plane);
  return KIMGP_OK;
}

// Some kernels give an odd last column and row 4:2:0 chroma of their own. A plane without room for that is
// made in a roomier copy, of which it takes what it holds.
int run_within_chroma(kimgp_csc_fn kernel, const kimgp_image& src, const kimgp_image& dst) {
  // For interleaved chroma this is 1, and as a shift it doubles the bytes. A 5x5 picture has 3x3
  // chroma samples: 3 bytes a row in a plane of its own, 6 in pairs.
  const bool paired = has_chroma_pairs(dst.fmt);
  if (!paired && dst.fmt != KIMGP_FMT_YUV420 && dst.fmt != KIMGP_FMT_YV12) return run(kernel, src, dst);
  const int64_t bytes = int64_t{half_up(src.w[0])} << paired;
  const int rows = half_up(src.h[0]);
  kimgp_image roomy = dst;
  // A block left empty marks a plane that the kernel writes directly; the loop after the kernel
  // relies on it.
  AlignedBlock<uint8_t> copies[3];
  const auto copy = [&](int k, const kimgp_image& from, const kimgp_image& to) {
    // The limit is the real destination's room in both directions, because the copy is the larger
    // of the two.
    const Room room = room_of(dst, k);
    // Half a pair is no use.
    const auto held = static_cast<ptrdiff_t>(std::min(room.bytes, bytes) >> paired << paired);
    copy_plane(plane_of(from, k), held, std::min(room.rows, rows), plane_of(to, k));
  };
  // Interleaved chroma has only plane 1 to look at, separate chroma has planes 1 and 2.
  for (int k = 1; k < 3 - paired; ++k) {
    if (dst.stride[k] == 0 || room_of(dst, k).holds(bytes, rows)) continue;
    // A failed allocation returns before the kernel has run, so the destination is still
    // untouched.
    if (!copies[k].allocate_for_overwrite(bytes * rows)) return KIMGP_ERR_ARG;
    roomy.plane[k] = copies[k].data();
    roomy.stride[k] = static_cast<int32_t>(bytes);
    // What the destination holds now goes into the copy first. The block starts uninitialised, and
    // bytes that the kernel leaves alone would otherwise come back as garbage.
    copy(k, dst, roomy);
  }
  run(kernel, src, roomy);
  for (int k = 1; k < 3; ++k) {
    if (copies[k].data()) copy(k, roomy, dst);
  }
  return KIMGP_OK;
}

// A single column or row may have lost its chroma to the rounding of the plane's size.
bool has_chroma_sample(const kimgp_image& src) {
  constexpr int kPackedGroup = 4;
  // In YUYV four bytes carry two pixels and their shared chroma, so a row shorter than that lacks
  // part of it.
  if (src.fmt == KIMGP_FMT_YUYV) return room_of(src, 0).holds(kPackedGroup, 1);
  if (src.fmt == KIMGP_FMT_YUV400 || rgb_pixel_bytes(src.fmt)) return true;
  return room_of(src, 1).holds(1, 1) && room_of(src, 2).holds(1, 1);
}

// To RGB, for the operations that take a picture of any size.
int run_at_any_size(kimgp_csc_fn kernel, const kimgp_image& src, int rot, const kimgp_image& dst) {
  // A null kernel is refused here, so the callers can pass on a lookup's result as it is.
  if (!kernel || !has_chroma_sample(src)) return KIMGP_ERR_UNSUPPORTED;
  // An RGB destination has one plane, so plane 0 is all there is to check, at the size the source
  // has after the turn.
  const bool held = room_of(dst, 0).holds_turned(src.w[0], src.h[0], rgb_pixel_bytes(dst.fmt), rot);
  return held ? run(kernel, src, dst) : KIMGP_ERR_ARG;
}

// Compares the first plane only and allows a larger destination. Chroma that is short of room is
// left to run_within_chroma.
bool fits(const kimgp_image& src, const kimgp_image& dst) {
  return src.w[0] <= dst.w[0] && src.h[0] <= dst.h[0];
}

int convert(std::span<const Pair> pairs, const kimgp_image& src, const kimgp_image& dst) {
  if (const int refusal = check_formats_and_sides(src, dst)) return refusal;
  const kimgp_csc_fn kernel = find_kernel(pairs, src.fmt, dst.fmt);
  // The pair is looked up before the sizes are compared, so a missing kernel is reported as
  // unsupported even when the picture would not fit either.
  if (!kernel) return KIMGP_ERR_UNSUPPORTED;
  return fits(src, dst) ? run_within_chroma(kernel, src, dst) : KIMGP_ERR_ARG;
}

int convert_by_standard(const kimgp_image* src, kimgp_image* dst) {
  // One side naming a standard is enough, and BT.709 is asked for first: BT601_FR into BT709 goes
  // to kimgp_csc_bt709. If both sides say plain BT601, the answer is unsupported.
  const auto either_is = [=](int standard) { return src->csc_std == standard || dst->csc_std == standard; };
  if (either_is(KIMGP_CSC_STD_BT709)) return kimgp_csc_bt709(src, dst);
  if (either_is(KIMGP_CSC_STD_BT709_FR)) return kimgp_csc_bt709_fr(src, dst);
  return either_is(KIMGP_CSC_STD_BT601_FR) ? kimgp_csc_bt601_fr(src, dst) : KIMGP_ERR_UNSUPPORTED;
}

// YUV420 rounds an odd chroma size up, where the destination may round it down.
int convert_to_smaller_chroma(kimgp_image src, const kimgp_image& dst) {
  if (!fits(src, dst)) return KIMGP_ERR_ARG;
  // Both chroma planes are held to the width of the destination's plane 1, as interleaved chroma
  // has no plane 2 to ask. A picture 5 wide has 3 chroma columns, and a destination that rounded
  // down to 2 takes 2. The source is a copy by value, so the caller's sizes stay.
  for (int k = 1; k < 3; ++k) src.w[k] = limit_to(src.w[k], dst.w[1]);
  // 4:2:2 has twice the chroma rows of 4:2:0, so this way doubles them and does not use the
  // table's kernel.
  if (dst.fmt == KIMGP_FMT_YUV422N) {
    double_chroma_rows(conversion_of(src, dst), dst.h[1]);
    return KIMGP_OK;
  }
  src.h[1] = limit_to(src.h[1], dst.h[1]);
  // The lookup is not tested for null, so kPlain must keep a YUV420 row for each format with
  // chroma pairs.
  return run(find_kernel(kPlain, src.fmt, dst.fmt), src, dst);
}

// The size comes from the source's plane, so the caller must have checked the destination's plane
// for room.
void run_on_plane(kimgp_plane_fn kernel, const kimgp_image& src, int from, const kimgp_image& dst, int to) {
  kernel(src.plane[from], src.w[from], src.h[from], src.stride[from], dst.stride[to], dst.plane[to]);
}

}  // namespace
}  // namespace kpix::imgp::conv

namespace kpix::imgp::conv {
namespace {

int convert_any(const kimgp_image* src, kimgp_image* dst) {
  constexpr int kT256x16Narrowest = 1281;
  if (const int refusal = check_formats_and_sides(*src, *dst)) return refusal;
  const int from = src->fmt, to = dst->fmt;
  // Only RGB to YUV with a standard named on both sides goes this way, and it does not fall back
  // on kPlain. The comparison relies on the YUV formats being numbered below KIMGP_FMT_RGB565.
  if (src->csc_std && dst->csc_std && rgb_pixel_bytes(from) && to < KIMGP_FMT_RGB565) {
    return convert_by_standard(src, dst);
  }
  // The kernel is used only for widths from 1281 to kT256x16Width; others are refused before the
  // lookup.
  if (from == KIMGP_FMT_T256X16 && (src->w[0] < kT256x16Narrowest || src->w[0] > kT256x16Width)) {
    return KIMGP_ERR_UNSUPPORTED;
  }
  if (from == KIMGP_FMT_YUV420 && (has_chroma_pairs(to) || to == KIMGP_FMT_YUV422N)) {
    return convert_to_smaller_chroma(*src, *dst);
  }
  kimgp_image part = *src;
  // This pair is cropped to what both pictures have, where others refuse a source that is too
  // large: 64x48 into 60x50 converts 60x48.
  if (from == KIMGP_FMT_RGBA8888 && to == KIMGP_FMT_NV21) {
    part.w[0] = std::min(src->w[0], dst->w[0]);
    part.h[0] = std::min(src->h[0], dst->h[0]);
  }
  return convert(kPlain, part, *dst);
}

}  // namespace

// Each build's table names its own kernels.
KPIX_ROAD_ENTRY(csc, convert_any);

}  // namespace kpix::imgp::conv

using namespace kpix::imgp::conv;

int kimgp_csc(const kimgp_image* src, kimgp_image* dst) { return KPIX_ROAD(csc, convert_any)(src, dst); }

int kimgp_csc_new(const kimgp_image* src, kimgp_image* dst) { return convert(kSecondFamily, *src, *dst); }
int kimgp_csc_bt601_fr(const kimgp_image* src, kimgp_image* dst) {
  return convert(kBt601FullRange, *src, *dst);
}
int kimgp_csc_jfif(const kimgp_image* src, kimgp_image* dst) { return convert(kJfif, *src, *dst); }
// The table is empty, so a pair that passes the format checks is still unsupported.
// convert_by_standard sends full-range BT.709 here.
int kimgp_csc_bt709_fr(const kimgp_image* src, kimgp_image* dst) { return convert({}, *src, *dst); }

int kimgp_csc_bt709(const kimgp_image* src, kimgp_image* dst) {
  // The sizes must be equal here, where convert alone would accept a larger destination.
  if (src->w[0] != dst->w[0] || src->h[0] != dst->h[0]) return KIMGP_ERR_ARG;
  return convert(kBt709, *src, *dst);
}

int kimgp_csc_dither(const kimgp_image* src, kimgp_image* dst) {
  if (src->fmt == KIMGP_FMT_YUV420 && dst->fmt == KIMGP_FMT_YUV420) {
    // All three planes are checked before one is written, so a refusal leaves the destination as
    // it was.
    for (int k = 0; k < 3; ++k) {
      if (!room_of(*dst, k).holds(src->w[k], src->h[k])) return KIMGP_ERR_ARG;
    }
    // Only the luma is dithered; the chroma planes are copied.
    for (int k = 0; k < 3; ++k) run_on_plane(k == 0 ? kimgp_dit_8b : kimgp_cpy_8b, *src, k, *dst, k);
    return KIMGP_OK;
  }
  kimgp_image view = *src;
  if (view.fmt == KIMGP_FMT_YV12) {
    view.fmt = KIMGP_FMT_YUV420;
    // YV12 is YUV420 with its two chroma planes in the other order, so swapping pointers and
    // strides is enough. No pixels move, and the caller's description is not changed.
    std::swap(view.plane[1], view.plane[2]);
    std::swap(view.stride[1], view.stride[2]);
  }
  return run_at_any_size(find_kernel(kDithered, view.fmt, dst->fmt), view, KIMGP_ROT_NONE, *dst);
}

int kimgp_csc_rot(const kimgp_image* src, int rot, kimgp_image* dst) {
  const int from = src->fmt, to = dst->fmt;
  // The rotation is tested here because it indexes the kernel tables below.
  if (from == to || !is_rot_code(rot)) return KIMGP_ERR_ARG;
  if (from == KIMGP_FMT_YUYV && to == KIMGP_FMT_BGRA8888) {
    return run_at_any_size(kimgp_csc_rot_yuyv2bgra8888[rot], *src, rot, *dst);
  }
  // A null entry means that this rotation has no chroma kernel, which is reported as unsupported.
  const kimgp_plane_fn chroma = kimgp_tbl_fn_csc_1x2_to_1x1_rot[rot];
  if (!chroma || (from != KIMGP_FMT_YUV422N && from != KIMGP_FMT_YV16) ||
      (to != KIMGP_FMT_YUV420 && to != KIMGP_FMT_YV12)) {
    return KIMGP_ERR_UNSUPPORTED;
  }
  if (!room_of(*dst, 0).holds_turned(src->w[0], src->h[0], 1, rot)) return KIMGP_ERR_ARG;
  // Both chroma planes are checked before the luma is written, so a refusal never leaves half a
  // picture.
  for (int i = 0; i < 2; ++i) {
    // The formats may store the two chroma planes in opposite orders, so chroma_slot finds the
    // same component's plane on each side.
    const int k = chroma_slot(from, i);
    // 4:2:2 chroma has a row for each luma row and 4:2:0 one for every two, so 48 rows need 24.
    // After a quarter turn those 24 are the columns.
    if (!room_of(*dst, chroma_slot(to, i)).holds_turned(src->w[k], src->h[k] / 2, 1, rot)) {
      return KIMGP_ERR_ARG;
    }
  }
  run_on_plane(kimgp_tbl_fn_rot_8b[rot], *src, 0, *dst, 0);
  for (int i = 0; i < 2; ++i) run_on_plane(chroma, *src, chroma_slot(from, i), *dst, chroma_slot(to, i));
  return KIMGP_OK;
}
