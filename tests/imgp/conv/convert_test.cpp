// Every conversion kernel against its arithmetic done a pixel at a time, and the front doors' choices.
#include <algorithm>

#include "common/arithmetic.hpp"
#include "imgp/conv/kernel.hpp"
#include "imgp/conv/kimgp_conv.h"
#include "tests/imgp/conv/samples.hpp"

namespace kpix::test {
namespace {

// The sums arrive in 256ths. The right shift rounds towards minus infinity before the clip, so -1
// becomes -1 and then 0, while 65536 becomes 256 and then 255. Rounding to nearest is left to the
// callers, who add 128 to a sum where they want it.
Colour shifted(int a, int b, int c) { return {clip_u8(a >> 8), clip_u8(b >> 8), clip_u8(c >> 8)}; }

Colour same(const Colour& colour) { return colour; }

// Works in 64ths, with 32 as the rounding half, and so differs in low bits from the 256ths used
// elsewhere. Y 235 with neutral chroma gives (75 * 219 + 32) >> 6 = 257, which the clip brings to
// 255. TO_RGB picks it for NV21 to RGB565 alone.
Colour six_bits(const Colour& yuv) {
  const int l = 75 * (yuv[0] - 16) + 32, u = yuv[1] - 128, v = yuv[2] - 128;
  return {clip_u8((l + 102 * v) >> 6), clip_u8((l - 25 * u - 52 * v) >> 6), clip_u8((l + 129 * u) >> 6)};
}

// Luma has no offset of 16 here and a weight of exactly 256, so with U and V at 128 each channel
// is (256 * Y + 128) >> 8 = Y.
Colour full_to_rgb(const Colour& yuv) {
  const int l = 256 * yuv[0] + 128, u = yuv[1] - 128, v = yuv[2] - 128;
  return shifted(l + 359 * v, l - 88 * u - 183 * v, l + 454 * u);
}

// The offsets of Y, U and V are folded into the three constants, and the low bits are cleared
// although the destination has eight bits a channel. Y 235 with neutral chroma sums to 254, 255
// and 254, which the masks turn into 248, 252 and 248.
Colour coarse(const Colour& yuv) {
  const auto [y, u, v] = yuv;
  const auto [r, g, b] =
      shifted(298 * y + 408 * v - 57059, 298 * y - 100 * u - 208 * v + 34713, 298 * y + 516 * u - 70887);
  return {r & 0xF8, g & 0xFC, b & 0xF8};
}

// Three weights and a constant, in 256ths, for each of Y, U and V.
template <int... Numbers>
Colour weighted(const Colour& rgb) {
  // The twelve numbers are three rows of four, hence the starts 0, 4 and 8. As template arguments
  // they give each set a plain function of its own, which fits the pointer in Case.
  constexpr int n[] = {Numbers...};
  const auto sum = [&](int i) { return n[i] * rgb[0] + n[i + 1] * rgb[1] + n[i + 2] * rgb[2] + n[i + 3]; };
  return shifted(sum(0), sum(4), sum(8));
}
// The chroma offset of 128 in 256ths. Where another 128 is added to it, the chroma is rounded to
// nearest; without that it is rounded down.
constexpr int kGrey = 128 << 8;
// The luma weights add up to 220, so white gives (220 * 255 + 4096) >> 8 = 235. Both chroma rows
// add up to zero, as they do in the sets below, so a grey pixel gets 128 exactly.
constexpr auto bt601 = weighted<66, 129, 25, 16 << 8, -38, -74, 112, kGrey + 128, 112, -94, -18, kGrey + 128>;
constexpr auto bt709 =
    weighted<47, 157, 16, 16 << 8, -26, -86, 112, kGrey + 128, 112, -102, -10, kGrey + 128>;
constexpr auto full = weighted<77, 150, 29, 0, -43, -84, 127, kGrey + 128, 127, -106, -21, kGrey + 128>;
// The only set that rounds chroma down. Its weight of 128 then stays in range: pure blue gives
// (128 * 255 + 32768) >> 8 = 255.
constexpr auto jfif = weighted<77, 150, 29, 0, -43, -85, 128, kGrey, 128, -107, -21, kGrey>;
// These luma weights add up to 255, not 256 as in full, so white gives (255 * 255 + 128) >> 8 =
// 254 where full gives 255.
constexpr auto full_a = weighted<76, 150, 29, 128, -43, -84, 127, kGrey + 128, 127, -106, -21, kGrey + 128>;
// The chroma weight of 128 together with the rounding half reaches 65536 for pure blue. That is
// 256 after the shift, so this set depends on the clip.
constexpr auto full_b = weighted<76, 150, 29, 128, -43, -85, 128, kGrey + 128, 128, -107, -21, kGrey + 128>;

// One row of the table: a kernel, the formats it joins, the reference arithmetic, and the front
// door expected to choose it. A null kernel means that only the door is tested, a null door that
// only the kernel is. The door also selects rules in the reference, such as dithering and the
// chroma of odd sides.
struct Case {
  const char* name;
  kimgp_csc_fn kernel;
  int from, to;
  Colour (*arithmetic)(const Colour&);
  kimgp_img_fn door = kimgp_csc;
};

// GoogleTest finds this by argument-dependent lookup, and PrintToStringParamName builds the test
// names from it. So each name in kCases must be unique and hold only letters, digits and
// underscores.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The source format is part of the name because one kernel may serve two rows: nv21_to_nv12 also
// stands for NV12 to NV21. The variable arguments carry the arithmetic and, if it is not
// kimgp_csc, the door. The comma at the end lets rows follow each other without one, also inside
// KIMGP_FOR_EACH_RGB.
#define CASE(name, FROM, TO, ...) \
  {#name "_from_" #FROM, kimgp_csc_##name, KIMGP_FMT_##FROM, KIMGP_FMT_##TO, __VA_ARGS__},
#define TO_RGB(from, FROM, to, TO) \
  CASE(from##_to_##to, FROM, TO,   \
       KIMGP_FMT_##FROM == KIMGP_FMT_NV21 && KIMGP_FMT_##TO == KIMGP_FMT_RGB565 ? six_bits : bt601_to_rgb)
// KIMGP_FOR_EACH_RGB passes the fixed YUV format first. Here that is the destination, so the
// parameters stand in the opposite order to those of TO_RGB.
#define FROM_RGB(to, TO, from, FROM) CASE(from##_to_##to, FROM, TO, bt601)

// clang-format off
const Case kCases[] = {
    KIMGP_FOR_EACH_RGB(TO_RGB, yuv420, YUV420)
    KIMGP_FOR_EACH_RGB(TO_RGB, yv12, YV12)
    KIMGP_FOR_EACH_RGB(TO_RGB, yuv422n, YUV422N)
    KIMGP_FOR_EACH_RGB(TO_RGB, yuv444, YUV444)
    KIMGP_FOR_EACH_RGB(TO_RGB, nv12, NV12)
    KIMGP_FOR_EACH_RGB(TO_RGB, nv21, NV21)
    KIMGP_FOR_EACH_RGB(TO_RGB, uyvy, UYVY)
    KIMGP_FOR_EACH_RGB(TO_RGB, yuyv, YUYV)
    KIMGP_FOR_EACH_RGB(TO_RGB, t64x32, T64X32)
    KIMGP_FOR_EACH_RGB(FROM_RGB, yuv420, YUV420)
    KIMGP_FOR_EACH_RGB(FROM_RGB, yv12, YV12)
    KIMGP_FOR_EACH_RGB(FROM_RGB, nv12, NV12)
    KIMGP_FOR_EACH_RGB(FROM_RGB, nv21, NV21)
    CASE(yuv420_to_yuv422n, YUV420, YUV422N, same)
    CASE(yuv420_to_yv12, YUV420, YV12, same)
    CASE(yuv420_to_nv12, YUV420, NV12, same)
    CASE(yuv420_to_nv21, YUV420, NV21, same)
    CASE(yuv420_to_t64x32, YUV420, T64X32, same)
    CASE(yuv422n_to_yuv420, YUV422N, YUV420, same)
    CASE(yuv422n_to_yv12, YUV422N, YV12, same)
    CASE(yuv444_to_yuv420, YUV444, YUV420, same)
    CASE(yv16_to_yuv420, YV16, YUV420, same)
    CASE(yv16_to_yv12, YV16, YV12, same)
    CASE(nv12_to_yuv420, NV12, YUV420, same)
    CASE(nv12_to_yv12, NV12, YV12, same)
    CASE(nv21_to_yuv420, NV21, YUV420, same)
    CASE(nv21_to_yv12, NV21, YV12, same)
    CASE(nv21_to_nv12, NV21, NV12, same)
    CASE(nv21_to_nv12, NV12, NV21, same)
    CASE(t64x32_to_yuv420, T64X32, YUV420, same)
    CASE(t64x32_to_yv12, T64X32, YV12, same)
    CASE(t64x32_to_nv12, T64X32, NV12, same)
    CASE(t64x32_to_nv21, T64X32, NV21, same)
    CASE(t16x16_to_yuv420, T16X16, YUV420, same)
    CASE(t16x16_to_nv12, T16X16, NV12, same)
    CASE(yuyv_to_yuv420, YUYV, YUV420, same)
    CASE(yuv400_to_rgb565, YUV400, RGB565, same)
    CASE(yuv400_to_rgb888, YUV400, RGB888, same)
    CASE(rgb565_to_rgba8888, RGB565, RGBA8888, same)
    CASE(rgba8888_to_rgb565, RGBA8888, RGB565, same)
    CASE(rgb888_to_rgb565, RGB888, RGB565, same)
    CASE(rgba8888_to_bgra8888, RGBA8888, BGRA8888, same, nullptr)
    CASE(bgra8888_to_rgba8888, BGRA8888, RGBA8888, same, nullptr)
    CASE(yuv422w_to_rgb565, YUV422W, RGB565, bt601_to_rgb)
    CASE(yuv422w_to_bgr565, YUV422W, BGR565, bt601_to_rgb)
    CASE(t16x16_to_rgba8888, T16X16, RGBA8888, bt601_to_rgb)
    CASE(t256x16_to_rgba8888, T256X16, RGBA8888, bt601_to_rgb)
    CASE(t8x8_to_rgba8888, T8X8, RGBA8888, coarse)
    CASE(rgba8888_to_yuv444, RGBA8888, YUV444, bt601)
    CASE(argb8888_to_yuv444, ARGB8888, YUV444, bt601)
    CASE(bt601_fr_rgba8888_to_yuv420, RGBA8888, YUV420, full, kimgp_csc_bt601_fr)
    CASE(bt601_fr_rgba8888_to_nv12, RGBA8888, NV12, full, kimgp_csc_bt601_fr)
    CASE(bt601_fr_rgba8888_to_nv21, RGBA8888, NV21, full, kimgp_csc_bt601_fr)
    CASE(jfif_rgba8888_to_yuv420, RGBA8888, YUV420, jfif, kimgp_csc_jfif)
    CASE(bt709_rgba8888_to_nv12, RGBA8888, NV12, bt709, kimgp_csc_bt709)
    CASE(bt709_rgba8888_to_nv21, RGBA8888, NV21, bt709, kimgp_csc_bt709)
    CASE(yuv420_to_rgb888_new, YUV420, RGB888, bt601_to_rgb, kimgp_csc_new)
    CASE(yuv420_to_rgba8888_new, YUV420, RGBA8888, bt601_to_rgb, kimgp_csc_new)
    CASE(yuv420_to_bgra8888_bt709, YUV420, BGRA8888, bt601_to_rgb, kimgp_csc_new)
    CASE(yuv422n_to_rgb888_new, YUV422N, RGB888, bt601_to_rgb, kimgp_csc_new)
    CASE(yuv422n_to_rgba8888_new, YUV422N, RGBA8888, bt601_to_rgb, kimgp_csc_new)
    CASE(nv12_to_rgb888_new, NV12, RGB888, bt601_to_rgb, kimgp_csc_new)
    CASE(nv12_to_rgba8888_new, NV12, RGBA8888, bt601_to_rgb, kimgp_csc_new)
    CASE(nv21_to_rgba8888_new, NV21, RGBA8888, bt601_to_rgb, kimgp_csc_new)
    CASE(nv21_to_bgra8888_new, NV21, BGRA8888, bt601_to_rgb, nullptr)
    CASE(nv21_to_bgr888_new, NV21, BGR888, full_to_rgb, kimgp_csc_new)
    CASE(nv21_to_bgra8888_bt709, NV21, BGRA8888, full_to_rgb, kimgp_csc_new)
    CASE(rgb888_to_yuv420_new, RGB888, YUV420, bt601, kimgp_csc_new)
    CASE(rgb888_to_nv12_new, RGB888, NV12, bt601, kimgp_csc_new)
    CASE(rgb888_to_nv21_new, RGB888, NV21, bt601, kimgp_csc_new)
    CASE(rgba8888_to_nv12_new, RGBA8888, NV12, bt601, kimgp_csc_new)
    CASE(rgba8888_to_nv21_new, RGBA8888, NV21, bt601, kimgp_csc_new)
    CASE(rgba8888_to_yuv420_new, RGBA8888, YUV420, full_a, kimgp_csc_new)
    CASE(bgra8888_to_nv21_bt709, BGRA8888, NV21, full_b, kimgp_csc_new)
    CASE(bgra8888_to_yuv420_bt709, BGRA8888, YUV420, full_b, kimgp_csc_new)
    CASE(yuv400_to_rgb565_dither, YUV400, RGB565, same, kimgp_csc_dither)
    CASE(rgb888_to_rgb565_dither, RGB888, RGB565, same, kimgp_csc_dither)
    CASE(yuv420_to_rgb565_dither, YUV420, RGB565, bt601_to_rgb, kimgp_csc_dither)
    CASE(yuv420_to_bgr565_dither, YUV420, BGR565, bt601_to_rgb, kimgp_csc_dither)
    CASE(yuv422n_to_rgb565_dither, YUV422N, RGB565, bt601_to_rgb, kimgp_csc_dither)
    CASE(yuv422n_to_bgr565_dither, YUV422N, BGR565, bt601_to_rgb, kimgp_csc_dither)
    CASE(yuv422w_to_rgb565_dither, YUV422W, RGB565, bt601_to_rgb, kimgp_csc_dither)
    CASE(yuv422w_to_bgr565_dither, YUV422W, BGR565, bt601_to_rgb, kimgp_csc_dither)
    CASE(yuv444_to_rgb565_dither, YUV444, RGB565, bt601_to_rgb, kimgp_csc_dither)
    CASE(yuv444_to_bgr565_dither, YUV444, BGR565, bt601_to_rgb, kimgp_csc_dither)
    {"yv12_to_rgb565_dither", nullptr, KIMGP_FMT_YV12, KIMGP_FMT_RGB565, bt601_to_rgb, kimgp_csc_dither},
    {"yv12_to_bgr565_dither", nullptr, KIMGP_FMT_YV12, KIMGP_FMT_BGR565, bt601_to_rgb, kimgp_csc_dither},
};
// clang-format on

ExactImage dithered(ExactImage source) {
  // A YUV source has only its luma disturbed, and not in its last four rows unless it is YUV400.
  // For a picture under four rows high the count passed on is negative.
  if (!is_rgb(source)) {
    disturb(source, source.h[0] - (source.fmt == KIMGP_FMT_YUV400 ? 0 : 4));
    return source;
  }
  // One generator for each channel, carried on from row to row, so the order of the loops matters.
  // The state is stepped before use and wraps at 32 bits. Bits 27 to 29 give 0 to 7, hence an
  // offset of -3 to 4. The first red state becomes 2011827695, whose bits are 6, so the first byte
  // rises by 3. Three bytes a pixel are assumed, which holds for RGB888, the one RGB source with
  // the dither door.
  uint32_t states[] = {11254, 23456, 14236};
  for (int y = 0; y < source.h[0]; ++y) {
    for (int x = 0; x < 3 * source.w[0]; ++x) {
      const uint32_t state = states[x % 3] = states[x % 3] * 22695477 + 1;
      source.at(0, x, y) = clip_u8(source.at(0, x, y) + static_cast<int>(state >> 27 & 7) - 3);
    }
  }
  return source;
}

// Tells whether an odd last column or row of an RGB source gets chroma of its own. Behind the
// other doors it has luma only.
bool keeps_odd_chroma(const Case& c) { return c.door == kimgp_csc_new || c.door == kimgp_csc_jfif; }

// Fills the chroma that the conversion should write and leaves the rest of the plane as it came,
// so that a kernel writing too much is noticed. A sample takes its colour from the top left pixel
// of its block.
void expect_chroma(const Case& c, const ExactImage& source, ExactImage& out) {
  const bool drops =
      is_rgb(source) ? !keeps_odd_chroma(c) : c.from == KIMGP_FMT_NV12 || c.from == KIMGP_FMT_NV21;
  const auto [x_shift, y_shift, width, height] = chroma_of(out);
  // Adding one before the shift rounds up: a width of 45 gives 23 samples if the odd column counts
  // and 22 if it is dropped. Without a horizontal shift this is one too many, and the minimum with
  // the plane's width takes it off again.
  const int made = c.from == KIMGP_FMT_YUYV ? chroma_of(source).width : (source.w[0] + !drops) >> x_shift;
  const int columns = std::min(width, made), rows = std::min(height, (source.h[0] + !drops) >> y_shift);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      const Colour colour = c.arithmetic(pixel(source, x << x_shift, y << y_shift));
      // YUYV has chroma in each row, and its kernel averages two rows, rounding down. An odd last
      // row is paired with itself. For the other formats both terms are the same colour, so the
      // average changes nothing.
      const Colour below =
          c.from == KIMGP_FMT_YUYV ? pixel(source, 2 * x, std::min(2 * y + 1, source.h[0] - 1)) : colour;
      for (int k = 1; k < 3; ++k) sample(out, k, x, y) = (colour[k] + below[k]) >> 1;
    }
  }
}

// The reference result. The destination is taken by value with its present contents, so whatever
// the conversion must not touch stays in it and takes part in the comparison. The source's size
// drives the loops, so the destination has to be at least as large.
ExactImage expected(const Case& c, const ExactImage& plain, ExactImage out) {
  const ExactImage source = c.door == kimgp_csc_dither ? dithered(plain) : plain;
  for (int y = 0; y < source.h[0]; ++y) {
    for (int x = 0; x < source.w[0]; ++x) {
      const Colour colour = c.arithmetic(pixel(source, x, y));
      if (is_rgb(out)) {
        set_rgb(out, x, y, colour);
      } else {
        sample(out, 0, x, y) = colour[0];
      }
    }
  }
  if (!is_rgb(out)) expect_chroma(c, source, out);
  return out;
}

// Goes straight to the kernel, past the checks of formats and sizes that a front door makes.
void call(kimgp_csc_fn kernel, const ExactImage& src, ExactImage& dst) {
  kernel(src.plane, src.w, src.h, src.stride, dst.stride, dst.plane);
}

// Gives the first row with this kernel, so nv21_to_nv12 means the row from NV21. The result of the
// search is dereferenced unchecked: the kernel must be in kCases.
const Case& case_of(kimgp_csc_fn kernel) { return *std::ranges::find(kCases, kernel, &Case::kernel); }

class Conversion : public testing::TestWithParam<Case> {};

TEST_P(Conversion, EqualsTheArithmeticOfEachPixel) {
  const Case& c = GetParam();
  struct Shape {
    int width, height, padding;
  };
  // Under a vector, whole vectors, odd, three bands of tiles, and longer than the buffers on the stack.
  for (auto [width, height, padding] :
       {Shape{8, 8, 0}, {32, 10, 60}, {45, 11, 0}, {9, 9, 4}, {134, 70, 4}, {2067, 8, 0}}) {
    // The front door takes this tiling only for widths from 1281 to 2048, as
    // RefuseSizesAndStandards shows. So 8 becomes 1288, and 2067 is held to 2048.
    if (c.from == KIMGP_FMT_T256X16) width = std::min(width + 1280, 2048);
    if (!c.door) padding = 0;
    const bool thins_rows = c.from == KIMGP_FMT_YUV422N || c.from == KIMGP_FMT_YV16;
    // True when samples only move from one YUV layout to another. The tests here and below lean on
    // the order of the format codes: the YUV ones lie below RGB565, and the range from T64X32 to
    // T16X16 holds tiled ones.
    const bool moves_samples = c.arithmetic == same && c.to < KIMGP_FMT_RGB565;
    // From these sources such a copy is tested on even sides only: 45 by 11 becomes 44 by 10.
    if (moves_samples && (thins_rows || (c.from >= KIMGP_FMT_T64X32 && c.from <= KIMGP_FMT_T16X16))) {
      width &= ~1;
      height &= ~1;
    }
    const ExactImage source(c.from, width, height, padding);
    // Where odd chroma is kept, the destination is one pixel wider and taller, which leaves room
    // for the sample of a lone last column or row. The reference still covers the source's size
    // alone, so the extra luma must stay untouched.
    const int spare = keeps_odd_chroma(c) && is_rgb(source);
    const ExactImage blank(c.to, width + spare, height + spare, padding, 2),
        want = expected(c, source, blank);
    // Door and kernel each start from a fresh copy of the same blank picture as the reference, so
    // one cannot hide what the other failed to write.
    if (ExactImage out = blank; c.door) {
      EXPECT_EQ(c.door(&source, &out), KIMGP_OK);
      EXPECT_TRUE(same_bytes(out, want));
    }
    // Only the front door knows that the destination's chroma is smaller than the source's.
    if (ExactImage out = blank; c.kernel && !(moves_samples && (width | height) % 2)) {
      call(c.kernel, source, out);
      EXPECT_TRUE(same_bytes(out, want));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Each, Conversion, testing::ValuesIn(kCases), testing::PrintToStringParamName());

// The 16-bit lanes are used to their limits: every chroma pair, with luma that steps through all values.
TEST(Conversions, AreExactForEveryChromaPair) {
  // These four cover different arithmetic: bt601_to_rgb, six_bits, full_to_rgb and coarse.
  for (const kimgp_csc_fn kernel : {kimgp_csc_yuv420_to_rgba8888, kimgp_csc_nv21_to_rgb565,
                                    kimgp_csc_nv21_to_bgr888_new, kimgp_csc_t8x8_to_rgba8888}) {
    const Case& c = case_of(kernel);
    // A side of 512 gives 256 by 256 chroma samples, one for each pair of U and V. Each serves
    // four pixels, which leaves room for several lumas beside every pair.
    ExactImage source(c.from, 512, 512), out(c.to, 512, 512);
    for (int i = 0; i < 1 << 16; ++i) {
      const int u = i & 255, v = i >> 8;
      sample(source, 1, u, v) = u;
      sample(source, 2, u, v) = v;
      sample(source, 0, 2 * u, 2 * v) = 0;
      sample(source, 0, 2 * u + 1, 2 * v) = 255;
      // The sum wraps in its byte, so U 200 and V 100 give a luma of 44. The fourth pixel of the
      // block keeps the value it was created with.
      sample(source, 0, 2 * u, 2 * v + 1) = u + v;
    }
    call(kernel, source, out);
    EXPECT_TRUE(same_bytes(out, expected(c, source, out))) << c.name;
  }
}

// ffmpeg spreads the chroma of an odd side over it, where a sample here serves two pixels; so both sides are
// even.
TEST(Conversions, AreWithinOneOfFfmpeg) {
  for (const auto& [width, height] : {std::pair{128, 64}, {46, 30}}) {
    const ExactImage source(KIMGP_FMT_YUV420, width, height);
    // Far outside the nominal ranges ffmpeg's own sums wrap.
    for (int k = 0; k < 3; ++k) {
      for (size_t i = 0; i < source.bytes[k].size(); ++i) {
        source.plane[k][i] = 16 + source.bytes[k][i] * 219 / 255;
      }
    }
    // Raw yuv420p is the three planes one after another without gaps, which is why the source is
    // made without padding.
    const TemporaryFile file(source.bytes[0] + source.bytes[1] + source.bytes[2]);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const Data want =
        output_of("ffmpeg -v error -f rawvideo -pix_fmt yuv420p -s " + size + " -i " + quoted(file.path()) +
                  " -vf scale=flags=neighbor+accurate_rnd+full_chroma_int+bitexact:in_color_matrix=bt601"
                  " -pix_fmt rgba -f rawvideo -");
    ExactImage out(KIMGP_FMT_RGBA8888, width, height);
    ASSERT_EQ(kimgp_csc(&source, &out), KIMGP_OK);
    // Also catches an ffmpeg that failed and printed nothing, and keeps the index of the loop
    // below within both buffers.
    ASSERT_EQ(want.size(), out.bytes[0].size());
    for (size_t i = 0; i < want.size(); ++i)
      ASSERT_NEAR(out.bytes[0][i], want[i], 1) << size << " byte " << i;
  }
}

// With strides of zero, or no stride array at all, a kernel has to work out the length of a row
// from the width. Neither 22 nor 10 is a multiple of eight, so the tiled source ends in partly
// used tiles both ways.
TEST(Conversions, OfPackedPicturesNeedNoStrides) {
  for (const kimgp_csc_fn kernel : {kimgp_csc_yuyv_to_yuv420, kimgp_csc_argb8888_to_yuv444,
                                    kimgp_csc_t8x8_to_rgba8888, kimgp_csc_rgba8888_to_bgra8888}) {
    const Case& c = case_of(kernel);
    const ExactImage source(c.from, 22, 10), blank(c.to, 22, 10, 0, 2);
    const int32_t zeros[4] = {};
    for (const int32_t* strides : {zeros + 0, static_cast<const int32_t*>(nullptr)}) {
      ExactImage out = blank;
      kernel(source.plane, source.w, source.h, strides, strides, out.plane);
      EXPECT_TRUE(same_bytes(out, expected(c, source, blank))) << c.name;
    }
  }
}

// Nine pixels of two bytes are 18 bytes, and they end after the U of the fifth pair; its V would
// lie beyond them. What the lone pixel takes instead is settled by pixel(), through which the
// reference reads.
TEST(Conversions, ReadNoChromaBeyondAPackedRowOfOddWidth) {
  ExactImage source(KIMGP_FMT_YUYV, 9, 8), out(KIMGP_FMT_RGB888, 9, 8);
  EXPECT_EQ(kimgp_csc(&source, &out), KIMGP_OK);
  EXPECT_TRUE(same_bytes(out, expected(case_of(kimgp_csc_yuyv_to_rgb888), source, out)));
}

// With 11 by 9 both sides are odd, so source and destination can disagree on the number of chroma
// samples. The reference writes the smaller number. Only the door is called, because a kernel is
// not told the size of the destination.
TEST(Conversions, DropTheChromaThatAPlaneHasNoRoomFor) {
  for (const kimgp_csc_fn kernel : {kimgp_csc_rgb888_to_nv12_new, kimgp_csc_jfif_rgba8888_to_yuv420,
                                    kimgp_csc_yuv420_to_yv12, kimgp_csc_yuv444_to_yuv420}) {
    const Case& c = case_of(kernel);
    const kimgp_image usual = ExactImage::describe(c.to, 11, 9);
    const ExactImage source(c.from, 11, 9),
        blank(c.to == KIMGP_FMT_NV12 ? usual : ExactImage::rounded_the_other_way(usual), 2);
    const ExactImage want = expected(c, source, blank);
    ExactImage out = blank;
    EXPECT_EQ(c.door(&source, &out), KIMGP_OK);
    EXPECT_TRUE(same_bytes(out, want)) << c.name;
  }
}

// Tiles on the bottom edge are stored whole, so an odd last row has chroma of its own there, whatever the
// chroma plane's size says.
TEST(Conversions, TakeTheChromaOfALoneLastRowFromItsTile) {
  ExactImage source(KIMGP_FMT_T16X16, 33, 17);
  // Half of 33 and 17, rounded up, would be 17 by 9. Anything that went by these smaller sizes
  // would miss the chroma of the last column and row.
  source.w[1] = 16;
  source.h[1] = 8;
  const ExactImage blank(KIMGP_FMT_RGBA8888, 33, 17);
  // The reference is itself checked first, against bytes picked from the tile by hand: a tile
  // holds 256 bytes of luma and 128 of interleaved chroma.
  const ExactImage want = expected(case_of(kimgp_csc_t16x16_to_rgba8888), source, blank);
  // Pixel (32, 16) is the first of tile 5, the last of the second row of three.
  EXPECT_EQ(pixel(want, 32, 16),
            bt601_to_rgb({source.plane[0][5 * 256], source.plane[1][5 * 128], source.plane[1][5 * 128 + 1]}));
  for (const bool front_door : {true, false}) {
    ExactImage out = blank;
    if (front_door) {
      EXPECT_EQ(kimgp_csc(&source, &out), KIMGP_OK);
    } else {
      call(kimgp_csc_t16x16_to_rgba8888, source, out);
    }
    EXPECT_TRUE(same_bytes(out, want)) << front_door;
  }
}

// The sizes run from 1 by 7 to 7 by 1, so the reference asks for 3 down to -3 disturbed rows. The
// destination starts with other contents than the source, and all of it must come out as expected.
TEST(Dither, TakesPicturesTooSmallToDisturb) {
  for (int side = 1; side < 8; ++side) {
    const ExactImage source(KIMGP_FMT_YUV420, side, 8 - side);
    ExactImage out(KIMGP_FMT_RGB565, side, 8 - side, 2);
    const ExactImage want = expected(case_of(kimgp_csc_yuv420_to_rgb565_dither), source, out);
    EXPECT_EQ(kimgp_csc_dither(&source, &out), KIMGP_OK);
    EXPECT_TRUE(same_bytes(out, want));
  }
}

// Without a change of format all nine rows are disturbed, where a conversion from YUV420 leaves
// out the last four.
TEST(Dither, OfYuv420DisturbsAllItsLumaAndCopiesChroma) {
  const ExactImage source(KIMGP_FMT_YUV420, 51, 9);
  ExactImage out(KIMGP_FMT_YUV420, 51, 9, 0, 2), want = source;
  disturb(want, 9);
  EXPECT_EQ(kimgp_csc_dither(&source, &out), KIMGP_OK);
  EXPECT_TRUE(same_bytes(out, want));

  // Fixed numbers that do not depend on disturb(), which the other tests use as their reference.
  // In rows of five, bytes 9, 12 and 13 are the pixels (4, 1), (2, 2) and (3, 2). The input is
  // edited after the call to become the expected output.
  Data flat(15, 100), disturbed(15);
  kimgp_dit_8b(flat.data(), 5, 3, 5, 5, disturbed.data());
  flat[9] = 98;
  flat[12] = flat[13] = 99;
  EXPECT_EQ(disturbed, flat);
}

// No planes: a refusal must come before any access.
kimgp_image described(int format, int width = 16, int height = 16, int standard = 0) {
  return {.w = {width}, .h = {height}, .fmt = format, .csc_std = standard};
}

// The table of cases decides what is supported, so a pair newly accepted by a door needs a row in
// kCases. The list also has codes outside the valid range: 65537 equals 1 in its low 16 bits and
// must not be taken for it.
TEST(FrontDoors, RefuseEveryPairWithoutAKernel) {
  const int formats[] = {-1,  0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   11,  12,  13,  14,
                         100, 101, 200, 201, 210, 211, 300, 400, 401, 500, 501, 502, 503, 600, 65537};
  for (const kimgp_img_fn door : {kimgp_csc, kimgp_csc_new, kimgp_csc_dither, kimgp_csc_bt601_fr,
                                  kimgp_csc_jfif, kimgp_csc_bt709, kimgp_csc_bt709_fr}) {
    for (const int from : formats) {
      for (const int to : formats) {
        // Rows with a null door match none of the doors, so their pairs count as refused here.
        // Supported pairs have to be skipped, since a conversion would go on to the missing
        // planes.
        const auto serves = [&](const Case& c) { return c.door == door && c.from == from && c.to == to; };
        const bool dithers = door == kimgp_csc_dither;
        if (std::ranges::any_of(kCases, serves) || (dithers && from == KIMGP_FMT_YUV420 && to == from)) {
          continue;
        }
        kimgp_image src = described(from), dst = described(to);
        // Equal formats are a wrong argument, except to the dither door, which treats them like
        // any other pair it lacks.
        EXPECT_EQ(door(&src, &dst), from == to && !dithers ? KIMGP_ERR_ARG : KIMGP_ERR_UNSUPPORTED)
            << from << " to " << to;
      }
    }
  }
}

TEST(FrontDoors, RefuseSizesAndStandards) {
  constexpr int kYuv = KIMGP_FMT_YUV420, kNv12 = KIMGP_FMT_NV12, kRgba = KIMGP_FMT_RGBA8888;
  // The rows also fix which check wins. A width of 7 against 16 is both too small and unequal, and
  // is reported as unsupported. YUV420 to YUV444 with unequal widths is reported for its formats,
  // not its sizes.
  struct {
    kimgp_img_fn door;
    kimgp_image src, dst;
    int result;
  } rows[] = {
      {kimgp_csc, described(kYuv, 7), described(kRgba), KIMGP_ERR_UNSUPPORTED},
      {kimgp_csc, described(kYuv), described(kRgba, 16, 7), KIMGP_ERR_UNSUPPORTED},
      {kimgp_csc, described(kYuv), described(kRgba, 15), KIMGP_ERR_ARG},
      {kimgp_csc, described(kYuv), described(KIMGP_FMT_YUV422N, 16, 15), KIMGP_ERR_ARG},
      {kimgp_csc, described(kYuv), described(KIMGP_FMT_YUV444, 15), KIMGP_ERR_UNSUPPORTED},
      {kimgp_csc, described(KIMGP_FMT_T256X16, 1280), described(kRgba, 1280), KIMGP_ERR_UNSUPPORTED},
      {kimgp_csc, described(KIMGP_FMT_T256X16, 2049), described(kRgba, 2049), KIMGP_ERR_UNSUPPORTED},
      {kimgp_csc, described(kRgba, 16, 16, 5), described(kNv12, 16, 16, 5), KIMGP_ERR_UNSUPPORTED},
      {kimgp_csc, described(kRgba, 16, 16, 1), described(kNv12, 16, 16, 11), KIMGP_ERR_UNSUPPORTED},
      {kimgp_csc, described(KIMGP_FMT_RGB565, 16, 16, 1), described(kNv12, 16, 16, 1), KIMGP_ERR_UNSUPPORTED},
      {kimgp_csc_new, described(kYuv), described(kRgba, 16, 15), KIMGP_ERR_ARG},
      {kimgp_csc_jfif, described(kRgba), described(kYuv, 15), KIMGP_ERR_ARG},
      {kimgp_csc_bt601_fr, described(kRgba), described(kYuv, 15), KIMGP_ERR_ARG},
      {kimgp_csc_bt709, described(kRgba), described(kNv12, 18), KIMGP_ERR_ARG},
  };
  for (auto& row : rows) EXPECT_EQ(row.door(&row.src, &row.dst), row.result) << "row " << &row - rows;
}

TEST(FrontDoors, RefuseToLeaveThePlanes) {
  constexpr int kYuv = KIMGP_FMT_YUV420, k422 = KIMGP_FMT_YUV422N, k565 = KIMGP_FMT_RGB565;
  // Lambdas without captures convert to kimgp_img_fn, which lets calls that need a rotation code
  // stand in the same table as the plain doors.
  constexpr kimgp_img_fn kConvertLeft = [](auto* src, auto* dst) {
    return kimgp_csc_rot(src, KIMGP_ROT_90L, dst);
  };
  constexpr kimgp_img_fn kTurnLeft = [](auto* src, auto* dst) { return kimgp_rot(src, KIMGP_ROT_90L, dst); };
  const struct {
    kimgp_img_fn door;
    ExactImage src, dst;
    int result = KIMGP_ERR_ARG;
  } rows[] = {
      {kimgp_csc_dither, {k422, 1, 8}, {k565, 1, 8}, KIMGP_ERR_UNSUPPORTED},
      {kimgp_csc_dither, {KIMGP_FMT_YUV422W, 8, 1, 2}, {k565, 8, 1}, KIMGP_ERR_UNSUPPORTED},
      {kConvertLeft, {KIMGP_FMT_YUYV, 1, 8}, {KIMGP_FMT_BGRA8888, 8, 1}, KIMGP_ERR_UNSUPPORTED},
      {kimgp_csc_dither, {kYuv, 8, 8}, {k565, 8, 7}},
      {kConvertLeft, {k422, 8, 4}, {kYuv, 8, 4}},
      {kTurnLeft, {k422, 8, 8}, {k422, 8, 8}},
      {kimgp_cpy, {kYuv, 8, 8}, {kYuv, 7, 8}},
      {kimgp_crop, {kYuv, 8, 8}, {KIMGP_FMT_NV12, 4, 4}},
      {kimgp_padding, {KIMGP_FMT_RGBA8888, 8, 8}, {KIMGP_FMT_RGB888, 8, 8}},
  };
  // These pictures have real planes, so the second check can show that a refused call wrote
  // nothing.
  for (const auto& row : rows) {
    ExactImage out = row.dst;
    EXPECT_EQ(row.door(&row.src, &out), row.result) << "row " << &row - rows;
    EXPECT_TRUE(same_bytes(out, row.dst));
  }
}

// Zero stands for no standard. If either side has it, the plain kernel is used, whatever the other
// side names. In the rows where both name one, a 10 on either side leads to the bt709 kernel.
TEST(FrontDoors, FollowAStandardOnlyWhenBothPicturesNameOne) {
  const std::tuple<int, int, kimgp_csc_fn> rows[] = {{1, 1, kimgp_csc_bt601_fr_rgba8888_to_nv12},
                                                     {1, 10, kimgp_csc_bt709_rgba8888_to_nv12},
                                                     {10, 11, kimgp_csc_bt709_rgba8888_to_nv12},
                                                     {1, 0, kimgp_csc_rgba8888_to_nv12},
                                                     {0, 10, kimgp_csc_rgba8888_to_nv12}};
  for (const auto& [of_source, of_out, kernel] : rows) {
    ExactImage source(KIMGP_FMT_RGBA8888, 16, 8), out(KIMGP_FMT_NV12, 16, 8);
    source.csc_std = of_source;
    out.csc_std = of_out;
    EXPECT_EQ(kimgp_csc(&source, &out), KIMGP_OK);
    EXPECT_TRUE(same_bytes(out, expected(case_of(kernel), source, out)));
  }
}

// This pair accepts unequal sizes and converts the common part, here 12 by 10. The copy is
// narrowed in w[0] alone and keeps its stride, so its rows still start where those of the 20 pixel
// source do. The rows of the destination below the tenth must stay as they were.
TEST(FrontDoors, ConvertRgbaToNv21WhereBothPicturesAre) {
  ExactImage source(KIMGP_FMT_RGBA8888, 20, 10), out(KIMGP_FMT_NV21, 12, 16);
  ExactImage part = source;
  part.w[0] = 12;
  const ExactImage want = expected(case_of(kimgp_csc_rgba8888_to_nv21), part, out);
  EXPECT_EQ(kimgp_csc(&source, &out), KIMGP_OK);
  EXPECT_TRUE(same_bytes(out, want));
}

TEST(TurningConversion, PutsEachPixelInItsPlace) {
  constexpr int kWidth = 150, kHeight = 22;
  // The third number is how many rotation codes, counted from 0, the pair supports; 0 means that
  // each turn is refused.
  const int rows[][3] = {{KIMGP_FMT_YUYV, KIMGP_FMT_BGRA8888, 4}, {KIMGP_FMT_YUV422N, KIMGP_FMT_YUV420, 3},
                         {KIMGP_FMT_YUV422N, KIMGP_FMT_YV12, 3},  {KIMGP_FMT_YV16, KIMGP_FMT_YUV420, 3},
                         {KIMGP_FMT_YV16, KIMGP_FMT_YV12, 3},     {KIMGP_FMT_YUYV, KIMGP_FMT_RGBA8888, 0},
                         {KIMGP_FMT_YUV444, KIMGP_FMT_YUV420, 0}};
  for (const auto [from, to, codes] : rows) {
    for (int rot = -1; rot <= 6; ++rot) {
      const bool quarter = rot == KIMGP_ROT_90L || rot == KIMGP_ROT_90R, done = rot >= 0 && rot < codes;
      const ExactImage source(from, kWidth, kHeight, 3);
      ExactImage out(to, quarter ? kHeight : kWidth, quarter ? kWidth : kHeight, 5, 2), want = out;
      // Runs only for supported turns. Otherwise the expected picture stays equal to the blank
      // one, and a refusal must not have written.
      for (int i = 0; done && i < kWidth * kHeight; ++i) {
        const int x = i % kWidth, y = i / kWidth;
        const auto [column, row] = turned(rot, kWidth, kHeight, x, y);
        if (is_rgb(want)) set_rgb(want, column, row, bt601_to_rgb(pixel(source, x, y)));
        // These sources have chroma in each row, and the 4:2:0 result keeps that of the even ones.
        // The even height keeps pairs together even when mirrored: rows 4 and 5 of 22 go to 17 and
        // 16, which both halve to 8, and only row 4 writes there.
        for (int k = 0; k < 3 && !is_rgb(want) && (k == 0 || y % 2 == 0); ++k) {
          sample(want, k, column >> !!k, row >> !!k) = pixel(source, x, y)[k];
        }
      }
      // Codes outside 0 to 5 are wrong arguments; those within are valid turns that this pair may
      // lack.
      const int refusal = rot < 0 || rot > 5 ? KIMGP_ERR_ARG : KIMGP_ERR_UNSUPPORTED;
      EXPECT_EQ(kimgp_csc_rot(&source, rot, &out), done ? KIMGP_OK : refusal);
      EXPECT_TRUE(same_bytes(out, want)) << from << " turned by " << rot;
      // The turning YUYV kernels are exported as well.
      if (from != KIMGP_FMT_YUYV || !done) continue;
      ExactImage direct(to, out.w[0], out.h[0], 5, 2);
      // The array is indexed by the code itself, so the check for a supported turn above has to
      // come first.
      kimgp_csc_rot_yuyv2bgra8888[rot](source.plane, source.w, source.h, source.stride, direct.stride,
                                       direct.plane);
      EXPECT_TRUE(same_bytes(direct, want)) << "kernel of code " << rot;
    }
  }
}

}  // namespace
}  // namespace kpix::test
