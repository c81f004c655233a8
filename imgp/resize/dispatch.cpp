// Scaling of whole pictures: which planes a format has, and which road each takes.
#include <algorithm>
#include <cstring>

#include "common/memory.hpp"
#include "imgp/conv/kimgp_conv.h"
#include "imgp/conv/room.hpp"
#include "imgp/resize/kimgp_rsz.h"
#include "imgp/resize/plane.hpp"
#include "platform/targets.hpp"

namespace kpix::imgp::resize {
namespace {

// No planes: the format cannot be scaled.
struct Planes {
  int count = 0;
  // Formats with plain byte planes need to give no more than a count.
  Unit units[3] = {k8b, k8b, k8b};
};

bool is_planar(int fmt) { return fmt >= KIMGP_FMT_YUV400 && fmt < KIMGP_FMT_UYVY; }

Planes planes_of(int fmt) {
  // This format also passes is_planar, so it has to be caught before the test that answers three
  // planes.
  if (fmt == KIMGP_FMT_YUV400) return {1};
  if (has_chroma_pairs(fmt)) return {2, {k8b, k8b8b}};
  if (is_planar(fmt) && fmt != KIMGP_FMT_T64X32) return {3};
  if (fmt == KIMGP_FMT_RGB565 || fmt == KIMGP_FMT_BGR565) return {1, {k5b6b5b}};
  if (fmt == KIMGP_FMT_RGB888 || fmt == KIMGP_FMT_BGR888) return {1, {k8b8b8b}};
  if (fmt >= KIMGP_FMT_RGBA8888 && fmt <= KIMGP_FMT_ABGR8888) return {1, {k8b8b8b8b}};
  return {};
}

// Pictures of one odd size may still round their chroma sizes differently: the last column and row repeat.
int copy_plane(const kimgp_image& src, const kimgp_image& dst, int plane, Unit unit) {
  // A destination side of zero takes the source's length, cut to what the destination has room
  // for. The planes must not overlap, since rows are copied with memcpy.
  const Size from = size_of(src, plane);
  const Room room = room_of(dst, plane);
  const Size to{
      dst.w[plane] ? dst.w[plane] : static_cast<int>(std::min<int64_t>(from.w, room.bytes / unit.bytes)),
      dst.h[plane] ? dst.h[plane] : std::min(from.h, room.rows)};
  // Nothing to fill counts as success even when the source is empty too, so this test comes before
  // the next.
  if (to.is_empty()) return KIMGP_OK;
  if (from.is_empty()) return KIMGP_ERR_ARG;
  const int common_bytes = std::min(from.w, to.w) * unit.bytes;
  for (int y = 0; y < to.h; ++y) {
    uint8_t* row = plane_of(dst, plane).row(y);
    std::memcpy(row, plane_of(src, plane).row(std::min(y, from.h - 1)), common_bytes);
    // Goes upwards because each byte repeats the one a pixel before it. From 3 pairs to 4, bytes 6
    // and 7 copy bytes 4 and 5.
    for (int x = common_bytes; x < to.w * unit.bytes; ++x) row[x] = row[x - unit.bytes];
  }
  return KIMGP_OK;
}

int copy_planes(const kimgp_image& src, const kimgp_image& dst, const Planes& planes) {
  for (int k = 0; k < planes.count; ++k) {
    if (const int result = copy_plane(src, dst, k, planes.units[k])) return result;
  }
  return KIMGP_OK;
}

int resize_planes(const kimgp_image& src, const kimgp_image& dst, const Planes& planes, int rot) {
  if (is_tiled(src.fmt)) return KIMGP_ERR_UNSUPPORTED;
  const auto target = [&](int k) { return Target(planes.units[k], dst, k, rot); };
  uint64_t bytes = 0;
  // The planes are scaled one after another and share one buffer, so it is sized for the neediest.
  // If none needs it, nothing is allocated.
  for (int k = 0; k < planes.count; ++k) bytes = std::max(bytes, two_pass_bytes(size_of(src, k), target(k)));
  AlignedBlock<uint8_t> between_passes;
  if (bytes > 0 && !between_passes.allocate_for_overwrite(bytes)) return KIMGP_ERR_ARG;
  for (int k = 0; k < planes.count; ++k) {
    const int result = KPIX_ROAD(rsz_plane, resize_plane)(plane_of(src, k), size_of(src, k), target(k),
                                                          between_passes.data(), ramp_of(dst.rsz_mode));
    if (result != KIMGP_OK) return result;
  }
  return KIMGP_OK;
}

bool is_only_turned(const kimgp_image& src, const kimgp_image& dst, int planes, int rot) {
  for (int k = 0; k < planes; ++k) {
    if (size_of(src, k).turned(rot) != size_of(dst, k)) return false;
  }
  return true;
}

}  // namespace
}  // namespace kpix::imgp::resize

using namespace kpix::imgp::resize;

int kimgp_rsz(const kimgp_image* src, kimgp_image* dst) {
  if (src->fmt != dst->fmt) return KIMGP_ERR_ARG;
  const Planes planes = planes_of(src->fmt);
  if (planes.count == 0) return KIMGP_ERR_UNSUPPORTED;
  // Equal sizes are settled before resize_planes, which refuses tiled formats; copying has no such
  // limit.
  if (size_of(*src) == size_of(*dst)) return copy_planes(*src, *dst, planes);
  return resize_planes(*src, *dst, planes, KIMGP_ROT_NONE);
}

int kimgp_rsz_rot(const kimgp_image* src, int32_t rot, kimgp_image* dst) {
  if (src->fmt != dst->fmt || !is_rot_code(rot)) return KIMGP_ERR_ARG;
  const Planes planes = planes_of(src->fmt);
  const bool can_scale = is_planar(src->fmt) && !is_tiled(src->fmt);
  // A format that cannot be scaled may still be turned, and is then judged by its first plane
  // alone. For the others all planes must match, as chroma sizes can differ while luma agrees.
  if (is_only_turned(*src, *dst, can_scale ? planes.count : 1, rot)) return kimgp_rot(src, rot, dst);
  if (!can_scale) return KIMGP_ERR_UNSUPPORTED;
  // Rotation codes above KIMGP_ROT_180 are kept here just when both pictures have the same size.
  // With any other size the picture is scaled and comes out unturned.
  const bool drops_mirror = rot > KIMGP_ROT_180 && size_of(*src) != size_of(*dst);
  return resize_planes(*src, *dst, planes, drops_mirror ? KIMGP_ROT_NONE : rot);
}
