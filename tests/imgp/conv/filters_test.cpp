#include <algorithm>

#include "common/arithmetic.hpp"
#include "imgp/conv/kimgp_filters.h"
#include "tests/imgp/conv/image.hpp"

namespace kpix::test {
namespace {

TEST(Deblock, SmoothsOnlyEdgesBetweenWholeBlocks) {
  const struct {
    Data before, after;
  } edges[] = {{{10, 10, 50, 50}, {14, 19, 41, 46}},
               {{10, 10, 26, 26}, {13, 16, 20, 23}},
               {{10, 10, 90, 90}, {10, 10, 90, 90}},
               {{21, 21, 10, 10}, {19, 16, 15, 12}}};  // -33 / 8 is rounded down
  for (const auto& [before, after] : edges) {
    // The second edge, at 16, has no whole block behind it.
    const auto line = [second = before](const Data& first) {
      return Data(6, 7) + first + Data(4, 7) + second + Data(5, 7);
    };
    Data row = line(before), column = row, both = row;
    kimgp_dbf8x8_h263_ver(row.data(), 12, 23, 23, 1);
    kimgp_dbf8x8_h263_hor(column.data(), 12, 1, 1, 23);
    kimgp_dbf8x8(both.data(), 15, 23, 23, 1);
    EXPECT_THAT((std::array{row, column, both}), testing::Each(line(after)));
  }
}

TEST(Deblock, OfAPictureTakesHorizontalEdgesFirstAtFullStrength) {
  Image picture(KIMGP_FMT_YUV420, 40, 34, 3), want = picture;
  for (const auto filter : {kimgp_dbf8x8_h263_hor, kimgp_dbf8x8_h263_ver}) {
    for (int k = 0; k < 2; ++k)
      filter(want.image.plane[k], 15, want.image.stride[k], want.image.w[k], want.image.h[k]);
  }
  picture.image.plane[2] = nullptr;
  for (const int strength : {-1, 16}) EXPECT_EQ(kimgp_dbf8x8_yuv(&picture.image, strength), KIMGP_ERR_ARG);
  EXPECT_EQ(kimgp_dbf8x8_yuv(&picture.image, 15), KIMGP_OK);
  EXPECT_TRUE(same_bytes(picture, want));
}

TEST(Saturation, StartsAtTheDefaultGainAndWritesOnlyChroma) {
  const Image source(KIMGP_FMT_YUV420, 35, 21, 1);
  const auto expect_gain = [&](int gain) {
    Image out(KIMGP_FMT_YUV420, 35, 21, 2, 2), want = out;
    for (int i = 0; i < 2 * 18 * 11; ++i) {
      const int k = 1 + i % 2, x = i / 2 % 18, y = i / 36;
      want.sample(k, x, y) = clip_u8(((source.sample(k, x, y) - 128) * gain >> 10) + 128);
    }
    EXPECT_EQ(kimgp_vqe_cs(&source.image, &out.image), KIMGP_OK);
    EXPECT_TRUE(same_bytes(out, want)) << gain;
  };
  expect_gain(1180);
  EXPECT_EQ(kimgp_vqe_cs_init(500), KIMGP_OK);
  expect_gain(500);
  EXPECT_EQ(kimgp_vqe_cs_init(0), KIMGP_OK);
  expect_gain(1180);

  Image other(KIMGP_FMT_YV12, 35, 21);
  EXPECT_EQ(kimgp_vqe_cs(&source.image, &other.image), KIMGP_ERR_ARG);
  EXPECT_EQ(kimgp_vqe_de(&source.image, &other.image, 4), KIMGP_ERR_ARG);
}

TEST(Detail, IsSharpenedInsideABorderOfTwo) {
  constexpr int kWeights[5][5] = {
      {0, 0, 1, 0, 0}, {0, 1, 2, 1, 0}, {1, 2, -16, 2, 1}, {0, 1, 2, 1, 0}, {0, 0, 1, 0, 0}};
  for (const auto [width, height, padding] : {std::array{19, 11, 3}, {19, 11, 0}, {3, 4, 0}}) {
    const Image source(KIMGP_FMT_YUV420, width, height, padding);
    Image out(KIMGP_FMT_YUV420, width, height, 2 * padding, 2), want = out, packed = out;
    for (int i = 0; i < width * height; ++i) {
      const int x = i % width, y = i / width;
      int sum = 0;
      for (int j = 0; j < 25 && x >= 2 && y >= 2 && x < width - 2 && y < height - 2; ++j) {
        sum -= kWeights[j / 5][j % 5] * source.byte(0, x + j % 5 - 2, y + j / 5 - 2);
      }
      want.byte(0, x, y) = clip_u8(source.byte(0, x, y) + (sum >> 4));
    }
    EXPECT_EQ(kimgp_vqe_de(&source.image, &out.image, 9), KIMGP_OK);
    EXPECT_TRUE(same_bytes(out, want));
    if (padding) continue;
    detail_enh(source.image.plane[0], width, height, packed.image.plane[0], 4);
    EXPECT_TRUE(same_bytes(packed, want));
  }
}

TEST(StereoMerge, TakesRedFromOneHalf) {
  const Image source(KIMGP_FMT_RGB888, 22, 3), padded(KIMGP_FMT_RGB888, 22, 3, 2);
  Image out(KIMGP_FMT_RGB888, 11, 3), want = out, half_padded(KIMGP_FMT_RGB888, 11, 3, 1);
  for (const int order : {KIMGP_FPA_RED_FROM_LEFT, KIMGP_FPA_RED_FROM_RIGHT}) {
    const int red_from = order == KIMGP_FPA_RED_FROM_LEFT ? 0 : 11;
    for (int i = 0; i < 33; ++i) {
      const int x = i % 11, y = i / 11;
      const Colour cyan = source.pixel(x + 11 - red_from, y);
      want.set_rgb(x, y, {source.pixel(x + red_from, y)[0], cyan[1], cyan[2]});
    }
    EXPECT_EQ(kimgp_fpa(&source.image, &out.image, order), KIMGP_OK);
    EXPECT_TRUE(same_bytes(out, want));
  }
  EXPECT_EQ(kimgp_fpa(&source.image, &out.image, 3), KIMGP_ERR_ARG);
  EXPECT_EQ(kimgp_fpa(&padded.image, &half_padded.image, KIMGP_FPA_RED_FROM_LEFT), KIMGP_ERR_ARG);
}

}  // namespace
}  // namespace kpix::test
