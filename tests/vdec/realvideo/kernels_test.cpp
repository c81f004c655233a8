// The vector kernels against plain arithmetic, on input beyond what streams hold.
#include <array>
#include <random>

#include <gmock/gmock.h>

#include "vdec/realvideo/krvxxt.h"

namespace {

using Block = std::array<int16_t, 16>;

std::mt19937 generator(1);
// The seed is fixed, so a failing round comes back with the same numbers in the next run. `limit`
// must be above 0.
int random_below(int limit) { return static_cast<int>(generator() % limit); }

// Divides by 16 with rounding: level 3 at step 60 gives 188 >> 4 = 11. Larger results wrap in the
// cast, which the rounds with full-range levels reach.
int16_t scaled(int level, int step) { return static_cast<int16_t>((level * step + 8) >> 4); }
uint8_t clipped(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

// Output i and input k both split into row and column by / 4 and % 4, and two basis values weigh
// each coefficient. A lone DC of 64 gives (169 * 64 + 512) >> 10 = 11 in all 16 places.
Block transformed(const Block& in, int gain, int rounding, int shift) {
  constexpr int kBasis[4][4] = {{13, 17, 13, 7}, {13, 7, -13, -17}, {13, -7, -13, 17}, {13, -17, 13, -7}};
  Block out;
  for (int i = 0; i < 16; ++i) {
    int sum = 0;
    for (int k = 0; k < 16; ++k) sum += kBasis[i / 4][k / 4] * kBasis[i % 4][k % 4] * in[k];
    out[i] = static_cast<int16_t>((gain * sum + rounding) >> shift);
  }
  return out;
}

TEST(RealVideoKernels, DequantiseAndTransformAMacroblock) {
  // Quantiser 31, with 20 for the first DC levels.
  constexpr int kLuma = 2211, kFirstDc = 606, kChroma = 1074, kChromaDc = 854;
  for (int round = 0; round < 40; ++round) {
    // Levels of -4 to 4 in the first 20 rounds, then the whole range of 16 bits.
    const int range = round < 20 ? 9 : 65536;
    const bool intra16 = round % 2;
    const uint32_t coded = generator() & 0xFFFFFF;
    Block dc16, dcs;
    std::array<Block, 24> blocks = {}, expected = {};
    for (int k = 0; k < 16; ++k) {
      dc16[k] = static_cast<int16_t>(random_below(range) - range / 2);
      dcs[k] = scaled(dc16[k], k == 0 || k == 1 || k == 4 ? kFirstDc : kLuma);
    }
    dcs = transformed(dcs, 3, 0, 11);
    uint32_t expected_cbp = coded;
    for (int i = 0; i < 24; ++i) {
      for (int k = 0; k < 16 && coded >> i & 1; ++k) {
        blocks[i][k] = static_cast<int16_t>(random_below(range) - range / 2);
        expected[i][k] = scaled(blocks[i][k], i < 16 ? kLuma : k == 0 ? kChromaDc : kChroma);
      }
      // The transformed DC level replaces the block's own, even in a block that is not coded. If
      // it is not 0 the block's bit joins the pattern; a 0 leaves the bit as it was.
      if (intra16 && i < 16 && (expected[i][0] = dcs[i])) expected_cbp |= 1 << i;
      expected[i] = transformed(expected[i], 1, 512, 10);
    }
    uint32_t cbp = coded, mask = 0;
    auto* const coef = reinterpret_cast<int16_t*>(&blocks);
    // `mask` is handed on from the scaling to the transform, so the two must run in this order on
    // the same coefficients.
    krvxxt_dq(dc16.data(), coef, cbp, 31, &mask, intra16, 20, 31);
    krvxxt_it(coef, intra16, &cbp, mask);
    ASSERT_EQ(blocks, expected) << round;
    ASSERT_EQ(cbp, expected_cbp);
  }
}

TEST(RealVideoKernels, AddOnlyWhereAsked) {
  std::vector<int16_t> residual(256, 10);
  std::fill_n(&residual[16 * 6], 16, -300);
  const std::vector<uint8_t> pred(256, 250);
  std::vector<uint8_t> out(20 * 16);
  // Block 1 gives 250 + 10, clipped to 255, and block 6 gives 250 - 300, clipped to 0. Blocks 0
  // and 7 have no bit and keep the prediction.
  krvxxt_mb_recon_16x16(residual.data(), pred.data(), 1 << 1 | 1 << 6, 20, out.data());
  EXPECT_THAT((std::array{out[3], out[4], out[20 * 7 + 11], out[20 * 7 + 12]}),
              testing::ElementsAre(250, 255, 0, 250));
  krvxxt_blk_recon(residual.data(), pred.data(), 2, 16, 20, &out[4]);
  EXPECT_EQ(out[4], 250);
}

TEST(RealVideoKernels, FilterAPlaneOfVersion3) {
  constexpr int kHeight = 16;
  for (const int width : {8, 16, 40}) {
    std::vector<uint8_t> plane(width * kHeight), vmap(kHeight * (width / 4 - 1)), hmap(width * 3);
    for (uint8_t& sample : plane) sample = clipped(random_below(400) - 70);
    for (uint8_t& strength : vmap) strength = random_below(40);
    for (uint8_t& strength : hmap) strength = random_below(40);
    std::vector<uint8_t> expected = plane;
    const auto filter = [&](int x, int y, int step, int strength) {
      uint8_t* q = &expected[y * width + x];
      // Over a step from 100 to 108, (100 - 108 + 32) >> 3 = 3 moves the two samples to 103 and
      // 105, if the strength allows 3. Strength 0 changes nothing.
      const int delta =
          std::clamp((q[-2 * step] - q[step] - 4 * (q[-step] - q[0])) >> 3, -strength, strength);
      q[-step] = clipped(q[-step] + delta);
      q[0] = clipped(q[0] - delta);
    };
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 4; x < width; x += 4) {
        // Strengths lie in bands of 8 rows, and in a band edge by edge: for width 16, row 9 at x =
        // 8 reads entry (3 + 1) * 8 + 1 = 33.
        filter(x, y, 1, vmap[(y / 8 * (width / 4 - 1) + x / 4 - 1) * 8 + y % 8]);
      }
    }
    // Edges at rows 4, 8 and 12 come after all the upright ones, because they read samples that
    // those have changed.
    for (int i = 0; i < 3 * width; ++i) filter(i % width, 4 + i / width * 4, width, hmap[i]);
    krvxxt_dbf_4x4_rv8(plane.data(), width, width, kHeight, vmap.data(), hmap.data());
    EXPECT_EQ(plane, expected) << width;
  }
}

// A step from 100 to 108; the first line has dither 64 on both sides.
TEST(RealVideoKernels, FilterASegmentOfVersion4) {
  using Line = std::array<uint8_t, 8>;
  const auto filtered = [](auto horizontal, auto vertical, auto... arguments) {
    uint8_t rows[4][8], columns[8][4];
    for (int i = 0; i < 32; ++i) rows[i % 4][i / 4] = columns[i / 4][i % 4] = i < 16 ? 100 : 108;
    horizontal(columns[4], 4, arguments...);
    vertical(&rows[0][4], 8, arguments...);
    // Both arrays hold the same samples, one transposed, so the two directions must agree on all
    // four lines. Only the first is then compared with numbers.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(rows[i % 4][i / 4], columns[i / 4][i % 4]);
    return std::to_array(rows[0]);
  };
  EXPECT_EQ(filtered(krvxxt_dbf_4h1, krvxxt_dbf_4v1, 10, 1, 0, 0),
            (Line{100, 101, 102, 103, 105, 106, 107, 108}));
  EXPECT_EQ(filtered(krvxxt_dbf_4h1, krvxxt_dbf_4v1, 16, 1, 0, 1),
            (Line{100, 100, 101, 101, 107, 107, 108, 108}));
  EXPECT_EQ(filtered(krvxxt_dbf_4h2, krvxxt_dbf_4v2, 10, 4, 5, 1, 2),
            (Line{100, 100, 101, 103, 105, 107, 108, 108}));
  EXPECT_EQ(filtered(krvxxt_dbf_4h3, krvxxt_dbf_4v3, 60, 4, 5, 3, 3, 0, 1),
            (Line{100, 100, 100, 104, 104, 106, 108, 108}));
}

TEST(RealVideoKernels, ScaleChromaBetweenInitAndDeinit) {
  EXPECT_EQ(krvxxt_init() | krvxxt_platform_init(nullptr), 0);
  EXPECT_EQ(krvxxt_inited, 1);
  std::vector<int16_t> chroma(8 * 16, 3);
  krvxxt_dq_c_mb(chroma.data(), 1 << 7, 100, 60);
  // Block 7 starts at 7 * 16 = 112. Its DC takes the last argument, (3 * 60 + 8) >> 4 = 11, the
  // others (3 * 100 + 8) >> 4 = 19, and block 6 before it stays at 3.
  EXPECT_THAT((std::array{chroma[111], chroma[112], chroma[113]}), testing::ElementsAre(3, 11, 19));
  krvxxt_deinit();
  EXPECT_EQ(krvxxt_inited, 0);
}

}  // namespace
