/*
 * Checks the deblocking, saturation, detail and stereo-merge filters against results worked out
 * here sample by sample. Expected images start as copies of the images the filters will write, so
 * bytes that must stay untouched are compared along with the ones that change. The saturation gain
 * is kept between calls, so that test depends on the order of its steps.
 */
#include <algorithm>

#include "common/arithmetic.hpp"
#include "imgp/conv/kimgp_filters.h"
#include "tests/imgp/conv/samples.hpp"

namespace kpix::test {
namespace {

TEST(Deblock, SmoothsOnlyEdgesBetweenWholeBlocks) {
  const struct {
    Data before, after;
  } edges[] = {{{10, 10, 50, 50}, {14, 19, 41, 46}},
               {{10, 10, 26, 26}, {13, 16, 20, 23}},
               {{10, 10, 90, 90}, {10, 10, 90, 90}},
               {{21, 21, 10, 10}, {19, 16, 15, 12}}};  // -33 / 8 is rounded down
  // For 10, 10, 50, 50 the correction is (10 - 4 * 10 + 4 * 50 - 50) / 8 = 15, which strength 12
  // reduces to 15 - 2 * 3 = 9. The inner samples become 19 and 41, and the outer ones move by half
  // of that, 4. With 90 the correction of 30 is reduced to nothing, so a strong edge stays.
  for (const auto& [before, after] : edges) {
    // The second edge, at 16, has no whole block behind it.
    const auto line = [second = before](const Data& first) {
      // The steps lie at samples 6 to 9 and 14 to 17 of 23, astride 8 and 16, and only 7 samples
      // follow 16.
      return Data(6, 7) + first + Data(4, 7) + second + Data(5, 7);
    };
    Data row = line(before), column = row, both = row;
    // The same 23 samples serve as one row and, with a stride of 1, as one column.
    kimgp_dbf8x8_h263_ver(row.data(), 12, 23, 23, 1);
    kimgp_dbf8x8_h263_hor(column.data(), 12, 1, 1, 23);
    kimgp_dbf8x8(both.data(), 15, 23, 23, 1);
    EXPECT_THAT((std::array{row, column, both}), testing::Each(line(after)));
  }
}

TEST(Deblock, OfAPictureTakesHorizontalEdgesFirstAtFullStrength) {
  ExactImage picture(KIMGP_FMT_YUV420, 40, 34, 3), want = picture;
  // The second filter reads what the first wrote, so exchanging them can change the samples where
  // edges cross.
  for (const auto filter : {kimgp_dbf8x8_h263_hor, kimgp_dbf8x8_h263_ver}) {
    for (int k = 0; k < 2; ++k) filter(want.plane[k], 15, want.stride[k], want.w[k], want.h[k]);
  }
  // The third plane is not needed: with it gone, strength 15 must still succeed.
  picture.plane[2] = nullptr;
  for (const int strength : {-1, 16}) EXPECT_EQ(kimgp_dbf8x8_yuv(&picture, strength), KIMGP_ERR_ARG);
  EXPECT_EQ(kimgp_dbf8x8_yuv(&picture, 15), KIMGP_OK);
  EXPECT_TRUE(same_bytes(picture, want));
}

TEST(Saturation, StartsAtTheDefaultGainAndWritesOnlyChroma) {
  const ExactImage source(KIMGP_FMT_YUV420, 35, 21, 1);
  const auto expect_gain = [&](int gain) {
    ExactImage out(KIMGP_FMT_YUV420, 35, 21, 2, 2), want = out;
    for (int i = 0; i < 2 * 18 * 11; ++i) {
      const int k = 1 + i % 2, x = i / 2 % 18, y = i / 36;
      // At gain 1180 a sample of 100 gives -28 * 1180 >> 10 = -33, since the shift rounds down,
      // and so becomes 95.
      sample(want, k, x, y) = clip_u8(((sample(source, k, x, y) - 128) * gain >> 10) + 128);
    }
    EXPECT_EQ(kimgp_vqe_cs(&source, &out), KIMGP_OK);
    EXPECT_TRUE(same_bytes(out, want)) << gain;
  };
  expect_gain(1180);
  EXPECT_EQ(kimgp_vqe_cs_init(500), KIMGP_OK);
  expect_gain(500);
  // Zero brings back the default gain, which also keeps the 500 from outliving this test.
  EXPECT_EQ(kimgp_vqe_cs_init(0), KIMGP_OK);
  expect_gain(1180);

  // The kernels beneath, called directly.
  uint8_t table[256];
  // A negative gain mirrors chroma about 128: entry 0 becomes 87 + 128 = 215.
  color_sat_lut(table, -700);
  const Data u = noise(41, 5), v = noise(41, 6);
  // The outputs are one byte longer than the 41 processed, so a write past the end shows.
  Data u_out(42, 7), v_out(42, 7), u_want = u_out, v_want = v_out;
  for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], clip_u8(((i - 128) * -700 >> 10) + 128)) << i;
  for (int i = 0; i < 41; ++i) u_want[i] = table[u[i]], v_want[i] = table[v[i]];
  color_sat(table, 41, u.data(), v.data(), u_out.data(), v_out.data());
  EXPECT_EQ(u_out, u_want);
  EXPECT_EQ(v_out, v_want);

  ExactImage other(KIMGP_FMT_YV12, 35, 21);
  EXPECT_EQ(kimgp_vqe_cs(&source, &other), KIMGP_ERR_ARG);
  EXPECT_EQ(kimgp_vqe_de(&source, &other, 4), KIMGP_ERR_ARG);
}

TEST(Detail, IsSharpenedInsideABorderOfTwo) {
  constexpr int kWeights[5][5] = {
      {0, 0, 1, 0, 0}, {0, 1, 2, 1, 0}, {1, 2, -16, 2, 1}, {0, 1, 2, 1, 0}, {0, 0, 1, 0, 0}};
  for (const auto [width, height, padding] : {std::array{19, 11, 3}, {19, 11, 0}, {3, 4, 0}}) {
    const ExactImage source(KIMGP_FMT_YUV420, width, height, padding);
    ExactImage out(KIMGP_FMT_YUV420, width, height, 2 * padding, 2), want = out, packed = out;
    for (int i = 0; i < width * height; ++i) {
      const int x = i % width, y = i / width;
      int sum = 0;
      // The weights add up to 0, so flat areas keep their value, while a 110 among 100s gains 160
      // >> 4 = 10. In the border, and in the whole 3x4 picture, the sum stays 0 and luma is just
      // copied.
      for (int j = 0; j < 25 && x >= 2 && y >= 2 && x < width - 2 && y < height - 2; ++j) {
        sum -= kWeights[j / 5][j % 5] * source.at(0, x + j % 5 - 2, y + j / 5 - 2);
      }
      want.at(0, x, y) = clip_u8(source.at(0, x, y) + (sum >> 4));
    }
    EXPECT_EQ(kimgp_vqe_de(&source, &out, 9), KIMGP_OK);
    EXPECT_TRUE(same_bytes(out, want));
    // detail_enh takes no strides, so it can be compared only where rows have no padding.
    if (padding) continue;
    detail_enh(source.plane[0], width, height, packed.plane[0], 4);
    EXPECT_TRUE(same_bytes(packed, want));
  }
}

TEST(StereoMerge, TakesRedFromOneHalf) {
  const ExactImage source(KIMGP_FMT_RGB888, 22, 3), padded(KIMGP_FMT_RGB888, 22, 3, 2);
  ExactImage out(KIMGP_FMT_RGB888, 11, 3), want = out, half_padded(KIMGP_FMT_RGB888, 11, 3, 1);
  for (const int order : {KIMGP_FPA_RED_FROM_LEFT, KIMGP_FPA_RED_FROM_RIGHT}) {
    // With red from the left, pixel x joins the red of column x to the green and blue of column x
    // + 11. The other order exchanges the halves.
    const int red_from = order == KIMGP_FPA_RED_FROM_LEFT ? 0 : 11;
    for (int i = 0; i < 33; ++i) {
      const int x = i % 11, y = i / 11;
      const Colour cyan = pixel(source, x + 11 - red_from, y);
      set_rgb(want, x, y, {pixel(source, x + red_from, y)[0], cyan[1], cyan[2]});
    }
    EXPECT_EQ(kimgp_fpa(&source, &out, order), KIMGP_OK);
    EXPECT_TRUE(same_bytes(out, want));
    // The kernel itself takes any strides.
    ExactImage merged(KIMGP_FMT_RGB888, 8, 3, 5, 2), merged_want = merged;
    for (int i = 0; i < 24; ++i) {
      const int x = i % 8, y = i / 8;
      const Colour cyan = pixel(padded, x + 11 - red_from, y);
      set_rgb(merged_want, x, y, {pixel(padded, x + red_from, y)[0], cyan[1], cyan[2]});
    }
    kimgp_fpa_frm_pack(&padded.at(0, 3 * red_from, 0), &padded.at(0, 3 * (11 - red_from), 0), 8, 3,
                       padded.stride[0], merged.stride[0], merged.plane[0]);
    EXPECT_TRUE(same_bytes(merged, merged_want));
  }
  EXPECT_EQ(kimgp_fpa(&source, &out, 3), KIMGP_ERR_ARG);
  // Padded rows are refused here, although the kernel accepts them.
  EXPECT_EQ(kimgp_fpa(&padded, &half_padded, KIMGP_FPA_RED_FROM_LEFT), KIMGP_ERR_ARG);
}

}  // namespace
}  // namespace kpix::test
