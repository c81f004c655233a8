/*
 * Checks an 8 by 8 inverse transform, and the call that stores its result as samples, against a
 * plain version made of one pass over the rows and one over the columns. Random blocks of varying
 * density and size go through both, and results must be equal, not just close.
 */
#include "vdec/support/block_transform.hpp"

#include <random>

#include <gmock/gmock.h>

#include "platform/targets.hpp"

namespace kpix {
namespace {

using Raster = std::array<int16_t, kRasterSize>;

// One pass of the Chen-Wang transform, with 32-bit products.
void plain_pass(int16_t* line, int step, bool rows) {
  int64_t d[8];
  for (int i = 0; i < 8; ++i) d[i] = line[i * step];
  // Only the column pass drops 3 bits here, with rounding. A lone DC of 8 becomes (8 * 2048 + 128)
  // >> 8 = 64 after the rows and (64 * 256 + 8192) >> 14 = 1 after the columns.
  const auto n = [&](int64_t v) { return rows ? v : (v + 4) >> 3; };
  const auto root = [](int64_t v) { return static_cast<int32_t>(181 * v + 128) >> 8; };
  const int64_t a = n(2841 * d[1] + 565 * d[7]), b = n(565 * d[1] - 2841 * d[7]);
  const int64_t c = n(1609 * d[5] + 2408 * d[3]), e = n(2408 * d[5] - 1609 * d[3]);
  const int64_t f = n(2676 * d[2] + 1108 * d[6]), g = n(1108 * d[2] - 2676 * d[6]);
  const int64_t s = (d[0] + d[4]) * (rows ? 2048 : 256) + (rows ? 128 : 8192);
  const int64_t t = (d[0] - d[4]) * (rows ? 2048 : 256) + (rows ? 128 : 8192);
  const int64_t even[] = {s + f, t + g, t - g, s - f};
  const int64_t odd[] = {a + c, root(a - c + b - e), root(a - c - b + e), b + e};
  for (int i = 0; i < 4; ++i) {
    line[i * step] = static_cast<int16_t>((even[i] + odd[i]) >> (rows ? 8 : 14));
    line[(7 - i) * step] = static_cast<int16_t>((even[i] - odd[i]) >> (rows ? 8 : 14));
  }
}

TEST(BlockTransform, MatchesPlainArithmetic) {
  std::mt19937 random(1);
  for (int round = 0; round < 2000; ++round) {
    // Every third round fills only the upper four rows, and every fortieth leaves the DC alone.
    const int count = round % 40, range = 16 << round % 13, rows = round % 3 ? 8 : 4;
    Raster input = {static_cast<int16_t>(random() % 2400 - 200)};
    for (int i = 0; i < count; ++i) {
      input[random() % rows * kRasterStride + random() % 8] =
          static_cast<int16_t>(random() % range - range / 2);
    }
    Raster expected = input, in_place = input;
    // Rows must come first, since the passes round differently.
    for (int i = 0; i < 8; ++i) plain_pass(&expected[i * kRasterStride], 1, true);
    for (int i = 0; i < 8; ++i) plain_pass(&expected[i], kRasterStride, false);
    KPIX_ROAD(inverse_dct, inverse_dct)(in_place.data());  // the build that this run takes
    ASSERT_EQ(in_place, expected) << round;

    Raster stored = {};
    uint8_t samples[8 * kRasterStride] = {};
    put_block(input.data(), count == 0, samples, kRasterStride);
    std::copy(std::begin(samples), std::end(samples), stored.begin());
    for (int16_t& value : expected) value = std::clamp<int16_t>(value, 0, 255);
    ASSERT_EQ(stored, expected) << round;
    // Storing must also leave the coefficients cleared for the next block.
    ASSERT_EQ(input, Raster()) << round;
  }
}

}  // namespace
}  // namespace kpix
