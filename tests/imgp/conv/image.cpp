/*
 * Builds test pictures from reproducible noise and reaches single samples in whatever layout the
 * format has, so that expected results can be computed without the kernels under test. The
 * constructor works out plane sizes, strides and allocations, and sample() turns a position into
 * an offset that fits them. pixel() reads YUV through sample() and RGB straight from its bytes,
 * while set_rgb() writes RGB only. The free functions compare whole images and give reference
 * versions of the tile, turn, colour and dither mappings.
 */
#include "tests/imgp/conv/image.hpp"

#include <algorithm>
#include <random>

#include "common/arithmetic.hpp"

namespace kpix::test {
namespace {

// Gives the channel letters in memory order. An empty result sends the callers to their 16-bit RGB
// branch.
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

Data noise(size_t size, unsigned seed) {
  std::minstd_rand random(seed);
  Data data(size);
  // A quarter of the bytes are extremes, where sums overflow.
  for (uint8_t& byte : data) {
    // 0x1A5 has a bit of 0x300 set and gives 0xA5, while 0x0A5 has none and becomes 255 because it
    // is odd.
    const unsigned value = random() >> 8;
    byte = value & 0x300 ? value : value & 1 ? 255 : 0;
  }
  return data;
}

Image::Image(int format, int width, int height, int padding, unsigned seed) {
  // Must be set first, since is_rgb() and is_tiled() read it below.
  image.fmt = format;
  const bool packed = is_one_of(format, {KIMGP_FMT_UYVY, KIMGP_FMT_YUYV});
  const bool pairs = is_one_of(format, {KIMGP_FMT_NV12, KIMGP_FMT_NV21}) || is_tiled();
  x_shift = !is_one_of(format, {KIMGP_FMT_YUV444, KIMGP_FMT_YUV422W});
  y_shift = !packed && !is_one_of(format, {KIMGP_FMT_YUV444, KIMGP_FMT_YUV422N, KIMGP_FMT_YV16});
  const bool rounds_up = is_one_of(format, {KIMGP_FMT_YUV420, KIMGP_FMT_YV12});
  // Odd sizes are rounded up only for some formats: 35x21 has 18x11 chroma samples as YUV420 but
  // 17x10 as NV12. T64X32 rounds the width up and the height down.
  chroma_width = (width + (rounds_up || is_tiled() || packed)) >> x_shift;
  chroma_height = (height + (rounds_up || (is_tiled() && format != KIMGP_FMT_T64X32))) >> y_shift;
  const int count = is_rgb() || packed || is_one_of(format, {KIMGP_FMT_YUV400, KIMGP_FMT_T8X8}) ? 1
                    : pairs                                                                     ? 2
                                                                                                : 3;
  for (int k = 0; k < count; ++k) {
    image.w[k] = k ? chroma_width : width;
    image.h[k] = image.buf_h[k] = k ? chroma_height : height;
    const int unit = is_rgb() ? std::max<int>(byte_order(format).size(), 2) : k && pairs ? 2 : 1;
    // With a padding of 3 the planes get 3, 6 and 9 spare bytes per row, so using another plane's
    // stride shows. Packed formats need 4 bytes for two pixels, hence 72 for a width of 35.
    image.stride[k] = (packed ? 4 * chroma_width : image.w[k] * unit) + padding * (k + 1);
    int size = image.stride[k] * image.h[k];
    // Tiled planes hold whole tiles, whatever the stride. At 202x67 the luma plane here takes 256
    // * 96 = 24576 bytes.
    if (format == KIMGP_FMT_T64X32) size = round_up(width, 128) * round_up(image.h[k], 32);
    if (format == KIMGP_FMT_T16X16) size = round_up(width, 16) * round_up(height, 16) >> k;
    if (format == KIMGP_FMT_T8X8) size = round_up(width, 16) * round_up(height, 16) * 3 / 2;
    // Sixteen rows take 32768 bytes, eight tiles of 256x16, whatever the width, so a row can hold
    // at most 2048 bytes.
    if (format == KIMGP_FMT_T256X16) size = 2048 * round_up(image.h[k], 16);
    // Seed 1 uses 3, 4 and 5 for its planes and seed 2 uses 6, 7 and 8, so source and output
    // images do not start alike.
    planes[k] = noise(size, 3 * seed + k);
    image.plane[k] = planes[k].data();
  }
}

Image::Image(const Image& other)
    : image(other.image),
      planes(other.planes),
      x_shift(other.x_shift),
      y_shift(other.y_shift),
      chroma_width(other.chroma_width),
      chroma_height(other.chroma_height) {
  // The copied pointers still lead to the other image's bytes. Without this, writing to a copy
  // would change the original.
  for (int k = 0; k < 3; ++k) image.plane[k] = planes[k].data();
}

uint8_t& Image::sample(int component, int x, int y) const {
  // In interleaved chroma, U and V of position x are at columns 2x and 2x + 1. `rows` is the
  // height of a macroblock in its plane, 16 for luma and 8 for chroma.
  const int k = component > 0, column = k ? 2 * x + component - 1 : x;
  const int across = (width() + 15) / 16, rows = 16 >> k;
  // In a T16X16 picture 40 wide, V at (9, 10) is column 19 in macroblock 1 * 3 + 1 = 4, so its
  // offset is 4 * 128 + 2 * 16 + 3 = 547.
  const int macroblock = (y / rows * across + column / 16) * 16 * rows;
  switch (image.fmt) {
    case KIMGP_FMT_YV12:
    case KIMGP_FMT_YV16: return byte(k ? 3 - component : 0, x, y);
    case KIMGP_FMT_NV12: return byte(k, column, y);
    // Flipping the lowest bit exchanges U and V. For luma k is 0, so the column stays.
    case KIMGP_FMT_NV21: return byte(k, column ^ k, y);
    case KIMGP_FMT_UYVY: return byte(0, k ? 2 * column : 2 * x + 1, y);
    case KIMGP_FMT_YUYV: return byte(0, k ? 2 * column + 1 : 2 * x, y);
    case KIMGP_FMT_T64X32: return image.plane[k][t64x32_offset(width(), image.h[k], column, y)];
    case KIMGP_FMT_T16X16: return image.plane[k][macroblock + y % rows * 16 + column % 16];
    // Chroma follows luma in the same plane, and a macroblock stores its left 8 columns before its
    // right 8.
    case KIMGP_FMT_T8X8:
      return image.plane[0][k * across * 16 * round_up(height(), 16) + macroblock +
                            column / 8 % 2 * 8 * rows + y % rows * 8 + column % 8];
    case KIMGP_FMT_T256X16:
      return image.plane[k][y / 16 * 32768 + column / 256 * 4096 + y % 16 * 256 + column % 256];
    default: return byte(component, x, y);
  }
}

Colour Image::pixel(int x, int y) const {
  if (image.fmt == KIMGP_FMT_YUV400) return {byte(0, x, y), byte(0, x, y), byte(0, x, y)};
  if (!is_rgb()) {
    // Where chroma was rounded down, the last column has none of its own: in NV12 of width 35, x =
    // 34 gives 17 and is held at 16.
    const int column = std::min(x >> x_shift, chroma_width - 1),
              row = std::min(y >> y_shift, chroma_height - 1);
    return {sample(0, x, y), sample(1, column, row), sample(2, column, row)};
  }
  if (const std::string_view order = byte_order(image.fmt); !order.empty()) {
    const uint8_t* at = &byte(0, x * order.size(), y);
    return {at[order.find('R')], at[order.find('G')], at[order.find('B')]};
  }
  // The low byte comes first. The bits that 565 lacks stay 0, so full white reads as 248, 252,
  // 248.
  const int word = byte(0, 2 * x, y) | byte(0, 2 * x + 1, y) << 8;
  Colour colour = {word >> 11 << 3, (word >> 5 & 63) << 2, (word & 31) << 3};
  if (image.fmt == KIMGP_FMT_BGR565) std::swap(colour[0], colour[2]);
  return colour;
}

void Image::set_rgb(int x, int y, const Colour& colour) {
  auto [r, g, b] = colour;
  if (const std::string_view order = byte_order(image.fmt); !order.empty()) {
    uint8_t* at = &byte(0, x * order.size(), y);
    for (const char name : order) *at++ = name == 'R' ? r : name == 'G' ? g : name == 'B' ? b : 255;
    return;
  }
  if (image.fmt == KIMGP_FMT_BGR565) std::swap(r, b);
  // 200, 100, 50 becomes 25 << 11 | 25 << 5 | 6 = 0xCB26, stored as 26 CB.
  const int word = r >> 3 << 11 | g >> 2 << 5 | b >> 3;
  byte(0, 2 * x, y) = word & 255;
  byte(0, 2 * x + 1, y) = word >> 8;
}

testing::AssertionResult same_bytes(const Image& actual, const Image& expected) {
  for (int k = 0; k < 3; ++k) {
    if (actual.planes[k] == expected.planes[k]) continue;
    // Row and byte in the message are counted by stride, so for tiled formats they give a place in
    // memory and not in the picture.
    const auto [found, wanted] = std::ranges::mismatch(actual.planes[k], expected.planes[k]);
    const auto at = found - actual.planes[k].begin();
    const int stride = expected.image.stride[k];
    return testing::AssertionFailure()
           << expected.width() << "x" << expected.height() << " of format " << expected.image.fmt
           << ", plane " << k << ", row " << at / stride << ", byte " << at % stride << " of " << stride
           << ": " << +*found << " for " << +*wanted;
  }
  return testing::AssertionSuccess();
}

int t64x32_offset(int width, int height, int x, int y) {
  const int tile = (x >> 6 & 1) | ((x >> 7 ^ y >> 5) & 1) << 1;
  // When the number of bands is odd, the last one has no band below to share groups with. Its
  // tiles then fill groups by themselves, four in a row, which is why x is divided by 256 there.
  const bool lone_band = height <= y + 32 && ((height - 1) >> 5) % 2 == 0 && (y >> 5) % 2 == 0;
  const int group = (y >> 6) * ((width + 127) >> 7) + (lone_band ? x >> 8 : x >> 7);
  return group << 13 | tile << 11 | (y & 31) << 6 | (x & 63);
}

std::pair<int, int> turned(int rot, int width, int height, int x, int y) {
  const int right = width - 1 - x, bottom = height - 1 - y;
  const std::pair<int, int> places[] = {{x, y},          {y, right}, {bottom, x},
                                        {right, bottom}, {right, y}, {x, bottom}};
  return places[rot];
}

Colour bt601_to_rgb(const Colour& yuv) {
  // This is fixed point with 8 fraction bits: luma 235 gives 298 * 219 + 128 = 65390, and the
  // shift makes it 255.
  const int l = 298 * (yuv[0] - 16) + 128, u = yuv[1] - 128, v = yuv[2] - 128;
  return {clip_u8((l + 409 * v) >> 8), clip_u8((l - 100 * u - 208 * v) >> 8), clip_u8((l + 516 * u) >> 8)};
}

void disturb(Image& image, int rows) {
  const auto at = [&](int x, int y) -> uint8_t& { return image.byte(0, x, y); };
  // The picture is changed in place, so the order of both loops is part of the result.
  for (int y = 1; y <= rows - 2; ++y) {
    for (int x = 2; x < image.width() - 2; x += 2) {
      at(x + 2, y) = clip_u8(at(x + 2, y) + (at(x - 1, y) > at(x, y) ? 2 : -2));
      for (const int column : {x, x + 1})
        at(column, y + 1) = clip_u8(at(column, y + 1) + (at(x, y - 1) > at(x, y) ? 1 : -1));
    }
  }
}

}  // namespace kpix::test
