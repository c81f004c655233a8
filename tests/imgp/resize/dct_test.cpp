#include <pthread.h>

#include "imgp/resize/kimgp_rsz_dct.h"
#include "imgp/resize/kimgp_txc.h"
#include "tests/imgp/resize/dct_model.hpp"
#include "tests/support/allocation.hpp"
#include "tests/support/files.hpp"

namespace kpix::test {
namespace {

// The downscaler between two pictures of noise, laid out as it likes them.
struct Downscaler {
  Downscaler(const Sizes& s, int layout, int from = KIMGP_FMT_NV12, int to = KIMGP_FMT_NV12)
      : pics(laid_out(s, layout, from, to)), src(pics[0]), dst(pics[1], 2) {}

  static std::array<kimgp_image, 2> laid_out(const Sizes& s, int layout, int from, int to) {
    std::array both = {ExactImage::describe(from, s.sw, s.sh), ExactImage::describe(to, s.dw, s.dh)};
    both[1].csc_std = layout;
    kimgp_rsz_new_set_img(both.data());
    return both;
  }

  // Runs and tears down even if the set-up failed.
  int run(int mode) {
    const int result = kimgp_rsz_new_init(pics.data(), &ctx, &left, &right, mode);
    EXPECT_EQ(kimgp_rsz_new(&src, &dst, &ctx, left, right), result);
    EXPECT_EQ(kimgp_rsz_new_deinit(pics.data(), &ctx, left, right), KIMGP_OK);
    return result;
  }

  std::array<kimgp_image, 2> pics;
  ExactImage src, dst;
  kimgp_rsz_new_ctx ctx;
  int16_t ***left, ***right;
};

// Y, U or V; or R, G or B.
Grid channel(const ExactImage& image, int k) {
  if (image.fmt == KIMGP_FMT_RGBA8888) return component(image, 0, k);
  if (k == 0 || image.fmt == KIMGP_FMT_YUV420) return component(image, k, 0);
  return component(image, 1, (k - 1) ^ (image.fmt == KIMGP_FMT_NV21));
}

std::string digest(const ExactImage& image, bool swaps_chroma = false) {
  Data samples;
  for (const int k : {0, 1 + swaps_chroma, 2 - swaps_chroma}) {
    for (const auto& row : channel(image, k).values) samples.insert(samples.end(), row.begin(), row.end());
  }
  return md5(samples);
}

// What the transform makes of channel k. It reads the source's padding, which is noise unless the box average
// (or, for chroma, the parting of the pairs) has first repeated the last column over it.
Grid modelled(const Downscaler& scaler, int mode, int k) {
  const int plane = k > 0, factor = std::max(mode, 1);
  const bool is_tile_layout = scaler.dst.csc_std == 0;
  const ExactImage& src = scaler.src;
  const int columns = src.stride[plane] >> plane;
  const int last = ((mode ? is_tile_layout : plane) ? src.w[plane] : columns) - 1;
  const Grid padded(columns, src.h[plane],
                    [&](int x, int y) { return src.at(plane, (std::min(x, last) << plane) + (k == 2), y); });
  const bool skips_rows = mode == 4 && (is_tile_layout || src.stride[0] % 32 == 0);
  const int width = mode == 4 ? round_up(src.w[0] / 4, 2) : src.w[0] / factor & ~1;
  return dct_reduced(boxed(padded, factor, 1 + skips_rows),
                     {width >> plane, src.h[0] / factor >> plane, scaler.dst.w[plane], scaler.dst.h[plane]});
}

// The digests are those of the model's samples, and show that its rounding is the same on every target. In
// the third and the last, chroma has other block sizes than luma; the fourth and fifth take the two different
// 4:1 boxes.
const struct {
  int mode, layout;
  Sizes sizes;
  const char* digest;
} kKnown[] = {
    {0, 1, {96, 74, 48, 16}, "953dd7cbf752f15b580b34781e76d8b6"},
    {0, 0, {200, 120, 42, 26}, "5bc7078fd315455e6dc4b8905094086c"},
    {2, 0, {150, 100, 50, 30}, "dcbb08ef21b6ce4e26db44fc921084fb"},
    {4, 1, {320, 180, 50, 34}, "bec9e431d5c63f32ace632b163205cf0"},
    {4, 1, {330, 180, 50, 34}, "4dcfe496219082b3b6801704e2c59839"},
    {2, 1, {90, 64, 60, 40}, "28b830639c7c0c7e76c4d054f8e6ec72"},
};

TEST(DctDownscaler, GivesTheKnownSamplesBetweenAllFormats) {
  for (const auto& known : kKnown) {
    Downscaler model(known.sizes, known.layout, KIMGP_FMT_NV12, KIMGP_FMT_YUV420);
    for (int k = 0; k < 3; ++k) put_component(model.dst, k, 0, modelled(model, known.mode, k));
    EXPECT_EQ(digest(model.dst), known.digest) << "the model, " << known.sizes;
    for (const int from : {KIMGP_FMT_NV12, KIMGP_FMT_NV21}) {
      for (const int to : {KIMGP_FMT_YUV420, KIMGP_FMT_NV12, KIMGP_FMT_NV21}) {
        Downscaler scaler(known.sizes, known.layout, from, to);
        ASSERT_EQ(scaler.run(known.mode), KIMGP_OK);
        EXPECT_EQ(digest(scaler.dst, from == KIMGP_FMT_NV21), known.digest)
            << known.sizes << ", " << from << " to " << to;
      }
    }
  }
}

void expect_known_rgba(const FailingAllocation& failure) {
  const auto planes = [](int w, int h) { return ExactImage(KIMGP_FMT_YUV444, w, h); };
  const ExactImage src(KIMGP_FMT_RGBA8888, 70, 50), dst(KIMGP_FMT_RGBA8888, 22, 18, 4);
  const ExactImage in = planes(70, 50), out = planes(22, 18);
  kimgp_image pics[] = {src, dst, in, out};
  kimgp_rsz_new_ctx ctx;
  int16_t ***left, ***right;
  const int result = kimgp_rsz_new_rgba8888_init(pics, &ctx, &left, &right);
  EXPECT_EQ(result, failure.happened() ? KIMGP_ERR_ARG : KIMGP_OK);
  EXPECT_EQ(kimgp_rsz_new_rgba8888(pics, &ctx, left, right), result);
  kimgp_rsz_new_rgba8888_deinit(pics, &ctx, left, right);
  if (result != KIMGP_OK) return;
  for (int k = 0; k < 3; ++k) {
    EXPECT_TRUE(channel(dst, k).values == dct_reduced(channel(src, k), {70, 50, 22, 18}).values) << k;
  }
  EXPECT_EQ(component(dst, 0, 3).values, Grid(22, 18, [](int, int) { return 255; }).values);
}

TEST(DctDownscaler, ReducesRgbaOrRunsOutOfMemoryCleanly) { fail_each_allocation(expect_known_rgba); }

TEST(DctDownscaler, DoesTheWorkOfAThreadThatCannotStart) {
  pthread_attr_t usual, impossible;
  pthread_getattr_default_np(&usual);
  pthread_attr_init(&impossible);
  pthread_attr_setstacksize(&impossible, SIZE_MAX / 16 * 15);
  ASSERT_EQ(pthread_setattr_default_np(&impossible), 0);
  Downscaler scaler(kKnown[2].sizes, kKnown[2].layout);
  testing::internal::CaptureStdout();
  scaler.run(kKnown[2].mode);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " err \n ");
  pthread_setattr_default_np(&usual);
  pthread_attr_destroy(&usual);
  pthread_attr_destroy(&impossible);
  EXPECT_EQ(digest(scaler.dst), kKnown[2].digest);
}

TEST(DctDownscaler, KeepsAFlatPictureFlat) {
  for (const auto& [s, mode] :
       {std::pair{Sizes{1920, 1080, 404, 228}, 0}, std::pair{Sizes{854, 480, 150, 86}, 4},
        std::pair{Sizes{202, 90, 70, 34}, 2}, std::pair{Sizes{200, 90, 70, 34}, 0}}) {
    for (const int level : {16, 235}) {
      Downscaler scaler(s, 1, KIMGP_FMT_NV12, KIMGP_FMT_YUV420);
      for (auto& plane : scaler.src.bytes) std::ranges::fill(plane, level);
      ASSERT_EQ(scaler.run(mode), KIMGP_OK);
      for (int k = 0; k < 3; ++k) {
        EXPECT_THAT(
            channel(scaler.dst, k).values,
            testing::Each(testing::Each(testing::AllOf(testing::Ge(level - 3), testing::Le(level + 1)))))
            << s;
      }
    }
  }
}

TEST(DctDownscaler, AnExactRatioIsTheBoxAverage) {
  for (const int factor : {2, 4}) {
    for (const int layout : {0, 1}) {
      for (const int to : {KIMGP_FMT_YUV420, KIMGP_FMT_NV12, KIMGP_FMT_NV21}) {
        Downscaler scaler({704, 40, 704 / factor, 40 / factor}, layout, KIMGP_FMT_NV21, to);
        ASSERT_EQ(scaler.run(factor), KIMGP_OK);
        for (int k = 0; k < 3; ++k) {
          EXPECT_TRUE(channel(scaler.dst, k).values == boxed(channel(scaler.src, k), factor).values)
              << "by " << factor << ", layout " << layout << ", format " << to << ", channel " << k;
        }
      }
    }
  }
}

TEST(DctDownscaler, RefusesWhatItCannotDo) {
  const Sizes usual{96, 64, 30, 20};
  const struct {
    Sizes sizes;
    int mode, from = KIMGP_FMT_NV12, to = KIMGP_FMT_NV12;
  } cases[] = {{usual, 3},
               {usual, 0, KIMGP_FMT_YUV420},
               {usual, 0, KIMGP_FMT_NV12, KIMGP_FMT_YV12},
               {{64, 64, 16, 16}, 2},
               {{400, 64, 16, 16}, 0},
               {{16, 16, 24, 24}, 4},
               {{16, 16, 0, 8}, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(Downscaler(c.sizes, 1, c.from, c.to).run(c.mode), KIMGP_ERR_ARG) << c.sizes;
  }
}

TEST(DctDownscaler, AnInverseTransformStoresOnlyWhatFits) {
  const int32_t coef[16] = {100 << 16}, factor[16] = {128 * 256};
  const int16_t scaled[16] = {100 * 128};
  ExactImage whole(KIMGP_FMT_YUV400, 8, 4), also = whole, clipped(KIMGP_FMT_YUV400, 3, 2);
  ExactImage expected = whole;
  put_component(expected, 0, 0, Grid(4, 4, [](int, int) { return 100; }));
  kimgp_idct_block4x4(whole.plane[0], 0, 0, 8, coef, factor);
  kimgp_idct_block4x4_float(also.plane[0], 0, 0, scaled, 8);
  kimgp_idct_blocknxn_float(clipped.plane[0], 0, 0, scaled, 3, 2);
  EXPECT_TRUE(same_bytes(whole, expected));
  EXPECT_TRUE(same_bytes(also, expected));
  EXPECT_EQ(clipped.bytes[0], Data(6, 100));
}

TEST(DctTranscode, TurnsIntoTheLayoutThatTheDestinationAsksFor) {
  const struct {
    int format, layout, rot;
    std::array<int, 4> strides_and_rows;
  } cases[] = {{KIMGP_FMT_YUV420, 0, KIMGP_ROT_90L, {32, 64, 16, 32}},
               {KIMGP_FMT_NV12, 0, KIMGP_ROT_90R, {128, 64, 128, 32}},
               {KIMGP_FMT_NV12, 1, KIMGP_ROT_90R, {32, 64, 32, 32}},
               {KIMGP_FMT_NV12, 1, KIMGP_ROT_180, {64, 32, 64, 16}},
               {KIMGP_FMT_NV21, 1, KIMGP_ROT_90L, {130, 70, 132, 35}}};
  for (const auto& c : cases) {
    Downscaler scaler({150, 100, 50, 30}, c.layout, KIMGP_FMT_NV12, c.format);
    scaler.run(2);
    ExactImage dst(c.format, 30, 70, 100);
    dst.h[0] = 50;
    dst.h[1] = 25;
    dst.csc_std = c.layout;
    fail_each_allocation([&](const FailingAllocation& failure) {
      kimgp_image turn;
      const int result =
          kimgp_txc_new_init(scaler.pics.data(), &turn, &scaler.ctx, &scaler.left, &scaler.right, 2, true);
      EXPECT_EQ(result, failure.happened() ? KIMGP_ERR_ARG : KIMGP_OK);
      EXPECT_EQ(kimgp_txc_new(&scaler.src, &dst, &turn, &scaler.ctx, scaler.left, scaler.right, -1),
                KIMGP_ERR_ARG);
      EXPECT_EQ(kimgp_txc_new(&scaler.src, &dst, &turn, &scaler.ctx, scaler.left, scaler.right, c.rot),
                result);
      kimgp_txc_new_deinit(scaler.pics.data(), &turn, &scaler.ctx, scaler.left, scaler.right, true);
    });
    EXPECT_EQ((std::array{dst.stride[0], dst.buf_h[0], dst.stride[1], dst.buf_h[1]}), c.strides_and_rows);
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(channel(dst, k).values == turned(channel(scaler.dst, k), c.rot).values);
    }
  }
}

TEST(DctTranscode, AnOddPictureStaysInsideThePlanesItDescribes) {
  ExactImage src(KIMGP_FMT_NV12, 40, 40), dst(KIMGP_FMT_YUV420, 11, 13);
  const ExactImage before = dst;
  kimgp_image pics[] = {src, ExactImage::describe(KIMGP_FMT_YUV420, 13, 11)}, turn;
  kimgp_rsz_new_ctx ctx;
  int16_t ***left, ***right;
  ASSERT_EQ(kimgp_txc_new_init(pics, &turn, &ctx, &left, &right, 0, true), KIMGP_OK);
  EXPECT_EQ(kimgp_txc_new(&src, &dst, &turn, &ctx, left, right, KIMGP_ROT_90R), KIMGP_OK);
  kimgp_txc_new_deinit(pics, &turn, &ctx, left, right, true);
  const int end = dst.stride[1] * dst.buf_h[1];
  EXPECT_TRUE(std::equal(dst.bytes[1].begin() + end, dst.bytes[1].end(), before.bytes[1].begin() + end));
}

}  // namespace
}  // namespace kpix::test
