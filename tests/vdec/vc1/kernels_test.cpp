// The vector kernels against the arithmetic of SMPTE 421M, on random input.
#include <random>

#include "tests/support/files.hpp"
#include "vdec/vc1/kvc1td_tools.h"

namespace kpix::test {
namespace {

using Block = std::array<int16_t, 64>;

// The generator has its default seed and the fixture is built anew for each test, so a failing
// round comes back on the next run.
class Vc1Kernel : public testing::Test {
 protected:
  // Both ends are included.
  int between(int low, int high) { return std::uniform_int_distribution(low, high)(random_); }

  Block block_within(int limit) {
    Block block;
    for (int16_t& value : block) value = static_cast<int16_t>(between(-limit, limit));
    return block;
  }

 private:
  std::mt19937 random_;
};

TEST_F(Vc1Kernel, DequantisesAndTransforms) {
  // Row j holds the eight samples that coefficient j contributes to.
  constexpr int kBasis[8][8] = {{12, 12, 12, 12, 12, 12, 12, 12},     {16, 15, 9, 4, -4, -9, -15, -16},
                                {16, 6, -6, -16, -16, -6, 6, 16},     {15, -4, -16, -9, 9, 16, 4, -15},
                                {12, -12, -12, 12, 12, -12, -12, 12}, {9, -16, 4, 15, -15, -4, 16, -9},
                                {6, -16, 16, -6, -6, 16, -16, 6},     {4, -9, 15, -16, 16, -15, 9, -4}};
  for (int round = 0; round < 200; ++round) {
    const int quant = between(1, 31), half = between(0, 1), uniform = between(0, 1);
    // The modulo binds tighter than the shift, so the limit goes through 1, 2, 4 up to 256. Small
    // limits give many zero levels, large ones big sums.
    const Block levels = block_within(1 << round % 9);
    Block coefficients = levels, expected, rows;
    (round % 2 ? kvc1td_dq_mb : kvc1t_dq_mb)(coefficients.data(), quant, 32, half, uniform, 9);
    for (int i = 0; i < 64; ++i) {
      const int sign = (levels[i] > 0) - (levels[i] < 0);
      // Level -3 at quantiser 5 with the half step gives -3 * 11 = -33, and without uniform
      // quantisation another -5, so -38. A zero level has sign 0 and stays zero. The DC is scaled
      // by 9 alone.
      expected[i] = static_cast<int16_t>(i == 0 ? 9 * levels[0]
                                                : levels[i] * (2 * quant + half) + !uniform * sign * quant);
    }
    ASSERT_EQ(coefficients, expected);

    const auto output = [&](const int16_t* in, int k) {
      int sum = 0;
      for (int j = 0; j < 8; ++j) sum += in[8 * j] * kBasis[j][k];
      return sum;
    };
    for (int i = 0; i < 64; ++i) {
      // Coefficients are stored transposed: line i / 8 of the result is made from column i / 8 of
      // the input. The cast wraps sums beyond 16 bits, and the kernel has to agree.
      rows[i] = static_cast<int16_t>((output(&coefficients[i / 8], i % 8) + 4) >> 3);
    }
    for (int i = 0; i < 64; ++i) {
      // i / 32 adds 1 to the rounding in the lower four rows, which the standard asks of the
      // second pass.
      expected[i] = static_cast<int16_t>((output(&rows[i % 8], i / 8) + 64 + i / 32) >> 7);
    }
    // The expected block is already worked out from rows, so the kernel can use it for its output.
    kvc1t_itrans8x8(coefficients.data(), rows.data());
    ASSERT_EQ(rows, expected);

    uint8_t samples[64];
    kvc1t_recon_mb_cpy8x8_coef(rows.data(), 8, samples, 128);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(samples[i], std::clamp(rows[i] + 128, 0, 255));
  }
}

TEST_F(Vc1Kernel, SmoothsAnEdgeEitherWay) {
  for (const bool vertical : {false, true}) {
    Block first = block_within(300), second = block_within(300);
    // Distance counts samples across the edge and line runs along it, so one set of checks serves
    // both directions.
    const auto at = [&](int line, int distance) {
      return vertical ? 8 * line + distance : 8 * distance + line;
    };
    // The kernel works in place, while each of its four outputs needs the old values.
    const Block old_first = first, old_second = second;
    uint8_t pixels[64] = {};
    (vertical ? kvc1t_oltrans_vblk : kvc1t_oltrans_hblk)(pixels + at(0, 2), 8, first.data(), second.data());
    for (int i = 0; i < 8; ++i) {
      const int a = old_first[at(i, 6)], b = old_first[at(i, 7)], c = old_second[at(i, 0)],
                d = old_second[at(i, 1)];
      const int r = 4 - i % 2, s = 7 - r;
      const int expected[] = {(7 * a + d + r) >> 3, (-a + 7 * b + c + d + s) >> 3,
                              (a + b + 7 * c - d + r) >> 3, (a + 7 * d + s) >> 3};
      for (int k = 0; k < 4; ++k) {
        // The blocks keep the smoothed values unclamped; clamping and the bias of 128 apply to the
        // pixels alone.
        EXPECT_EQ(k < 2 ? first[at(i, 6 + k)] : second[at(i, k - 2)], expected[k]);
        EXPECT_EQ(pixels[at(i, k)], std::clamp(expected[k] + 128, 0, 255));
      }
    }
  }
}

// Samples 1 to 8 lie across the edge, with 4 and 5 next to it, and those two alone can change. For
// four of 100 against four of 108, a0 is 28 >> 3 = 3, a3 is 0 and clip is -4, so d is -15 / 8 = -1
// and the pair becomes 101 and 107, if quant is above 3. A difference of 1 gives clip 0 and is
// left alone.
bool filter_line(uint8_t* first, int step, int quant) {
  const auto p = [&](int i) { return int{first[(i - 5) * step]}; };
  const auto activity = [&](int i) { return (2 * (p(i) - p(i + 3)) - 5 * (p(i + 1) - p(i + 2)) + 4) >> 3; };
  const int a0 = activity(3), a3 = std::min(std::abs(activity(1)), std::abs(activity(5))),
            clip = (p(4) - p(5)) / 2;
  if (std::abs(a0) >= quant || a3 >= std::abs(a0) || clip == 0) return false;
  const int d = std::clamp(5 * ((a0 < 0 ? -a3 : a3) - a0) / 8, std::min(clip, 0), std::max(clip, 0));
  first[-step] = static_cast<uint8_t>(p(4) - d);
  first[0] = static_cast<uint8_t>(p(5) + d);
  return true;
}

// The third line decides for all four: if it is left unchanged, the others are not tried, even
// where they would qualify.
void filter_segment(uint8_t* first, int along, int across, int quant) {
  if (!filter_line(first + 2 * along, across, quant)) return;
  for (const int line : {0, 1, 3}) filter_line(first + line * along, across, quant);
}

TEST_F(Vc1Kernel, FiltersFramesSegmentsAndLines) {
  for (int round = 0; round < 100; ++round) {
    // The spread goes from 2 to 128, so the samples stay within 0 to 255 at the widest.
    const int quant = between(1, 31), spread = 2 << round % 7;
    Data planes[3] = {Data(32 * 32), Data(16 * 16), Data(16 * 16)};
    for (Data& plane : planes) {
      std::ranges::generate(plane, [&] { return between(128 - spread, 127 + spread); });
    }

    Data ours = planes[1], expected = ours;
    const int mask = between(0, 15);
    kvc1td_df_hblk(&ours[8 * 16], mask, quant, 16);
    kvc1td_df_vblk(&ours[8], mask, quant, 16);
    // Edges between rows come first, then those between columns, as in the two calls above. The
    // second pass reads samples that the first has changed, so the order matters.
    for (const auto& [along, across] : {std::pair(1, 16), std::pair(16, 1)}) {
      for (int i = 0; i < 4; ++i) {
        if (mask >> i & 1) filter_segment(&expected[8 * across + 4 * i * along], along, across, quant);
      }
    }
    EXPECT_EQ(kvc1t_df_ver(&ours[4], quant, 16), filter_line(&expected[4], 1, quant));
    EXPECT_EQ(kvc1t_df_hor(&ours[4 * 16], quant, 16), filter_line(&expected[4 * 16], 16, quant));
    kvc1t_df_hc4(&ours[12 * 16], quant, 16);
    kvc1t_df_hc4_ip_8pel(&ours[12 * 16], quant, 16, 0b110);
    // The two calls above together must equal one pass over the segments at 0 and 4.
    for (const int x : {0, 4}) filter_segment(&expected[12 * 16 + x], 1, 16, quant);
    kvc1t_df_vc4(&ours[12], quant, 16);
    kvc1t_df_vc4_ip_8pel(&ours[12], quant, 16, 0b110);
    for (const int y : {0, 4}) filter_segment(&expected[y * 16 + 12], 16, 1, quant);
    ASSERT_EQ(ours, expected);

    Data filtered[3] = {planes[0], planes[1], planes[2]};
    const kpixc_frmbuf frame = {.plane = {filtered[0].data(), filtered[1].data(), filtered[2].data()},
                                .luma_stride = 32,
                                .chroma_stride = 16};
    round % 2 ? kvc1td_df_ib_frm(&frame, 2, 2, quant) : kvc1td_df_ib_frm_ap(&frame, 2, 2, quant, 0);
    for (int k = 0; k < 3; ++k) {
      const int size = k == 0 ? 32 : 16;
      for (const auto& [along, across] : {std::pair(1, size), std::pair(size, 1)}) {
        // Starting at 8 leaves the picture's border unfiltered. Luma has edges at 8, 16 and 24 and
        // chroma one at 8, and a plane's row edges are all done before its column edges.
        for (int edge = 8; edge < size; edge += 8) {
          for (int i = 0; i < size; i += 4) {
            filter_segment(&planes[k][edge * across + i * along], along, across, quant);
          }
        }
      }
      ASSERT_EQ(filtered[k], planes[k]);
    }
  }
}

TEST_F(Vc1Kernel, TheRefillDropsEmulationPrevention) {
  // With the 03 after each 00 00 dropped, AA 00 00 01 BB 00 00 03 CC is left. Twelve bits are AA
  // 0; aligning skips the rest of that zero byte, and the next 32 bits are 00 01 BB 00.
  const Data data = hex("AA 00 00 03 01 BB 00 00 03 03 CC");
  kcmn_bsr reader = {};
  kcmn_bsr_init(&reader, data.data(), static_cast<int>(data.size()), kvc1td_bsr_flush_ap);
  EXPECT_EQ(kcmn_bsr_read(&reader, 12), 0xAA0u);
  kvc1td_bsr_skip_to_align(&reader);
  EXPECT_EQ(kcmn_bsr_read(&reader, 32), 0x0001BB00u);
  EXPECT_EQ(kcmn_bsr_read(&reader, 24), 0x0003CCu);
  EXPECT_EQ(kcmn_bsr_read1(&reader), -1);
  kcmn_bsr_init(&reader, data.data(), static_cast<int>(data.size()), kvc1td_bsr_flush_smp);
  // The other refill leaves the 03 in place.
  EXPECT_EQ(kcmn_bsr_read(&reader, 32), 0xAA000003u);
  EXPECT_EQ(find_chunk_length(hex("00 00 01 0D 00 00 01").data(), 0, 7), 4);
}

TEST_F(Vc1Kernel, KeepsAMacroblocksEdgesForItsNeighbours) {
  kvc1td_acdc acdc;
  ASSERT_EQ(kvc1td_acdc_create(&acdc, 2), 0);
  int16_t levels[6 * 64];
  for (int i = 0; i < 6 * 64; ++i) levels[i] = static_cast<int16_t>(i);
  kvc1td_acdc_mb_intra_update(&acdc, levels, 1, 9);
  // Block 1, at the top right, supplies the edge for the macroblock to the right, and block 2, at
  // the bottom left, the one for the macroblock below. As levels are transposed, a column is eight
  // neighbours (64 + 2 = 66) and a row goes in steps of 8 (128 + 16 = 144).
  EXPECT_THAT((std::array{acdc.left.levels[0][2], acdc.above[1].levels[0][2], acdc.above[1].doubled_quant}),
              testing::ElementsAre(64 + 2, 2 * 64 + 2 * 8, 9));
  kvc1td_acdc_delete(&acdc);
}

}  // namespace
}  // namespace kpix::test
