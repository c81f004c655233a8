// A picture of any format whose samples are reached one at a time, to hold the kernels against.
#pragma once

#include <array>

#include "imgp/kimgp.h"
#include "tests/support/files.hpp"

namespace kpix::test {

using Colour = std::array<int, 3>;  // R, G, B or Y, U, V

Data noise(size_t size, unsigned seed);

// Every byte starts as noise, so comparing two whole images also shows a write beside the picture. With
// `padding`, the planes' strides all differ from their rows and from each other.
class Image {
 public:
  Image(int format, int width, int height, int padding = 0, unsigned seed = 1);
  Image(const Image& other);

  int width() const { return image.w[0]; }
  int height() const { return image.h[0]; }
  bool is_rgb() const { return image.fmt >= KIMGP_FMT_RGB565; }
  bool is_tiled() const { return image.fmt >= KIMGP_FMT_T64X32 && image.fmt <= KIMGP_FMT_T256X16; }

  // x counts bytes.
  uint8_t& byte(int plane, int x, int y) const { return image.plane[plane][y * image.stride[plane] + x]; }
  // Y, U or V at a position of its own plane.
  uint8_t& sample(int component, int x, int y) const;
  // A YUV pixel has the nearest chroma that exists, and a grey one is R, G, B.
  Colour pixel(int x, int y) const;
  void set_rgb(int x, int y, const Colour& colour);

  kimgp_image image = {};
  std::array<Data, 3> planes;
  int x_shift = 1, y_shift = 1;
  int chroma_width = 0, chroma_height = 0;
};

testing::AssertionResult same_bytes(const Image& actual, const Image& expected);

int t64x32_offset(int width, int height, int x, int y);

// Where (x, y) of a `width` by `height` picture lands.
std::pair<int, int> turned(int rot, int width, int height, int x, int y);

Colour bt601_to_rgb(const Colour& yuv);

// The luma dither, on the first `rows` rows of plane 0.
void disturb(Image& image, int rows);

}  // namespace kpix::test
