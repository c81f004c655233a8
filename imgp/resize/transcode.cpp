/*
 * Chains colour conversion, scaling and rotation, with intermediate pictures that the caller holds
 * between calls. The init functions allocate those pictures, the run functions fill them stage by
 * stage, and the deinit functions free them. One family converts to NV12 first and picks a scaler
 * by size; the other hands scaling to kimgp_rsz_new with its context and row lists. Without a
 * rotation the scaler writes straight into the destination and the turn picture is left alone, so
 * the rotation argument must agree between init, run and deinit.
 */
#include <utility>

#include "common/arithmetic.hpp"
#include "common/memory.hpp"
#include "imgp/conv/kimgp_conv.h"
#include "imgp/resize/dct.hpp"
#include "imgp/resize/fixed_ratio.hpp"
#include "imgp/resize/kimgp_rsz.h"
#include "imgp/resize/kimgp_rsz_fixed.h"
#include "imgp/resize/kimgp_txc.h"

namespace kpix::imgp::resize {
namespace {

// KIMGP_ROT_NONE passes too, so callers test for it separately.
bool is_turn(int rot) { return rot >= KIMGP_ROT_NONE && rot <= KIMGP_ROT_180; }

// One block for all the planes, which plane[0] owns.
bool allocate_planes(kimgp_image& picture, int count) {
  // Entry k + 1 is where plane k ends, so four entries serve at most three planes. Strides and row
  // counts must be set beforehand. A 1280x720 NV12 picture gives 0, 921600 and 1382400. The
  // product is taken in 64 bits so that large planes do not overflow an int.
  uint64_t starts[4] = {};
  for (int k = 0; k < count; ++k) {
    starts[k + 1] = starts[k] + uint64_t{1} * picture.stride[k] * picture.buf_h[k];
  }
  AlignedBlock<uint8_t> block;
  if (!block.allocate(starts[count])) return false;
  uint8_t* bytes = block.release();
  for (int k = 0; k < count; ++k) picture.plane[k] = bytes + starts[k];
  return true;
}

// The other plane pointers lie inside the block of plane[0] and must not be freed themselves.
// Clearing the picture leaves no pointer to the freed block.
void free_planes(kimgp_image& picture) {
  kcmn_mfree_align32(picture.plane[0]);
  picture = {};
}

// The size is what the picture shows; the room is what its memory holds, as bytes per row and
// number of rows.
void set_plane(kimgp_image& picture, int plane, Size size, Size room) {
  picture.w[plane] = size.w;
  picture.h[plane] = size.h;
  picture.stride[plane] = room.w;
  picture.buf_h[plane] = room.h;
}

void copy_geometry(kimgp_image& to, int to_plane, const kimgp_image& from, int from_plane) {
  set_plane(to, to_plane, size_of(from, from_plane), {from.stride[from_plane], from.buf_h[from_plane]});
}

// Odd sizes round down, so 721 rows have 360 chroma rows.
Size half_of(Size size) { return {size.w >> 1, size.h >> 1}; }

bool allocate_nv12(kimgp_image& picture, Size size) {
  picture.fmt = KIMGP_FMT_NV12;
  set_plane(picture, 0, size, size);
  // The chroma width counts Cb/Cr pairs but the stride counts bytes: 1280x720 has a 640x360 plane
  // with a stride of 1280.
  set_plane(picture, 1, half_of(size), {size.w, size.h >> 1});
  return !size.is_empty() && allocate_planes(picture, 2);
}

bool has_size(const kimgp_image& nv12, Size size) {
  return size_of(nv12) == size && size_of(nv12, 1) == half_of(size);
}

bool is_either_way(Size size, Size landscape) {
  return size == landscape || size.turned(KIMGP_ROT_90L) == landscape;
}

// Into `scaled`, which is the picture of size `final` before its turn.
int scale(const kimgp_image& src, kimgp_image& scaled, Size final) {
  if (has_size(src, k720p) && has_size(scaled, kQhd)) return kimgp_txc_rsz_720p_qhd(&src, &scaled);
  if (has_size(src, k1080p) && has_size(scaled, kQhd)) return kimgp_txc_rsz_1080p_qhd(&src, &scaled);
  if (has_size(src, k1080p) && has_size(scaled, k720p)) return kimgp_txc_rsz_1080p_720p(&src, &scaled);
  // The special scaler gets ratios strictly between 2 and 8 whose whole quotients agree. From
  // 1920x1080, 480x270 gives 4 and 4 and qualifies, while 270x480 gives 7 and 2 and does not. The
  // test uses the size after the turn, and the caller has already refused an empty one, which
  // would divide by zero.
  if (!is_either_way(final, kQhd) && !is_either_way(final, k720p) &&
      src.w[0] / final.w == src.h[0] / final.h && src.w[0] > int64_t{2} * final.w &&
      src.w[0] < int64_t{8} * final.w) {
    // An unsupported case falls through to the general scaler; any other result, errors included,
    // is final.
    if (const int result = kimgp_rsz_8b_down_special(&src, &scaled); result != KIMGP_ERR_UNSUPPORTED) {
      return result;
    }
  }
  return kimgp_rsz(&src, &scaled);
}

void set_turned_geometry(kimgp_image& dst, const kimgp_image& turn, int rot) {
  const bool is_planar = turn.fmt == KIMGP_FMT_YUV420;
  const bool is_tile_layout = dst.csc_std == dct::kTileLayout;
  // Other formats and layouts keep the geometry that the caller put into dst.
  if (!is_planar &&
      !(turn.fmt == KIMGP_FMT_NV12 && (is_tile_layout || dst.csc_std == dct::kMacroblockLayout))) {
    return;
  }
  const Size size = size_of(turn).turned(rot);
  if (rot == KIMGP_ROT_180) {
    // The picture keeps its shape upside down. The third plane takes its geometry from the second.
    for (int k = 0; k < (is_planar ? 3 : 2); ++k) copy_geometry(dst, k, turn, std::min(k, 1));
  } else if (is_planar) {
    // A quarter turn exchanges stride and row count along with the size. A 640x360 picture with
    // 368 rows of room becomes 360x640 with a stride of 368, and its chroma planes get a stride of
    // 184.
    const Size room{turn.buf_h[0], turn.stride[0]};
    set_plane(dst, 0, size, room);
    for (const int k : {1, 2}) set_plane(dst, k, half_of(size), half_of(room));
  } else {
    const Size block = is_tile_layout ? dct::kTileBlock : dct::kMacroblock;
    const Size room{round_up(size.w, block.w), round_up(size.h, block.h)};
    set_plane(dst, 0, size, room);
    // The tile layout halves the padded luma rows, whereas the macroblock layout halves the height
    // first and pads the result to a whole block.
    set_plane(dst, 1, half_of(size), {room.w, is_tile_layout ? room.h >> 1 : round_up(size.h >> 1, block.h)});
  }
}

}  // namespace
}  // namespace kpix::imgp::resize

using namespace kpix::imgp::resize;

int kimgp_txc_csc_rsz_rot_init(const kimgp_image* src, const kimgp_image* dst, int rot, kimgp_image* conv,
                               kimgp_image* turn) {
  if (!is_turn(rot)) return KIMGP_ERR_ARG;
  *conv = {};
  // Clearing both pictures before the first allocation lets the clean-up below find null planes
  // instead of stale pointers. With no rotation, turn is never touched.
  if (rot != KIMGP_ROT_NONE) *turn = {};
  if (allocate_nv12(*conv, size_of(*src)) &&
      (rot == KIMGP_ROT_NONE || allocate_nv12(*turn, size_of(*dst).turned(rot)))) {
    return KIMGP_OK;
  }
  kimgp_txc_csc_rsz_rot_deinit(rot, conv, turn);
  return KIMGP_ERR_ARG;
}

int kimgp_txc_csc_rsz_rot(const kimgp_image* src, kimgp_image* dst, int rot, kimgp_image* conv,
                          kimgp_image* turn) {
  const bool needs_conversion =
      src->fmt == KIMGP_FMT_YUV420 || src->fmt == KIMGP_FMT_T64X32 || src->fmt == KIMGP_FMT_T16X16;
  if ((!needs_conversion && src->fmt != KIMGP_FMT_NV12) || dst->fmt != KIMGP_FMT_NV12 || !is_turn(rot) ||
      size_of(*dst).is_empty()) {
    return KIMGP_ERR_ARG;
  }
  if (needs_conversion) {
    if (const int result = kimgp_csc(src, conv)) return result;
    // From here on the source is the converted copy; NV12 input skips this stage and leaves conv
    // unused.
    src = conv;
  }
  if (rot == KIMGP_ROT_NONE) return scale(*src, *dst, size_of(*dst));
  if (const int result = scale(*src, *turn, size_of(*dst))) return result;
  return kimgp_rot(turn, rot, dst);
}

// Needs the rot given to init: KIMGP_ROT_NONE after a rotating init would leave the turn picture
// allocated.
int kimgp_txc_csc_rsz_rot_deinit(int rot, kimgp_image* conv, kimgp_image* turn) {
  if (!is_turn(rot)) return KIMGP_ERR_ARG;
  free_planes(*conv);
  if (rot != KIMGP_ROT_NONE) free_planes(*turn);
  return KIMGP_OK;
}

int kimgp_txc_new_init(kimgp_image* pics, kimgp_image* turn, kimgp_rsz_new_ctx* ctx, int16_t**** left_out,
                       int16_t**** right_out, int mode, int rotating) {
  if (rotating) *turn = {};
  const int result = kimgp_rsz_new_init(pics, ctx, left_out, right_out, mode);
  if (result != KIMGP_OK || !rotating) return result;
  const int planes = pics[1].fmt == KIMGP_FMT_YUV420 ? 3 : 2;
  turn->fmt = pics[1].fmt;
  // The intermediate copies strides and row counts as well as sizes from pics[1], and it is read
  // only once the resizer's own init has succeeded.
  for (int k = 0; k < planes; ++k) copy_geometry(*turn, k, pics[1], k);
  if (allocate_planes(*turn, planes)) return KIMGP_OK;
  // The exchange empties the caller's list pointers, so they do not outlast the lists being torn
  // down.
  kimgp_txc_new_deinit(pics, turn, ctx, std::exchange(*left_out, nullptr), std::exchange(*right_out, nullptr),
                       rotating);
  return KIMGP_ERR_ARG;
}

int kimgp_txc_new(kimgp_image* src, kimgp_image* dst, kimgp_image* turn, kimgp_rsz_new_ctx* ctx,
                  int16_t*** left, int16_t*** right, int rot) {
  if (!is_rot_code(rot)) return KIMGP_ERR_ARG;
  if (rot == KIMGP_ROT_NONE) return kimgp_rsz_new(src, dst, ctx, left, right);
  if (const int result = kimgp_rsz_new(src, turn, ctx, left, right)) return result;
  if (is_turn(rot)) set_turned_geometry(*dst, *turn, rot);
  // A copy of the description that shares the pixels, so the limits below do not alter turn
  // itself.
  kimgp_image scaled = *turn;
  // Halving an odd stride or row count leaves no room for the last chroma sample.
  for (int k = 1; k < 3 && turn->fmt == KIMGP_FMT_YUV420 && is_quarter_turn(rot); ++k) {
    // Columns become rows in a quarter turn, so the width is held to the output's rows and the
    // height to its stride. A chroma plane of 181 rows going into a stride of 180 loses its last
    // row.
    scaled.w[k] = std::min(scaled.w[k], dst->buf_h[k]);
    scaled.h[k] = std::min(scaled.h[k], dst->stride[k]);
  }
  return kimgp_rot(&scaled, rot, dst);
}

int kimgp_txc_new_deinit(kimgp_image* pics, kimgp_image* turn, kimgp_rsz_new_ctx* ctx, int16_t*** left,
                         int16_t*** right, int rotating) {
  if (rotating) free_planes(*turn);
  return kimgp_rsz_new_deinit(pics, ctx, left, right);
}
