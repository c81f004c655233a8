// The samples of a picture of any format, reached one at a time, to hold the kernels against.
#pragma once

#include <array>

#include "tests/support/files.hpp"
#include "tests/support/same_bytes.hpp"

namespace kpix::test {

using Colour = std::array<int, 3>;  // R, G, B or Y, U, V

inline Data noise(int size, uint32_t seed) { return ExactImage(KIMGP_FMT_YUV400, size, 1, 0, seed).bytes[0]; }

inline bool is_rgb(const ExactImage& image) { return image.fmt >= KIMGP_FMT_RGB565; }

struct Chroma {
  int x_shift, y_shift;
  int width, height;  // the samples that exist
};
Chroma chroma_of(const ExactImage& image);

// Y, U or V at a position of its own plane.
uint8_t& sample(const ExactImage& image, int component, int x, int y);
// A YUV pixel has the nearest chroma that exists, and a grey one is R, G, B.
Colour pixel(const ExactImage& image, int x, int y);
void set_rgb(ExactImage& image, int x, int y, const Colour& colour);

int t64x32_offset(int width, int height, int x, int y);

// Where (x, y) of a `width` by `height` picture lands.
std::pair<int, int> turned(int rot, int width, int height, int x, int y);

Colour bt601_to_rgb(const Colour& yuv);

// The luma dither, on the first `rows` rows of plane 0.
void disturb(ExactImage& image, int rows);

}  // namespace kpix::test
