// RGB to YUV, by six sets of weights.
#include <algorithm>

#include "imgp/conv/kernel.hpp"
#include "imgp/conv/pixel.hpp"

namespace kpix::imgp::conv {
namespace {

// A sample is ((r * R + g * G + b * B + rounding) >> 8) + offset, at most 255.
struct Weights {
  int16_t r, g, b, rounding, offset;
};
struct Standard {
  Weights y;
  Weights chroma[2];  // U, V
};

// White gives (220 * 255 >> 8) + 16 = 235 and black 16. In this and the other sets the weights of
// U and of V add up to 0, so any grey gets a chroma of exactly 128.
constexpr Standard kBt601 = {{66, 129, 25, 0, 16}, {{-38, -74, 112, 128, 128}, {112, -94, -18, 128, 128}}};
constexpr Standard kBt709 = {{47, 157, 16, 0, 16}, {{-26, -86, 112, 128, 128}, {112, -102, -10, 128, 128}}};
// These luma weights add up to 256 and there is no offset, so white stays 255.
constexpr Standard kBt601FullRange = {{77, 150, 29, 0, 0},
                                      {{-43, -84, 127, 128, 128}, {127, -106, -21, 128, 128}}};
constexpr Standard kJfif = {{77, 150, 29, 0, 0}, {{-43, -85, 128, 0, 128}, {128, -107, -21, 0, 128}}};
constexpr Standard kRoundedFullRange = {{76, 150, 29, 128, 0},
                                        {{-43, -84, 127, 128, 128}, {127, -106, -21, 128, 128}}};
constexpr Standard kRoundedJfif = {{76, 150, 29, 128, 0},
                                   {{-43, -85, 128, 128, 128}, {128, -107, -21, 128, 128}}};

// Whether an odd last column and row get 4:2:0 chroma.
enum OddEdge { kDropped, kKept };

// With the offset in it a sum fits an unsigned lane; only the rounding term can push it over.
HWY_NOINLINE void weigh(const RgbChunk& rgb, const Weights& weights, int count, uint8_t* out) {
  // Negative weights wrap to 16 bits, which does no harm because the final sum is in range. For
  // the U of pure red in kBt601, -38 * 255 = -9690 wraps to 55846; adding 128 << 8 wraps back to
  // 23078, and with the rounding the upper byte is 90.
  const auto lanes = [](int value) { return hn::Set(kU16, static_cast<uint16_t>(value)); };
  const U16 r = lanes(weights.r), g = lanes(weights.g), b = lanes(weights.b);
  const U16 offset = lanes(weights.offset << 8), rounding = lanes(weights.rounding);
  const auto sums = [&](int x) {
    const U16 sum = load_widened(rgb.r + x) * r + load_widened(rgb.g + x) * g + load_widened(rgb.b + x) * b;
    // Saturation matters for pure blue in kRoundedJfif: 128 * 255 + 32768 = 65408, and the
    // rounding makes 65536, which would wrap to 0 instead of giving 255.
    return hn::BitCast(kU8, hn::SaturatedAdd(sum + offset, rounding));
  };
  uint8_t last[kBlock];
  for (int x = 0; x < count; x += kBlock) {
    const bool whole = count - x >= kBlock;
    // The odd bytes are the upper halves of the 16-bit sums, which does the >> 8. Input is read in
    // whole blocks, but a short last block goes through `last` so that `out` gets no more than
    // `count` samples.
    hn::StoreU(hn::ConcatOdd(kU8, sums(x + kBlock / 2), sums(x)), kU8, whole ? out + x : last);
    if (!whole) std::memcpy(out + x, last, count - x);
  }
}

// The 4:2:0 chroma of the even pixels in `rgb`, which is spoilt, to (column, row).
void write_halved_chroma(RgbChunk& rgb, int count, const Standard& standard, const Conversion& c, int format,
                         int column, int row) {
  // Every second sample is kept and none are averaged, so the chroma of a 2x2 square is that of
  // its top left pixel. This works in place because pick_bytes allows it.
  for (uint8_t* channel : {rgb.r, rgb.g, rgb.b}) pick_bytes(channel, 2, 0, count, channel);
  const bool paired = has_chroma_pairs(format);
  uint8_t halves[2][kChunk / 2];
  for (int i = 0; i < 2; ++i) {
    const int slot = chroma_slot(format, i);
    // In the paired formats slot 1 is the first byte of a pair and slot 2 the second, so U and V
    // wait in `halves` until both are there to be merged.
    weigh(rgb, standard.chroma[i], count, paired ? halves[slot - 1] : c.dst(slot).row(row) + column);
  }
  if (paired) merge_pairs(halves[0], halves[1], count, c.dst(1).row(row) + 2 * column);
}

using Unpack = void (*)(const uint8_t* src, int count, RgbChunk& chunk);

// The layout matters only to `unpack`, so taking it as a pointer lets one compiled body serve all
// layouts.
HWY_NOINLINE void convert(const Conversion& c, Unpack unpack, int pixel_bytes, int format,
                          const Standard& standard, OddEdge edge) {
  const int width = c.width(), height = c.height();
  const Source src = c.src_or_packed(0, ptrdiff_t{width} * pixel_bytes);
  RgbChunk rgb;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; x += kChunk) {
      const int count = std::min(kChunk, width - x);
      unpack(src.row(y) + ptrdiff_t{x} * pixel_bytes, count, rgb);
      // Luma has to be weighed before write_halved_chroma, which overwrites the samples in `rgb`.
      weigh(rgb, standard.y, count, c.dst_or_packed(0, width).row(y) + x);
      if (format == KIMGP_FMT_YUV444) {
        for (int i = 0; i < 2; ++i) {
          weigh(rgb, standard.chroma[i], count, c.dst_or_packed(1 + i, width).row(y) + x);
        }
      } else if (y % 2 == 0 && (edge == kKept || y + 1 < height)) {
        // A 5x5 picture gets 3x3 chroma with kKept and 2x2 with kDropped. As kChunk is even, x / 2
        // is exact and only the last piece of a row can have an odd count.
        write_halved_chroma(rgb, edge == kKept ? half_up(count) : count / 2, standard, c, format, x / 2,
                            y / 2);
      }
    }
  }
}

template <class Layout>
void rgb_to_yuv(const Conversion& c, int format, const Standard& standard = kBt601, OddEdge edge = kDropped) {
  convert(c, unpack_row<Layout>, Layout::kBytes, format, standard, edge);
}

}  // namespace
}  // namespace kpix::imgp::conv

using namespace kpix::imgp::conv;

// With yuv420, YUV420, rgb565 and RGB565 this defines kimgp_csc_rgb565_to_yuv420, which takes the
// defaults of rgb_to_yuv: kBt601 and kDropped.
#define KIMGP_RGB_TO_YUV(to, TO, from, FROM) \
  KIMGP_CSC_KERNEL(kimgp_csc_##from##_to_##to, rgb_to_yuv<Pixel<KIMGP_FMT_##FROM>>(c, KIMGP_FMT_##TO))

KIMGP_FOR_EACH_RGB(KIMGP_RGB_TO_YUV, yuv420, YUV420)
KIMGP_FOR_EACH_RGB(KIMGP_RGB_TO_YUV, yv12, YV12)
KIMGP_FOR_EACH_RGB(KIMGP_RGB_TO_YUV, nv12, NV12)
KIMGP_FOR_EACH_RGB(KIMGP_RGB_TO_YUV, nv21, NV21)
KIMGP_CSC_KERNEL(kimgp_csc_rgba8888_to_yuv444, rgb_to_yuv<Rgba8888>(c, KIMGP_FMT_YUV444))
KIMGP_CSC_KERNEL(kimgp_csc_argb8888_to_yuv444, rgb_to_yuv<Argb8888>(c, KIMGP_FMT_YUV444))

KIMGP_CSC_KERNEL(kimgp_csc_bt601_fr_rgba8888_to_yuv420,
                 rgb_to_yuv<Rgba8888>(c, KIMGP_FMT_YUV420, kBt601FullRange))
KIMGP_CSC_KERNEL(kimgp_csc_bt601_fr_rgba8888_to_nv12,
                 rgb_to_yuv<Rgba8888>(c, KIMGP_FMT_NV12, kBt601FullRange))
KIMGP_CSC_KERNEL(kimgp_csc_bt601_fr_rgba8888_to_nv21,
                 rgb_to_yuv<Rgba8888>(c, KIMGP_FMT_NV21, kBt601FullRange))
KIMGP_CSC_KERNEL(kimgp_csc_jfif_rgba8888_to_yuv420, rgb_to_yuv<Rgba8888>(c, KIMGP_FMT_YUV420, kJfif, kKept))
KIMGP_CSC_KERNEL(kimgp_csc_bt709_rgba8888_to_nv12, rgb_to_yuv<Rgba8888>(c, KIMGP_FMT_NV12, kBt709))
KIMGP_CSC_KERNEL(kimgp_csc_bt709_rgba8888_to_nv21, rgb_to_yuv<Rgba8888>(c, KIMGP_FMT_NV21, kBt709))

KIMGP_CSC_KERNEL(kimgp_csc_rgb888_to_yuv420_new, rgb_to_yuv<Rgb888>(c, KIMGP_FMT_YUV420, kBt601, kKept))
KIMGP_CSC_KERNEL(kimgp_csc_rgb888_to_nv12_new, rgb_to_yuv<Rgb888>(c, KIMGP_FMT_NV12, kBt601, kKept))
KIMGP_CSC_KERNEL(kimgp_csc_rgb888_to_nv21_new, rgb_to_yuv<Rgb888>(c, KIMGP_FMT_NV21, kBt601, kKept))
KIMGP_CSC_KERNEL(kimgp_csc_rgba8888_to_nv12_new, rgb_to_yuv<Rgba8888>(c, KIMGP_FMT_NV12, kBt601, kKept))
KIMGP_CSC_KERNEL(kimgp_csc_rgba8888_to_nv21_new, rgb_to_yuv<Rgba8888>(c, KIMGP_FMT_NV21, kBt601, kKept))
KIMGP_CSC_KERNEL(kimgp_csc_rgba8888_to_yuv420_new,
                 rgb_to_yuv<Rgba8888>(c, KIMGP_FMT_YUV420, kRoundedFullRange, kKept))
KIMGP_CSC_KERNEL(kimgp_csc_bgra8888_to_yuv420_bt709,
                 rgb_to_yuv<Bgra8888>(c, KIMGP_FMT_YUV420, kRoundedJfif, kKept))
KIMGP_CSC_KERNEL(kimgp_csc_bgra8888_to_nv21_bt709,
                 rgb_to_yuv<Bgra8888>(c, KIMGP_FMT_NV21, kRoundedJfif, kKept))
