// Between the linear YUV layouts: chroma is moved, thinned or doubled.
#include <algorithm>
#include <cstdlib>

#include "imgp/conv/kernel.hpp"

namespace kpix::imgp::conv {
namespace {

// Whether the two chroma planes, or the bytes of a pair, change places.
enum Order { kStraight, kCrossed };

void copy_luma(const Conversion& c) { copy_plane(c.src(), c.width(), c.height(), c.dst()); }

// Every second row is dropped, not averaged, and an odd last row is left out: of 5 rows, 0 and 2
// are kept.
void thin_rows(Source src, int width, int height, int rot, Plane dst) {
  turn_plane(src.even_rows(), width, height / 2, 1, rot, dst);
}

void thin_both_ways(Source src, int width, int height, Plane dst) {
  for (int y = 0; y < half_up(height) && width > 0; ++y) {
    pick_bytes(src.row(2 * y), 2, 0, width / 2, dst.row(y));
    // An odd last column has no partner, so picking it as a group of two would reach past the row.
    // Width 5 picks columns 0 and 2 above and takes column 4 here.
    if (width % 2) dst.row(y)[width / 2] = src.row(2 * y)[width - 1];
  }
}

// dst_rows may be odd: 5 rows are made from source rows 0, 0, 1, 1, 2.
void double_rows(Source src, int width, int dst_rows, Plane dst) {
  for (int y = 0; y < dst_rows; ++y) copy_plane(src.from(0, y / 2), width, 1, dst.from(0, y));
}

// The length counts the bytes of the pairs, while merge_planes counts pairs: 8 bytes give 4 to
// each plane.
void split_plane(Source src, int bytes, int height, Plane even, Plane odd) {
  for (int y = 0; y < height; ++y) split_pairs(src.row(y), bytes, even.row(y), odd.row(y));
}

void merge_planes(Source even, Source odd, int width, int height, Plane dst) {
  for (int y = 0; y < height; ++y) merge_pairs(even.row(y), odd.row(y), width, dst.row(y));
}

void planes_to_planes(const Conversion& c, kimgp_plane_fn chroma, Order order) {
  copy_luma(c);
  for (int k = 1; k < 3; ++k) {
    // Crossing sends plane 1 to slot 2 and plane 2 to slot 1. The sizes passed on are those of the
    // source plane.
    const int slot = order == kCrossed ? 3 - k : k;
    chroma(c.src_planes[k], c.w[k], c.h[k], c.src_strides[k], c.dst_strides[slot], c.dst_planes[slot]);
  }
}

void planes_to_pairs(const Conversion& c, Order order) {
  copy_luma(c);
  // The order is used as a number, so kStraight must stay 0 and kCrossed 1: straight reads planes
  // 1 and 2, crossed 2 and 1.
  merge_planes(c.src(1 + order), c.src(2 - order), c.w[1], c.h[1], c.dst(1));
}

void pairs_to_planes(const Conversion& c, Order order) {
  copy_luma(c);
  // The byte count is held to the pairs that the source has: width 6 with 2 chroma columns splits
  // 4 bytes.
  split_plane(c.src(1), limit_to(c.width(), 2 * c.w[1]), c.height() / 2, c.dst(1 + order), c.dst(2 - order));
}

void swap_chroma_pairs(const Conversion& c) {
  copy_luma(c);
  for (int y = 0; y < c.h[1]; ++y) swap_pairs(c.src(1).row(y), c.w[1], c.dst(1).row(y));
}

void yuyv_to_planes(const Conversion& c) {
  constexpr int kGroup = 4;
  // Two pixels share a group of four bytes, and an odd last pixel still takes a whole group: width
  // 5 needs 12 bytes.
  const Source src = c.src_or_packed(0, ptrdiff_t{kGroup} * half_up(c.width()));
  const Plane luma = c.dst_or_packed(0, c.width());
  for (int y = 0; y < c.height(); ++y) pick_bytes(src.row(y), 2, 0, c.width(), luma.row(y));
  for (int k = 1; k < 3; ++k) {
    const Plane dst = c.dst_or_packed(k, c.width() / 2);
    // An odd last pixel has chroma only where both pictures have room for it.
    const ptrdiff_t columns =
        std::min<ptrdiff_t>({half_up(c.width()), std::abs(src.stride) / kGroup, std::abs(dst.stride)});
    // Two rows of chroma become one, so 5 rows of pixels give 3 of chroma.
    for (int y = 0; y < c.height(); y += 2) {
      // Within a group U is byte 1 and V byte 3, which is 2 * k - 1 for k = 1 and 2.
      const uint8_t* upper = src.row(y) + 2 * k - 1;
      // An odd last row is averaged with itself, which leaves it unchanged and avoids reading past
      // the picture.
      const uint8_t* lower = y + 1 < c.height() ? upper + src.stride : upper;
      uint8_t* out = dst.row(y / 2);
      for (ptrdiff_t x = 0; x < columns; ++x) {
        // The sum is an int, so it cannot overflow a byte; the mean is rounded down, 100 and 103
        // giving 101.
        out[x] = static_cast<uint8_t>((upper[kGroup * x] + lower[kGroup * x]) >> 1);
      }
    }
  }
}

}  // namespace

void double_chroma_rows(const Conversion& c, int chroma_rows) {
  copy_luma(c);
  // The limit drops the surplus row when the target has an odd height: 3 source rows would give 6,
  // but chroma_rows = 5 stops at 5.
  for (int k = 1; k < 3; ++k) double_rows(c.src(k), c.w[k], limit_to(2 * c.h[k], chroma_rows), c.dst(k));
}

}  // namespace kpix::imgp::conv

using namespace kpix::imgp::conv;

// Here w and h are the size of the source plane, so the kernel that doubles rows writes 2 * h of
// them.
KIMGP_PLANE_KERNEL(kimgp_csc_1x2_to_1x1, thin_rows(from, w, h, KIMGP_ROT_NONE, to))
KIMGP_PLANE_KERNEL(kimgp_csc_1x2_to_1x1_rot_90l, thin_rows(from, w, h, KIMGP_ROT_90L, to))
KIMGP_PLANE_KERNEL(kimgp_csc_1x2_to_1x1_rot_90r, thin_rows(from, w, h, KIMGP_ROT_90R, to))
KIMGP_PLANE_KERNEL(kimgp_csc_2x2_to_1x1, thin_both_ways(from, w, h, to))
KIMGP_PLANE_KERNEL(kimgp_csc_1x1_to_1x2, double_rows(from, w, 2 * h, to))

const kimgp_plane_fn kimgp_tbl_fn_csc_1x2_to_1x1_rot[] = {kimgp_csc_1x2_to_1x1, kimgp_csc_1x2_to_1x1_rot_90l,
                                                          kimgp_csc_1x2_to_1x1_rot_90r};

void kimgp_csc_8b8b_unpck(const uint8_t* src, int bytes, int h, int src_stride, int a_stride, int b_stride,
                          uint8_t* a, uint8_t* b) {
  split_plane({src, src_stride}, bytes, h, {a, a_stride}, {b, b_stride});
}

void kimgp_csc_8b8b_pck(const uint8_t* a, const uint8_t* b, int pairs, int h, int a_stride, int b_stride,
                        int dst_stride, uint8_t* dst) {
  merge_planes({a, a_stride}, {b, b_stride}, pairs, h, {dst, dst_stride});
}

void kimgp_csc_swap_8byte8(uint8_t* plane, int stride, int rows) {
  // The plane is swapped as a single run, bytes beyond the picture's width included. The stride
  // has to be even, or the pairs of later rows would be taken out of step. Widening comes before
  // the product, which may exceed an int.
  if (stride > 0 && rows > 0) swap_pairs(plane, ptrdiff_t{stride} * rows / 2, plane);
}

// YV12, YV16 and NV21 keep V before U. Planes cross only when one side does so and the other does
// not, which is why yv16 to yv12 and nv21 to yv12 are straight.
KIMGP_CSC_KERNEL(kimgp_csc_yuv420_to_nv12, planes_to_pairs(c, kStraight))
KIMGP_CSC_KERNEL(kimgp_csc_yuv420_to_nv21, planes_to_pairs(c, kCrossed))
KIMGP_CSC_KERNEL(kimgp_csc_yuv420_to_yuv422n, planes_to_planes(c, kimgp_csc_1x1_to_1x2, kStraight))
KIMGP_CSC_KERNEL(kimgp_csc_yuv420_to_yv12, planes_to_planes(c, kimgp_cpy_8b, kCrossed))
KIMGP_CSC_KERNEL(kimgp_csc_yuv422n_to_yuv420, planes_to_planes(c, kimgp_csc_1x2_to_1x1, kStraight))
KIMGP_CSC_KERNEL(kimgp_csc_yuv422n_to_yv12, planes_to_planes(c, kimgp_csc_1x2_to_1x1, kCrossed))
KIMGP_CSC_KERNEL(kimgp_csc_yv16_to_yv12, planes_to_planes(c, kimgp_csc_1x2_to_1x1, kStraight))
KIMGP_CSC_KERNEL(kimgp_csc_yv16_to_yuv420, planes_to_planes(c, kimgp_csc_1x2_to_1x1, kCrossed))
KIMGP_CSC_KERNEL(kimgp_csc_yuv444_to_yuv420, planes_to_planes(c, kimgp_csc_2x2_to_1x1, kStraight))
KIMGP_CSC_KERNEL(kimgp_csc_nv12_to_yuv420, pairs_to_planes(c, kStraight))
KIMGP_CSC_KERNEL(kimgp_csc_nv12_to_yv12, pairs_to_planes(c, kCrossed))
KIMGP_CSC_KERNEL(kimgp_csc_nv21_to_yv12, pairs_to_planes(c, kStraight))
KIMGP_CSC_KERNEL(kimgp_csc_nv21_to_yuv420, pairs_to_planes(c, kCrossed))
KIMGP_CSC_KERNEL(kimgp_csc_nv21_to_nv12, swap_chroma_pairs(c))
KIMGP_CSC_KERNEL(kimgp_csc_yuyv_to_yuv420, yuyv_to_planes(c))
