// From grey, separate channels or one RGB layout to another.
#include <algorithm>
#include <array>

#include "common/arithmetic.hpp"
#include "imgp/conv/kernel.hpp"
#include "imgp/conv/pixel.hpp"

namespace kpix::imgp::conv {
namespace {

// These kernels count the strides of 16- and 32-bit pictures in pixels.
template <class Layout, class Byte>
Rows<Byte> rows_of(Rows<Byte> plane) {
  // A stride of 1030 bytes counts as 257 pixels of 32 bits, so rows lie 1028 bytes apart.
  return Layout::kBytes == 3 ? plane : plane.in_whole_pixels(Layout::kBytes);
}

// Calls use(chunk, x, y, count) for each piece of each row, in order.
template <class Layout, class Use>
void for_each_chunk(Source src, int width, int height, Use use) {
  // One buffer serves the whole picture and is refilled before each call, so `use` may change it,
  // as Noise::add does.
  RgbChunk rgb;
  for (int y = 0; y < height; ++y) {
    for (ptrdiff_t x = 0; x < width; x += kChunk) {
      const int count = static_cast<int>(std::min<ptrdiff_t>(kChunk, width - x));
      unpack_row<Layout>(src.row(y) + x * Layout::kBytes, count, rgb);
      use(rgb, x, y, count);
    }
  }
}

struct NoNoise {
  void add(RgbChunk&, int) {}
};

// -3 to 4, from a linear congruential generator for each channel.
class Noise {
 public:
  void add(RgbChunk& rgb, int count) {
    for (int x = 0; x < count; ++x) {
      // The sum can leave the range of a byte, as in 254 + 4 or 1 - 3, hence clip_u8.
      rgb.r[x] = clip_u8(rgb.r[x] + next(states_[0]));
      rgb.g[x] = clip_u8(rgb.g[x] + next(states_[1]));
      rgb.b[x] = clip_u8(rgb.b[x] + next(states_[2]));
    }
  }

 private:
  static int next(uint32_t& state) {
    constexpr uint32_t kMultiplier = 22695477;
    state = state * kMultiplier + 1;
    // Bits 27 to 29 are used because the low bits of such a generator repeat after a short period.
    // The first red state, 11254, becomes 2011827695, whose top bits give 14, then 6 after the
    // mask, so the first step is +3.
    return static_cast<int>(state >> 27 & 7) - 3;
  }

  // The states run on from chunk to chunk and row to row, but repack makes a new Noise for each
  // picture, so equal input gives equal output.
  std::array<uint32_t, 3> states_ = {11254, 23456, 14236};
};

template <class From, class To, class Disturbance = NoNoise>
void repack(const Conversion& c) {
  const Plane dst = rows_of<To>(c.dst());
  Disturbance noise;
  for_each_chunk<From>(rows_of<From>(c.src()), c.width(), c.height(),
                       [&](RgbChunk& rgb, ptrdiff_t x, int y, int count) {
                         // Noise must come before pack_row cuts the low bits, since it decides on
                         // which side of a step a value falls: red 100 is kept as 104 after +4 but
                         // as 96 after -3.
                         noise.add(rgb, count);
                         pack_row<To>(rgb.r, rgb.g, rgb.b, count, dst.row(y) + x * To::kBytes);
                       });
}

template <class To>
void expand_grey(const Conversion& c) {
  for (int y = 0; y < c.height(); ++y) {
    const uint8_t* grey = c.src().row(y);
    // Grey is already a separate channel, so the row needs no chunks and is passed three times.
    pack_row<To>(grey, grey, grey, c.width(), rows_of<To>(c.dst()).row(y));
  }
}

void exchange_red_and_blue(Conversion c) {
  // Strides set by the caller are replaced by that of rows without padding. `c` is a copy, so the
  // caller's Conversion stays as it was, and `packed` outlives the call that reads it. Swapping
  // bytes 0 and 2 undoes itself, so one function serves both directions.
  const int32_t packed = c.width() * Rgba8888::kBytes;
  c.src_strides = c.dst_strides = &packed;
  repack<Rgba8888, Bgra8888>(c);
}

}  // namespace
}  // namespace kpix::imgp::conv

using namespace kpix::imgp::conv;

KIMGP_CSC_KERNEL(kimgp_csc_yuv400_to_rgb565, expand_grey<Rgb565>(c))
KIMGP_CSC_KERNEL(kimgp_csc_yuv400_to_rgb888, expand_grey<Rgb888>(c))
KIMGP_CSC_KERNEL(kimgp_csc_rgb565_to_rgba8888, repack<Rgb565, Rgba8888>(c))
KIMGP_CSC_KERNEL(kimgp_csc_rgba8888_to_rgb565, repack<Rgba8888, Rgb565>(c))
KIMGP_CSC_KERNEL(kimgp_csc_rgb888_to_rgb565, repack<Rgb888, Rgb565>(c))
KIMGP_CSC_KERNEL(kimgp_csc_rgb888_to_rgb565_dither, repack<Rgb888, Rgb565, Noise>(c))
KIMGP_CSC_KERNEL(kimgp_csc_rgba8888_to_bgra8888, exchange_red_and_blue(c))
KIMGP_CSC_KERNEL(kimgp_csc_bgra8888_to_rgba8888, exchange_red_and_blue(c))

void kimgp_csc_8b8b8b8b_unpack(const kimgp_image* src, kimgp_image* dst) {
  for_each_chunk<Rgba8888>(plane_of(*src, 0), src->w[0], src->h[0],
                           [dst](RgbChunk& rgb, ptrdiff_t x, int y, int count) {
                             // The stride of plane 0 steps all three target planes, so they must
                             // share it.
                             const ptrdiff_t at = ptrdiff_t{y} * dst->stride[0] + x;
                             std::memcpy(dst->plane[0] + at, rgb.r, count);
                             std::memcpy(dst->plane[1] + at, rgb.g, count);
                             std::memcpy(dst->plane[2] + at, rgb.b, count);
                           });
}

// The size comes from `src` alone, and its three planes must share the stride of plane 0. The
// fourth byte of each pixel becomes 255.
void kimgp_csc_8b8b8b8b_pack(const kimgp_image* src, kimgp_image* dst) {
  const Plane pixels = conversion_of(*src, *dst).dst_or_packed(0, ptrdiff_t{src->w[0]} * Rgba8888::kBytes);
  for (int y = 0; y < src->h[0]; ++y) {
    const ptrdiff_t at = ptrdiff_t{y} * src->stride[0];
    pack_row<Rgba8888>(src->plane[0] + at, src->plane[1] + at, src->plane[2] + at, src->w[0], pixels.row(y));
  }
}
