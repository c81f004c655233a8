// YUV to RGB: plain, turned and dithered.
#include <algorithm>

#include "common/arithmetic.hpp"
#include "imgp/conv/window.hpp"
#include "imgp/conv/yuv_row.hpp"
#include "imgp/conv/yuv_source.hpp"

namespace kpix::imgp::conv {
namespace {

// The factors are in 64ths. Times four they reach the scale of 256 at which kBt601FullRange has a
// luma gain of one, so luma is multiplied by 300 / 256 here.
constexpr Matrix kBt601SixBits = make_matrix(75 * 4, 16, 102 * 4, -25 * 4, -52 * 4, 129 * 4);
constexpr Matrix kBt601FullRange = make_matrix(256, 0, 359, -88, -183, 454);
constexpr Matrix kBt601ForT8x8 = {298, {0, 408, -4835}, {-100, -208, -4711}, {516, 0, -4839}};

// Its store hides the inherited one without overriding it, so it takes effect only where this type
// itself is the Layout.
struct CoarseRgba8888 : Rgba8888 {
  static HWY_INLINE void store(const RgbBlock& block, uint8_t* to) { Rgba8888::store(keep_565(block), to); }
};

// Holds the template choices as run-time data, so that convert_area, convert_picture and
// dither_picture need not be templates.
struct Output {
  void (*convert)(Source luma, int rows, const uint8_t* u, const uint8_t* v, int count, Plane dst);
  int pixel_bytes;
};

template <int Format, class Layout, Matrix M = kBt601>
constexpr Output kOutput = {yuv_rows_to_rgb<Layout, chroma_column_shift(Format), M>, Layout::kBytes};

// `dst` starts at the corner of the area, whose `x` is even.
HWY_NOINLINE void convert_area(const YuvSource& source, const Rectangle& area, const Output& output,
                               Plane dst) {
  uint8_t luma[2 * kChunk], u[kChunk], v[kChunk];
  for (int done = 0, rows = 0; done < area.height; done += rows) {
    const int y = area.y + done, chroma_row = y >> source.row_shift;
    // Rows that share a chroma row go in pairs, which takes an even y and a second row within the
    // area. With halved chroma rows, 4 rows from y = 3 go as row 3 alone, rows 4 and 5 together,
    // then row 6 alone.
    rows = source.row_shift && y % 2 == 0 && done + 1 < area.height ? 2 : 1;
    for (int left = 0; left < area.width; left += kChunk) {
      const int x = area.x + left, count = std::min(kChunk, area.width - left);
      // An odd count still needs chroma for its last pixel, so 5 pixels take 3 samples. The
      // shifted x is right only while x is even, hence kChunk must be even as well.
      const int column = x >> source.column_shift, samples = source.column_shift ? half_up(count) : count;
      const uint8_t* upper = source.luma.read(x, y, count, luma);
      // A single row doubles as the lower one, which makes the stride passed below zero.
      const uint8_t* lower = rows > 1 ? source.luma.read(x, y + 1, count, luma + kChunk) : upper;
      output.convert({upper, lower - upper}, rows, source.chroma[0].read(column, chroma_row, samples, u),
                     source.chroma[1].read(column, chroma_row, samples, v), count,
                     dst.from(ptrdiff_t{left} * output.pixel_bytes, done));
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
  const YuvSource source(c, format);
  convert_area(source, {0, 0, source.luma.columns, c.height()}, output, destination(c, format, output));
}

template <int Format, class Layout, Matrix M = kBt601>
void yuv_to_rgb(const Conversion& c) {
  convert_picture(c, Format, kOutput<Format, Layout, M>);
}

// Converts a tile into a buffer and turns it from there.
void yuyv_to_turned_bgra(const Conversion& c, int rot) {
  // kColumns has to stay even, because convert_area needs an even x for every tile.
  constexpr int kColumns = 128, kRows = 16, kBytes = Bgra8888::kBytes;
  uint8_t pixels[kRows * kColumns * kBytes];
  const Plane tile = {pixels, kColumns * kBytes};
  const YuvSource source(c, KIMGP_FMT_YUYV);
  const Place place(c.dst(), rot, c.width(), c.height(), kBytes);
  for (int y = 0; y < c.height(); y += kRows) {
    for (int x = 0; x < c.width(); x += kColumns) {
      const int columns = std::min(kColumns, c.width() - x), rows = std::min(kRows, c.height() - y);
      convert_area(source, {x, y, columns, rows}, kOutput<KIMGP_FMT_YUYV, Bgra8888>, tile);
      // Finds the source pixel that lands in the top-left corner of the turned tile. For a full
      // tile at the origin that is (0, 15) when turning right, (127, 0) when turning left and
      // (127, 15) at 180 degrees.
      uint8_t* corner =
          place.at(rot == KIMGP_ROT_90R ? x : x + columns - 1, rot == KIMGP_ROT_90L ? y : y + rows - 1);
      turn_plane(tile, columns, rows, kBytes, rot, {corner, c.dst().stride});
    }
  }
}

// Each even sample of `row` moves the next even one by 2: up when its left neighbour is brighter, else down.
void disturb_along(uint8_t* row, int end) {
  // `here` is sample x as already moved, so each step depends on the one before. The caller's
  // `end` of width - 2 keeps the last write within the row.
  int here = row[2];
  for (int x = 2; x < end; x += 2) {
    const int up = std::min(row[x + 2] + 2, UINT8_MAX), down = std::max(row[x + 2] - 2, 0);
    // The shift gives -1 when the left neighbour is brighter and 0 otherwise, a tie included, so
    // the mask adds either the whole gap or nothing. With here 100, left 101 and a next sample of
    // 50, the result is 52.
    here = down + ((up - down) & ((here - row[x - 1]) >> 8));
    row[x + 2] = static_cast<uint8_t>(here);
  }
}

// Each even sample of `row` moves the two below it by 1: up when the one above it is brighter, else down.
void disturb_below(const uint8_t* above, const uint8_t* row, uint8_t* below, int end) {
  int x = 2;
  for (; x + kBlock <= end; x += kBlock) {
    const auto even = [x](const uint8_t* from) {
      return hn::BitCast(kI16, hn::LoadU(kU8, from + x)) & hn::Set(kI16, UINT8_MAX);
    };
    // The comparison is made on 16-bit lanes that hold the even samples, so its mask covers both
    // bytes of a lane and moves x and x + 1 alike.
    const auto brighter = hn::MaskFromVec(hn::BitCast(kU8, hn::VecFromMask(kI16, even(above) > even(row))));
    const U8 old = hn::LoadU(kU8, below + x), one = hn::Set(kU8, 1);
    hn::StoreU(hn::IfThenElse(brighter, hn::SaturatedAdd(old, one), hn::SaturatedSub(old, one)), kU8,
               below + x);
  }
  for (; x < end; x += 2) {
    const int step = 2 * (above[x] > row[x]) - 1;
    below[x] = clip_u8(below[x] + step);
    below[x + 1] = clip_u8(below[x + 1] + step);
  }
}

void disturb(Source src, int width, int height, Plane dst) {
  copy_plane(src, width, height, dst);
  // Rows go from top to bottom, and along before below, since the comparisons use samples that
  // earlier steps have moved. The width test keeps disturb_along from reading row[2] of a row too
  // narrow to have it. A picture of fewer than 3 rows is just copied.
  for (int y = 1; y < height - 1 && width > 4; ++y) {
    disturb_along(dst.row(y), width - 2);
    disturb_below(dst.row(y - 1), dst.row(y), dst.row(y + 1), width - 2);
  }
}

// The disturbed luma of a row waits in the second half of that row's own 16-bit pixels. So nothing is
// allocated, and nothing is written beside the picture.
Plane park_disturbed_luma(const Conversion& c, int rows, Plane dst) {
  // Pixel x is written to bytes 2x and 2x + 1 while its luma waits at width + x, so a conversion
  // from left to right overwrites only luma that it has already loaded. At width 8, pixel 5 covers
  // the luma of pixels 2 and 3. This needs pixels of 2 bytes and a stride of at least two widths.
  const Plane parked = dst.from(c.width(), 0);
  disturb(c.src(), c.width(), rows, parked);
  return parked;
}

HWY_NOINLINE void dither_picture(const Conversion& c, int format, const Output& output) {
  constexpr int kPlainRows = 4;
  const int disturbed = std::max(c.height() - kPlainRows, 0);
  const Plane dst = destination(c, format, output);
  YuvSource source(c, format);
  // The last rows are converted first, while the source still points to the picture's own luma;
  // the parked plane holds just the rows above them. With 4 rows or fewer this call does the whole
  // picture and the second has nothing to convert.
  convert_area(source, {0, disturbed, c.width(), c.height() - disturbed}, output, dst.from(0, disturbed));
  source.luma.plane = park_disturbed_luma(c, disturbed, dst);
  convert_area(source, {0, 0, c.width(), disturbed}, output, dst);
}

template <int Format, class Layout>
void dither(const Conversion& c) {
  dither_picture(c, Format, kOutput<Format, Layout>);
}

void dither_grey(const Conversion& c) {
  const Plane dst = c.dst().in_whole_pixels(2);
  const Source grey = park_disturbed_luma(c, c.height(), dst);
  for (int y = 0; y < c.height(); ++y) {
    // Grey serves as all three channels, with no matrix, and here the bottom rows come from the
    // parked plane like the rest.
    pack_row<Rgb565>(grey.row(y), grey.row(y), grey.row(y), c.width(), dst.row(y));
  }
}

// One pair alone has the coarser factors. The kernels listed by hand further down choose their
// matrix themselves.
template <int From, int To>
constexpr Matrix kMatrixOf = (From == KIMGP_FMT_NV21 && To == KIMGP_FMT_RGB565) ? kBt601SixBits : kBt601;

}  // namespace
}  // namespace kpix::imgp::conv

using namespace kpix::imgp::conv;

#define KIMGP_YUV_TO_RGB(from, FROM, to, TO) \
  KIMGP_CSC_KERNEL(                          \
      kimgp_csc_##from##_to_##to,            \
      yuv_to_rgb<KIMGP_FMT_##FROM, Pixel<KIMGP_FMT_##TO>, kMatrixOf<KIMGP_FMT_##FROM, KIMGP_FMT_##TO>>(c))

// Sources not in this list, YUV422W and the tiles other than T64X32, reach just the destinations
// named below.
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
