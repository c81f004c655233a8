// YUV to RGB: plain, turned and dithered.
#include <algorithm>

#include "common/arithmetic.hpp"
#include "imgp/conv/yuv_row.hpp"
#include "imgp/conv/yuv_source.hpp"

namespace kpix::imgp::conv {
namespace {

constexpr Matrix kBt601SixBits = make_matrix(75 * 4, 16, 102 * 4, -25 * 4, -52 * 4, 129 * 4);
constexpr Matrix kBt601FullRange = make_matrix(256, 0, 359, -88, -183, 454);
constexpr Matrix kBt601ForT8x8 = {298, {0, 408, -4835}, {-100, -208, -4711}, {516, 0, -4839}};

struct CoarseRgba8888 : Rgba8888 {
  static HWY_INLINE void store(const RgbBlock& block, uint8_t* to) { Rgba8888::store(keep_565(block), to); }
};

using RowFunction = void (*)(const uint8_t* y, const uint8_t* u, const uint8_t* v, int count, uint8_t* dst);

struct Output {
  RowFunction convert;
  int pixel_bytes;
};

template <int Format, class Layout, Matrix M = kBt601>
constexpr Output kOutput = {yuv_row_to_rgb<Layout, chroma_column_shift(Format), M>, Layout::kBytes};

// `x` is even, and `count` at most kChunk.
HWY_INLINE void convert_chunk(const YuvSource& source, int x, int y, int count, RowFunction convert,
                              uint8_t* dst) {
  uint8_t buffers[3][kChunk];
  const int column = x >> source.column_shift, row = y >> source.row_shift;
  const int samples = source.column_shift ? half_up(count) : count;
  convert(source.luma.read(x, y, count, buffers[0]), source.chroma[0].read(column, row, samples, buffers[1]),
          source.chroma[1].read(column, row, samples, buffers[2]), count, dst);
}

HWY_NOINLINE void convert_rows(const YuvSource& source, int first, int end, const Output& output, Plane dst) {
  const int width = source.luma.columns;
  for (int y = first; y < end; ++y) {
    for (int x = 0; x < width; x += kChunk) {
      convert_chunk(source, x, y, std::min(kChunk, width - x), output.convert,
                    dst.row(y) + ptrdiff_t{x} * output.pixel_bytes);
    }
  }
}

// Two of the layouts count their 16-bit destination's stride in pixels.
Plane destination(const Conversion& c, int format, const Output& output) {
  if (format == KIMGP_FMT_T8X8) return c.dst_or_packed(0, ptrdiff_t{c.width()} * output.pixel_bytes);
  const bool whole_pixels =
      output.pixel_bytes == 2 && (format == KIMGP_FMT_YUV422W || format == KIMGP_FMT_T64X32);
  return whole_pixels ? c.dst().in_whole_pixels(2) : c.dst();
}

HWY_NOINLINE void convert_picture(const Conversion& c, int format, const Output& output) {
  convert_rows(YuvSource(c, format), 0, c.height(), output, destination(c, format, output));
}

template <int Format, class Layout, Matrix M = kBt601>
void yuv_to_rgb(const Conversion& c) {
  convert_picture(c, Format, kOutput<Format, Layout, M>);
}

// Converts a tile into a buffer and turns it from there.
void yuyv_to_turned_bgra(const Conversion& c, int rot) {
  constexpr int kColumns = 128, kRows = 16, kBytes = Bgra8888::kBytes;
  uint8_t tile[kRows][kColumns * kBytes];
  const YuvSource source(c, KIMGP_FMT_YUYV);
  const Place place(c.dst(), rot, c.width(), c.height(), kBytes);
  for (int y = 0; y < c.height(); y += kRows) {
    for (int x = 0; x < c.width(); x += kColumns) {
      const int columns = std::min(kColumns, c.width() - x), rows = std::min(kRows, c.height() - y);
      for (int i = 0; i < rows; ++i)
        convert_chunk(source, x, y + i, columns, yuv_row_to_rgb<Bgra8888>, tile[i]);
      uint8_t* corner =
          place.at(rot == KIMGP_ROT_90R ? x : x + columns - 1, rot == KIMGP_ROT_90L ? y : y + rows - 1);
      turn_plane({tile[0], sizeof tile[0]}, columns, rows, kBytes, rot, {corner, c.dst().stride});
    }
  }
}

void disturb(Source src, int width, int height, Plane dst) {
  copy_plane(src, width, height, dst);
  for (int y = 1; y < height - 1 && width > 4; ++y) {
    const uint8_t* above = dst.row(y - 1);
    uint8_t *row = dst.row(y), *below = dst.row(y + 1);
    int here = row[2];
    for (int x = 2; x < width - 2; x += 2) {
      const int down = 2 * (above[x] > here) - 1;
      here = row[x + 2] = clip_u8(row[x + 2] + 4 * (row[x - 1] > here) - 2);
      below[x] = clip_u8(below[x] + down);
      below[x + 1] = clip_u8(below[x + 1] + down);
    }
  }
}

// The disturbed luma of a row waits in the second half of that row's own 16-bit pixels. So nothing is
// allocated, and nothing is written beside the picture.
Plane park_disturbed_luma(const Conversion& c, int rows, Plane dst) {
  const Plane parked = dst.from(c.width(), 0);
  disturb(c.src(), c.width(), rows, parked);
  return parked;
}

HWY_NOINLINE void dither_picture(const Conversion& c, int format, const Output& output) {
  constexpr int kPlainRows = 4;
  const int disturbed = std::max(c.height() - kPlainRows, 0);
  const Plane dst = destination(c, format, output);
  YuvSource source(c, format);
  convert_rows(source, disturbed, c.height(), output, dst);
  source.luma.plane = park_disturbed_luma(c, disturbed, dst);
  convert_rows(source, 0, disturbed, output, dst);
}

template <int Format, class Layout>
void dither(const Conversion& c) {
  dither_picture(c, Format, kOutput<Format, Layout>);
}

void dither_grey(const Conversion& c) {
  const Plane dst = c.dst().in_whole_pixels(2);
  const Source grey = park_disturbed_luma(c, c.height(), dst);
  for (int y = 0; y < c.height(); ++y)
    pack_row<Rgb565>(grey.row(y), grey.row(y), grey.row(y), c.width(), dst.row(y));
}

template <int From, int To>
constexpr Matrix kMatrixOf = From == KIMGP_FMT_NV21&& To == KIMGP_FMT_RGB565 ? kBt601SixBits : kBt601;

}  // namespace
}  // namespace kpix::imgp::conv

using namespace kpix::imgp::conv;

#define KIMGP_YUV_TO_RGB(from, FROM, to, TO) \
  KIMGP_CSC_KERNEL(                          \
      kimgp_csc_##from##_to_##to,            \
      yuv_to_rgb<KIMGP_FMT_##FROM, Pixel<KIMGP_FMT_##TO>, kMatrixOf<KIMGP_FMT_##FROM, KIMGP_FMT_##TO>>(c))

KIMGP_FOR_EACH_RGB(KIMGP_YUV_TO_RGB, yuv420, YUV420)
KIMGP_FOR_EACH_RGB(KIMGP_YUV_TO_RGB, yv12, YV12)
KIMGP_FOR_EACH_RGB(KIMGP_YUV_TO_RGB, yuv422n, YUV422N)
KIMGP_FOR_EACH_RGB(KIMGP_YUV_TO_RGB, yuv444, YUV444)
KIMGP_FOR_EACH_RGB(KIMGP_YUV_TO_RGB, nv12, NV12)
KIMGP_FOR_EACH_RGB(KIMGP_YUV_TO_RGB, nv21, NV21)
KIMGP_FOR_EACH_RGB(KIMGP_YUV_TO_RGB, uyvy, UYVY)
KIMGP_FOR_EACH_RGB(KIMGP_YUV_TO_RGB, yuyv, YUYV)
KIMGP_FOR_EACH_RGB(KIMGP_YUV_TO_RGB, t64x32, T64X32)

KIMGP_CSC_KERNEL(kimgp_csc_yuv422w_to_rgb565, yuv_to_rgb<KIMGP_FMT_YUV422W, Rgb565>(c))
KIMGP_CSC_KERNEL(kimgp_csc_yuv422w_to_bgr565, yuv_to_rgb<KIMGP_FMT_YUV422W, Bgr565>(c))
KIMGP_CSC_KERNEL(kimgp_csc_t16x16_to_rgba8888, yuv_to_rgb<KIMGP_FMT_T16X16, Rgba8888>(c))
KIMGP_CSC_KERNEL(kimgp_csc_t256x16_to_rgba8888, yuv_to_rgb<KIMGP_FMT_T256X16, Rgba8888>(c))
KIMGP_CSC_KERNEL(kimgp_csc_t8x8_to_rgba8888, yuv_to_rgb<KIMGP_FMT_T8X8, CoarseRgba8888, kBt601ForT8x8>(c))

KIMGP_CSC_KERNEL(kimgp_csc_yuv420_to_rgb888_new, yuv_to_rgb<KIMGP_FMT_YUV420, Rgb888>(c))
KIMGP_CSC_KERNEL(kimgp_csc_yuv420_to_rgba8888_new, yuv_to_rgb<KIMGP_FMT_YUV420, Rgba8888>(c))
KIMGP_CSC_KERNEL(kimgp_csc_yuv420_to_bgra8888_bt709, yuv_to_rgb<KIMGP_FMT_YUV420, Bgra8888>(c))
KIMGP_CSC_KERNEL(kimgp_csc_yuv422n_to_rgb888_new, yuv_to_rgb<KIMGP_FMT_YUV422N, Rgb888>(c))
KIMGP_CSC_KERNEL(kimgp_csc_yuv422n_to_rgba8888_new, yuv_to_rgb<KIMGP_FMT_YUV422N, Rgba8888>(c))
KIMGP_CSC_KERNEL(kimgp_csc_nv12_to_rgb888_new, yuv_to_rgb<KIMGP_FMT_NV12, Rgb888>(c))
KIMGP_CSC_KERNEL(kimgp_csc_nv12_to_rgba8888_new, yuv_to_rgb<KIMGP_FMT_NV12, Rgba8888>(c))
KIMGP_CSC_KERNEL(kimgp_csc_nv21_to_rgba8888_new, yuv_to_rgb<KIMGP_FMT_NV21, Rgba8888>(c))
KIMGP_CSC_KERNEL(kimgp_csc_nv21_to_bgra8888_new, yuv_to_rgb<KIMGP_FMT_NV21, Bgra8888>(c))
KIMGP_CSC_KERNEL(kimgp_csc_nv21_to_bgr888_new, yuv_to_rgb<KIMGP_FMT_NV21, Bgr888, kBt601FullRange>(c))
KIMGP_CSC_KERNEL(kimgp_csc_nv21_to_bgra8888_bt709, yuv_to_rgb<KIMGP_FMT_NV21, Bgra8888, kBt601FullRange>(c))

KIMGP_CSC_KERNEL(kimgp_csc_yuyv_to_bgra8888_90l, yuyv_to_turned_bgra(c, KIMGP_ROT_90L))
KIMGP_CSC_KERNEL(kimgp_csc_yuyv_to_bgra8888_90r, yuyv_to_turned_bgra(c, KIMGP_ROT_90R))
KIMGP_CSC_KERNEL(kimgp_csc_yuyv_to_bgra8888_180, yuyv_to_turned_bgra(c, KIMGP_ROT_180))

const kimgp_csc_fn kimgp_csc_rot_yuyv2bgra8888[] = {
    kimgp_csc_yuyv_to_bgra8888, kimgp_csc_yuyv_to_bgra8888_90l, kimgp_csc_yuyv_to_bgra8888_90r,
    kimgp_csc_yuyv_to_bgra8888_180};

KIMGP_PLANE_KERNEL(kimgp_dit_8b, disturb(from, w, h, to))
KIMGP_CSC_KERNEL(kimgp_csc_yuv400_to_rgb565_dither, dither_grey(c))
KIMGP_CSC_KERNEL(kimgp_csc_yuv420_to_rgb565_dither, dither<KIMGP_FMT_YUV420, Rgb565>(c))
KIMGP_CSC_KERNEL(kimgp_csc_yuv420_to_bgr565_dither, dither<KIMGP_FMT_YUV420, Bgr565>(c))
KIMGP_CSC_KERNEL(kimgp_csc_yuv422n_to_rgb565_dither, dither<KIMGP_FMT_YUV422N, Rgb565>(c))
KIMGP_CSC_KERNEL(kimgp_csc_yuv422n_to_bgr565_dither, dither<KIMGP_FMT_YUV422N, Bgr565>(c))
KIMGP_CSC_KERNEL(kimgp_csc_yuv422w_to_rgb565_dither, dither<KIMGP_FMT_YUV422W, Rgb565>(c))
KIMGP_CSC_KERNEL(kimgp_csc_yuv422w_to_bgr565_dither, dither<KIMGP_FMT_YUV422W, Bgr565>(c))
KIMGP_CSC_KERNEL(kimgp_csc_yuv444_to_rgb565_dither, dither<KIMGP_FMT_YUV444, Rgb565>(c))
KIMGP_CSC_KERNEL(kimgp_csc_yuv444_to_bgr565_dither, dither<KIMGP_FMT_YUV444, Bgr565>(c))
