/*
 * Reaches single samples and pixels of an ExactImage in the layout of its format, and holds the
 * reference mappings for tiles, turns, colour and dither from which tests build expected images.
 * For a YUV pixel, pixel() asks chroma_of() which chroma position belongs to the luma position and
 * lets sample() find the bytes. RGB pixels bypass both and are read and written by their channel
 * order or as 16-bit words. Tile offsets are not range-checked here, so positions must lie inside
 * the picture.
 */
#include "tests/imgp/conv/samples.hpp"

#include <algorithm>

#include "common/arithmetic.hpp"

namespace kpix::test {
namespace {

std::string_view byte_order(int format) {
  switch (format) {
    case KIMGP_FMT_RGB888: return "RGB";
    case KIMGP_FMT_BGR888: return "BGR";
    case KIMGP_FMT_RGBA8888: return "RGBA";
    case KIMGP_FMT_BGRA8888: return "BGRA";
    case KIMGP_FMT_ARGB8888: return "ARGB";
    case KIMGP_FMT_ABGR8888: return "ABGR";
    default: return "";
  }
}

bool is_one_of(int format, std::initializer_list<int> formats) { return std::ranges::count(formats, format); }

}  // namespace

Chroma chroma_of(const ExactImage& image) {
  const int format = image.fmt, across = (image.w[0] + 1) / 2;
  if (is_one_of(format, {KIMGP_FMT_UYVY, KIMGP_FMT_YUYV})) {
    // Each chroma pair needs a whole group of 4 bytes, so the stride sets a limit: 35 pixels in a
    // stride of 70 have 17 pairs, not 18.
    return {1, 0, std::min(across, image.stride[0] / 4), image.h[0]};
  }
  // The chroma size is derived from luma here: 67 rows have 34 of chroma, but 33 in T64X32.
  if (format >= KIMGP_FMT_T64X32) return {1, 1, across, (image.h[0] + (format != KIMGP_FMT_T64X32)) / 2};
  return {!is_one_of(format, {KIMGP_FMT_YUV444, KIMGP_FMT_YUV422W}),
          !is_one_of(format, {KIMGP_FMT_YUV444, KIMGP_FMT_YUV422N, KIMGP_FMT_YV16}), image.w[1], image.h[1]};
}

uint8_t& sample(const ExactImage& image, int component, int x, int y) {
  const int k = component > 0, column = k ? 2 * x + component - 1 : x;
  const int across = (image.w[0] + 15) / 16, rows = 16 >> k;
  const int macroblock = (y / rows * across + column / 16) * 16 * rows;
  switch (image.fmt) {
    case KIMGP_FMT_YV12:
    case KIMGP_FMT_YV16: return image.at(k ? 3 - component : 0, x, y);
    case KIMGP_FMT_NV12: return image.at(k, column, y);
    case KIMGP_FMT_NV21: return image.at(k, column ^ k, y);
    // Four bytes hold U, Y, V, Y, so U of pair x is at 4x and V at 4x + 2.
    case KIMGP_FMT_UYVY: return image.at(0, k ? 2 * column : 2 * x + 1, y);
    case KIMGP_FMT_YUYV: return image.at(0, k ? 2 * column + 1 : 2 * x, y);
    case KIMGP_FMT_T64X32: return image.plane[k][t64x32_offset(image.w[0], image.h[k], column, y)];
    case KIMGP_FMT_T16X16: return image.plane[k][macroblock + y % rows * 16 + column % 16];
    case KIMGP_FMT_T8X8:
      return image.plane[0][k * across * 16 * round_up(image.h[0], 16) + macroblock +
                            column / 8 % 2 * 8 * rows + y % rows * 8 + column % 8];
    // Column 300 of row 20 is in the second tile of the second band: 32768 + 4096 + 4 * 256 + 44 =
    // 37932.
    case KIMGP_FMT_T256X16:
      return image.plane[k][y / 16 * 32768 + column / 256 * 4096 + y % 16 * 256 + column % 256];
    default: return image.at(component, x, y);
  }
}

Colour pixel(const ExactImage& image, int x, int y) {
  if (image.fmt == KIMGP_FMT_YUV400) return {image.at(0, x, y), image.at(0, x, y), image.at(0, x, y)};
  if (!is_rgb(image)) {
    const Chroma chroma = chroma_of(image);
    const int column = std::min(x >> chroma.x_shift, chroma.width - 1);
    const int row = std::min(y >> chroma.y_shift, chroma.height - 1);
    return {sample(image, 0, x, y), sample(image, 1, column, row), sample(image, 2, column, row)};
  }
  if (const std::string_view order = byte_order(image.fmt); !order.empty()) {
    const uint8_t* at = &image.at(0, x * order.size(), y);
    return {at[order.find('R')], at[order.find('G')], at[order.find('B')]};
  }
  const int word = image.at(0, 2 * x, y) | image.at(0, 2 * x + 1, y) << 8;
  Colour colour = {word >> 11 << 3, (word >> 5 & 63) << 2, (word & 31) << 3};
  if (image.fmt == KIMGP_FMT_BGR565) std::swap(colour[0], colour[2]);
  return colour;
}

void set_rgb(ExactImage& image, int x, int y, const Colour& colour) {
  // Taken as a copy, so the exchange for BGR565 leaves the caller's colour alone.
  auto [r, g, b] = colour;
  if (const std::string_view order = byte_order(image.fmt); !order.empty()) {
    uint8_t* at = &image.at(0, x * order.size(), y);
    for (const char name : order) *at++ = name == 'R' ? r : name == 'G' ? g : name == 'B' ? b : 255;
    return;
  }
  if (image.fmt == KIMGP_FMT_BGR565) std::swap(r, b);
  const int word = r >> 3 << 11 | g >> 2 << 5 | b >> 3;
  image.at(0, 2 * x, y) = word & 255;
  image.at(0, 2 * x + 1, y) = word >> 8;
}

int t64x32_offset(int width, int height, int x, int y) {
  // A tile is 64x32, or 2048 bytes, and four form a group. The XOR exchanges the upper and lower
  // pair in every other group: at y = 0, the tiles at x = 0, 64, 128 and 192 have the numbers 0,
  // 1, 2 and 3.
  const int tile = (x >> 6 & 1) | ((x >> 7 ^ y >> 5) & 1) << 1;
  // All three tests are needed. At height 67, row 35 passes the first but lies in band 1, which
  // shares its groups with band 0. At height 100, row 68 passes it although band 3 lies below.
  const bool lone_band = height <= y + 32 && ((height - 1) >> 5) % 2 == 0 && (y >> 5) % 2 == 0;
  const int group = (y >> 6) * ((width + 127) >> 7) + (lone_band ? x >> 8 : x >> 7);
  return group << 13 | tile << 11 | (y & 31) << 6 | (x & 63);
}

std::pair<int, int> turned(int rot, int width, int height, int x, int y) {
  // A left turn sends (0, 0) of a 3x2 picture to column 0, row 2 of the 2x3 result. `rot` is used
  // as an index below and must be 0 to 5.
  const int right = width - 1 - x, bottom = height - 1 - y;
  const std::pair<int, int> places[] = {{x, y},          {y, right}, {bottom, x},
                                        {right, bottom}, {right, y}, {x, bottom}};
  return places[rot];
}

Colour bt601_to_rgb(const Colour& yuv) {
  // The 128 is half of the later divisor 256 and makes the shift round to nearest. With u and v at
  // 0 all three channels are equal, so grey stays grey.
  const int l = 298 * (yuv[0] - 16) + 128, u = yuv[1] - 128, v = yuv[2] - 128;
  return {clip_u8((l + 409 * v) >> 8), clip_u8((l - 100 * u - 208 * v) >> 8), clip_u8((l + 516 * u) >> 8)};
}

void disturb(ExactImage& image, int rows) {
  const auto at = [&](int x, int y) -> uint8_t& { return image.at(0, x, y); };
  // Each row reads the one above and changes the one below, so the loop ends at rows - 2, and
  // fewer than 3 rows change nothing.
  for (int y = 1; y <= rows - 2; ++y) {
    for (int x = 2; x < image.w[0] - 2; x += 2) {
      // The sample changed here is the next x of this row, so the following comparisons already
      // use its new value.
      at(x + 2, y) = clip_u8(at(x + 2, y) + (at(x - 1, y) > at(x, y) ? 2 : -2));
      for (const int column : {x, x + 1}) {
        at(column, y + 1) = clip_u8(at(column, y + 1) + (at(x, y - 1) > at(x, y) ? 1 : -1));
      }
    }
  }
}

}  // namespace kpix::test
