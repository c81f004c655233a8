/*
 * Checks the block-transform downscaler, and the transcoder that also turns the result, against
 * the model in dct_model.hpp. Downscaler holds a pair of pictures with the context and matrix
 * tables, and its run goes through set-up, work and teardown in that order. modelled repeats the
 * choices made before the transform, such as box averaging and edge padding, and then calls
 * dct_reduced. Other tests take single steps by themselves, make allocations fail or keep threads
 * from starting.
 */
#include <pthread.h>

#include <filesystem>
#include <functional>

#include "common/kcmn.h"
#include "imgp/resize/kimgp_rsz_dct.h"
#include "imgp/resize/kimgp_txc.h"
#include "tests/imgp/resize/dct_model.hpp"
#include "tests/support/allocation.hpp"
#include "tests/support/files.hpp"

namespace kpix::test {
namespace {

// The downscaler between two pictures of noise, laid out as it likes them.
struct Downscaler {
  // The pictures are built from the adjusted descriptions, so `pics` must stay declared ahead of
  // `src` and `dst`: members are initialised in the order of their declaration.
  Downscaler(const Sizes& s, int layout, int from = KIMGP_FMT_NV12, int to = KIMGP_FMT_NV12)
      : pics(laid_out(s, layout, from, to)), src(pics[0]), dst(pics[1], 2) {}

  static std::array<kimgp_image, 2> laid_out(const Sizes& s, int layout, int from, int to) {
    std::array both = {ExactImage::describe(from, s.sw, s.sh), ExactImage::describe(to, s.dw, s.dh)};
    // The layout travels in the csc_std field of the destination, and has to be there before
    // kimgp_rsz_new_set_img works out strides and rows for both pictures.
    both[1].csc_std = layout;
    kimgp_rsz_new_set_img(both.data());
    return both;
  }

  // Runs and tears down even if the set-up failed.
  int run(int mode) {
    const int result = kimgp_rsz_new_init(pics.data(), &ctx, &left, &right, mode);
    // After a failed set-up the work call must hand back the same error, and the teardown must
    // still succeed. The set-up therefore has to leave the context and both tables in a state that
    // these two can take.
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
  // NV12 keeps U in the first byte of a pair and NV21 in the second, so the exclusive or swaps the
  // two offsets for NV21.
  return component(image, 1, (k - 1) ^ (image.fmt == KIMGP_FMT_NV21));
}

std::string digest(const ExactImage& image, bool swaps_chroma = false) {
  Data samples;
  // With the same noise in its bytes, an NV21 source has U and V exchanged against NV12. Reading
  // the output as 0, 2, 1 undoes this, and one digest serves both.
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
  // `last` is the last column whose own value is used. Without a box, luma reads the noise in its
  // padding and chroma repeats its edge; with a box, both planes repeat the edge in layout 0 and
  // read the padding in the other layouts.
  const int last = ((mode ? is_tile_layout : plane) ? src.w[plane] : columns) - 1;
  const Grid padded(columns, src.h[plane],
                    [&](int x, int y) { return src.at(plane, (std::min(x, last) << plane) + (k == 2), y); });
  // The 4:1 box has two forms, and the stride helps to choose: in layout 1, a stride of 320 is a
  // multiple of 32 and skips rows, while 330 is not and does not.
  const bool skips_rows = mode == 4 && (is_tile_layout || src.stride[0] % 32 == 0);
  // The width must be even for the chroma pairs. 150 halved is 75 and goes down to 74, whereas the
  // 4:1 box rounds up.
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
    // This scaler is never run. It lends its source noise and its layout, and the model fills its
    // destination.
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

// `failed` tells whether an allocation failed.
void expect_known_rgba(const std::function<bool()>& failed) {
  const auto planes = [](int w, int h) { return ExactImage(KIMGP_FMT_YUV444, w, h); };
  const ExactImage src(KIMGP_FMT_RGBA8888, 70, 50), dst(KIMGP_FMT_RGBA8888, 22, 18, 4);
  const ExactImage in = planes(70, 50), out = planes(22, 18);
  // The last two pictures are the planes that the call works in, the first at the source size and
  // the second at the destination size.
  kimgp_image pics[] = {src, dst, in, out};
  kimgp_rsz_new_ctx ctx;
  int16_t ***left, ***right;
  const int result = kimgp_rsz_new_rgba8888_init(pics, &ctx, &left, &right);
  // `failed` has to be asked after the set-up, since the failure may happen inside it. That is why
  // it is a function and not a flag.
  EXPECT_EQ(result, failed() ? KIMGP_ERR_ARG : KIMGP_OK);
  EXPECT_EQ(kimgp_rsz_new_rgba8888(pics, &ctx, left, right), result);
  // A plane by itself, through the accumulator of another thread's index.
  ExactImage alone(out, 5), expected = alone;
  // The input plane is read here, after the whole run, so the model sees the same samples as the
  // call below.
  put_component(expected, 1, 0, dct_reduced(component(in, 1, 0), {70, 50, 22, 18}));
  if (result == KIMGP_OK) dct_downscaling_rgba8888(in.plane[1], alone.plane[1], &ctx, left, right, 2);
  // The teardown comes before the early return, so a set-up that failed halfway is released as
  // well.
  kimgp_rsz_new_rgba8888_deinit(pics, &ctx, left, right);
  if (result != KIMGP_OK) return;
  EXPECT_TRUE(same_bytes(alone, expected));
  for (int k = 0; k < 3; ++k) {
    EXPECT_TRUE(channel(dst, k).values == dct_reduced(channel(src, k), {70, 50, 22, 18}).values) << k;
  }
  // Alpha is not scaled: it comes out as 255 everywhere, whatever noise the source had in it.
  EXPECT_EQ(component(dst, 0, 3).values, Grid(22, 18, [](int, int) { return 255; }).values);
}

TEST(DctDownscaler, LaysOutThePicturesAsTheDestinationAsks) {
  using Layout = std::array<int, 6>;  // stride and rows of plane 0; w, h, stride and rows of plane 1
  // In layout 0 an NV12 destination of 427 by 241 gets a stride of 512 and 256 rows, and the
  // source grows from 853 by 479 to 896 by 480. In layout 1 the source keeps its size and the
  // destination stride is 432, and layout 2 adds nothing to either.
  const struct {
    int to, layout;
    Layout src, dst;
  } cases[] = {
      {KIMGP_FMT_NV12, 0, {896, 480, 426, 239, 896, 240}, {512, 256, 213, 120, 512, 128}},
      {KIMGP_FMT_NV21, 1, {853, 479, 426, 239, 854, 239}, {432, 256, 213, 120, 432, 128}},
      {KIMGP_FMT_YUV420, 0, {896, 480, 426, 239, 896, 240}, {432, 256, 214, 121, 224, 128}},
      {KIMGP_FMT_NV12, 2, {853, 479, 426, 239, 852, 239}, {427, 241, 213, 120, 426, 120}},
  };
  for (const auto& c : cases) {
    kimgp_image pics[] = {ExactImage::describe(KIMGP_FMT_NV12, 853, 479),
                          ExactImage::describe(c.to, 427, 241)};
    pics[1].csc_std = c.layout;
    EXPECT_EQ(kimgp_rsz_new_set_img(pics), KIMGP_OK);
    for (const auto& [picture, layout] : {std::pair{pics[0], c.src}, std::pair{pics[1], c.dst}}) {
      EXPECT_EQ((Layout{picture.stride[0], picture.buf_h[0], picture.w[1], picture.h[1], picture.stride[1],
                        picture.buf_h[1]}),
                layout)
          << c.to << ", layout " << c.layout;
    }
    if (c.to == KIMGP_FMT_YUV420) {
      EXPECT_EQ((std::array{pics[1].stride[2], pics[1].buf_h[2]}), (std::array{224, 128}));
    }
  }
}

TEST(DctDownscaler, ReducesRgbaOrRunsOutOfMemoryCleanly) {
  fail_each_allocation(
      [](const FailingAllocation& failure) { expect_known_rgba([&] { return failure.happened(); }); });
}

int thread_count() {
  // Linux lists one directory here for each live thread of the process.
  return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                       std::filesystem::directory_iterator());
}

// Memory left behind shows under the sanitizers.
TEST(DctDownscaler, DoesTheWorkOfAThreadThatCannotStart) {
  const int threads = thread_count();
  pthread_attr_t usual, impossible;
  pthread_getattr_default_np(&usual);
  pthread_attr_init(&impossible);
  // No address space can hold a stack of fifteen sixteenths of SIZE_MAX, so a thread started with
  // these attributes as the default fails to start.
  pthread_attr_setstacksize(&impossible, SIZE_MAX / 16 * 15);
  for (const bool can_start : {true, false}) {
    ASSERT_EQ(pthread_setattr_default_np(can_start ? &usual : &impossible), 0);
    Downscaler scaler(kKnown[2].sizes, kKnown[2].layout);
    testing::internal::CaptureStdout();
    scaler.run(kKnown[2].mode);
    expect_known_rgba([] { return false; });
    // The usual default is put back before the checks, so the impossible stack size does not
    // outlast this round.
    pthread_setattr_default_np(&usual);
    // The message appears three times for the two calls together when threads cannot start, and
    // nothing is printed when they can.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), can_start ? "" : " err \n  err \n  err \n ");
    // The caller has to do the missing threads' share with the same result, and the count below
    // shows that started threads have ended.
    EXPECT_EQ(digest(scaler.dst), kKnown[2].digest);
    EXPECT_EQ(thread_count(), threads);
  }
  pthread_attr_destroy(&usual);
  pthread_attr_destroy(&impossible);
}

TEST(DctDownscaler, KeepsAFlatPictureFlat) {
  for (const auto& [s, mode] :
       {std::pair{Sizes{1920, 1080, 404, 228}, 0}, std::pair{Sizes{854, 480, 150, 86}, 4},
        std::pair{Sizes{202, 90, 70, 34}, 2}, std::pair{Sizes{200, 90, 70, 34}, 0}}) {
    for (const int level : {16, 235}) {
      Downscaler scaler(s, 1, KIMGP_FMT_NV12, KIMGP_FMT_YUV420);
      // Padding is filled along with the picture, because some paths read it and noise there would
      // disturb the edge.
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
        // Once 704 by 40 is divided by the factor, the picture already has the destination's size,
        // so the box average alone is the answer. The box is the plain one even for 4:1, without
        // the row skipping that modelled allows for.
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
  // The defaults keep the formats valid, so most cases change one thing: a mode of 3, a planar
  // source, a YV12 destination, a ratio of 25, an enlargement or a width of 0. 64 by 64 into 16 by
  // 16 is refused with the 2:1 box.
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

TEST(DctDownscaler, PaddingRepeatsTheLastSampleAndTheLastRow) {
  for (const auto& [pad, unit] : {std::pair{&padding_edge_y, 1}, std::pair{&padding_edge_uv, 2}}) {
    // 6 bytes of 3 rows in a plane of 11-byte rows, 5 of them allocated.
    ExactImage plane(KIMGP_FMT_YUV400, 11, 5);
    ExactImage expected = plane;
    for (int y = 0; y < 5; ++y) {
      // Pairs fill only whole units: of the 5 bytes after the sixth, 4 are written and byte 10
      // keeps its noise. The rows below copy 10 bytes for pairs and 11 for single samples.
      const int end = y < 3 ? 6 + (11 - 6) / unit * unit : 11 / unit * unit;
      for (int x = y < 3 ? 6 : 0; x < end; ++x) {
        // Going left to right and top to bottom matters, since each value is copied from a
        // neighbour that may itself have just been filled.
        expected.at(0, x, y) = y < 3 ? expected.at(0, x - unit, y) : expected.at(0, x, y - 1);
      }
    }
    pad(plane.plane[0], 6, 3, 11, 5);
    EXPECT_TRUE(same_bytes(plane, expected)) << unit;
  }
}

TEST(DctDownscaler, ASubBlockAddsItsFrequencies) {
  const ExactImage block(KIMGP_FMT_YUV400, 4, 4, 3);
  int16_t left[16], right[16];
  int32_t acc[16], expected[16];
  for (int k = 0; k < 16; ++k) {
    // The weights run from -2048 to 2032 here and from -1560 to 1500 below, so they take both
    // signs and fit 16 bits. The largest sum stays near 815 million, within 32 bits.
    left[k] = static_cast<int16_t>(block.plane[0][k] * 16 - 2048);
    right[k] = static_cast<int16_t>(1500 - block.plane[0][15 - k] * 12);
    // Starting from values other than zero shows that the kernel adds to the accumulator and does
    // not overwrite it.
    acc[k] = expected[k] = 1000 * k - 7000;
  }
  for (int u = 0; u < 4; ++u) {
    for (int t = 0; t < 4; ++t) {
      int sum = 0;
      for (int s = 0; s < 4; ++s) sum += left[u * 4 + s] * block.at(0, t, s);
      for (int v = 0; v < 4; ++v) expected[u * 4 + v] += (sum >> 4) * right[t * 4 + v];
    }
  }
  kimgp_fdct_blocknxn_full_compute(block.plane[0], acc, left, right, block.stride[0]);
  EXPECT_EQ(std::to_array(acc), std::to_array(expected));
}

TEST(DctDownscaler, MatricesKeepTheLow16BitsOfEachProduct) {
  float frequencies[16] = {140000};
  frequencies[5] = 1000;
  int16_t down[16], across[16];
  MatNxN_float_compute(frequencies, down, 0);
  MatNxN_float_compute(frequencies, across, 1);
  // 70000 is 4464 in 16 bits; 1000 times 0.6533 and 0.2706, truncated.
  EXPECT_EQ(std::to_array(down), (std::array<int16_t, 16>{4464, 4464, 4464, 4464, 653, 270, -270, -653}));
  // With the last argument 1 the same products are stored transposed, so the weights of one
  // frequency run down a column.
  EXPECT_EQ(std::to_array(across),
            (std::array<int16_t, 16>{4464, 653, 0, 0, 4464, 270, 0, 0, 4464, -270, 0, 0, 4464, -653, 0, 0}));
}

// 37 rows into 8 take a block row of 18 and one of 19; 50 columns are planned as 52 from 125.
TEST(DctDownscaler, TheStepsOfAPlanAlone) {
  const kimgp_image pics[] = {ExactImage::describe(KIMGP_FMT_NV12, 120, 37, 6),
                              ExactImage::describe(KIMGP_FMT_YUV420, 50, 8)};
  kimgp_rsz_new_ctx ctx = {};
  algorithm_settings(pics, &ctx);
  // Chroma goes from 60 by 18 to 25 by 4. Three added outputs bring 7.2 more samples, hence 28
  // from 68, and 7 blocks share them as 5 of 10 and 2 of 9. Its single row of 18 counts as short,
  // which leaves 2 kinds where luma has 4.
  for (const auto& [p, plan] :
       {std::pair{0, std::array{125, 52, 5, 8, 1, 1, 4}}, std::pair{1, std::array{68, 28, 2, 5, 1, 0, 2}}}) {
    EXPECT_EQ((std::array{ctx.src_w[p], ctx.dst_w[p], ctx.n_short_cols[p], ctx.n_long_cols[p],
                          ctx.n_short_rows[p], ctx.n_long_rows[p], ctx.kinds[p]}),
              plan)
        << p;
  }
  // Luma: long rows first, and every second column short up to the fifth; chroma: every third.
  std::vector<uint8_t> kinds(26 + 7);
  std::vector<int32_t> columns(kinds.size()), rows(kinds.size());
  // split_settings writes into arrays that the caller owns. They hold the 13 by 2 luma blocks
  // first and the 7 chroma blocks from index 26 on.
  ctx.blk_kind = kinds.data();
  ctx.blk_x = columns.data();
  ctx.blk_y = rows.data();
  split_settings(&ctx);
  // Bit 0 of a kind marks a long column and bit 1 a long row: 3 is long both ways, 2 is a short
  // column in a long row, and the 1 at index 13 opens the short row.
  EXPECT_EQ(std::vector(kinds.begin(), kinds.begin() + 14),
            (std::vector<uint8_t>{3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 3, 3, 1}));
  // Positions add up the blocks before them. The last luma column starts at 125 - 10 = 115, and
  // the fourth chroma column at 10 + 10 + 9 = 29.
  EXPECT_EQ((std::array{columns[1], columns[12], rows[13], columns[26 + 3], columns[32]}),
            (std::array{10, 115, 19, 29, 58}));
  EXPECT_EQ(std::vector(kinds.begin() + 26, kinds.end()), (std::vector<uint8_t>{1, 1, 0, 1, 1, 0, 1}));

  int16_t ***left, ***right;
  ASSERT_EQ(get_mem3Dint16(&left, 4, ctx.sub_y[0]) | get_mem3Dint16(&right, 4, ctx.sub_x[0]), KIMGP_OK);
  make_shiftmatrix(left, right, &ctx);
  for (int kind = 0; kind < 4; ++kind) {
    for (int l = 0; l < ctx.sub_y[0]; ++l) {
      const Matrix model = shift_matrix(ctx.blk_h[0][kind], 4 * l, false);
      // The left table keeps a frequency in each row of 4, while the right one below is
      // transposed, so the model's indices change places.
      for (int k = 0; k < 16; ++k) EXPECT_EQ(left[kind][l][k], model[k / 4][k % 4]) << kind << " " << l;
    }
    for (int m = 0; m < ctx.sub_x[0]; ++m) {
      const Matrix model = shift_matrix(ctx.blk_w[0][kind], 4 * m, true);
      for (int k = 0; k < 16; ++k) EXPECT_EQ(right[kind][m][k], model[k % 4][k / 4]) << kind << " " << m;
    }
  }

  // Both planes, each block read from its own place; chroma reads on beyond its 61 columns.
  alignas(32) uint8_t gather[2][16 * 5 * 3];
  alignas(32) int32_t coef[2][16];
  // The gather space fits the largest block, 10 by 19 samples: 3 by 5 groups of 4 by 4 make 240
  // bytes. These buffers are on the stack, so the context must not be used after this test.
  ctx.gather[0] = gather[0];
  ctx.gather_uv = gather[1];
  ctx.coef[0] = coef[0];
  ctx.coef_uv = coef[1];
  const ExactImage src(pics[0]), chroma(KIMGP_FMT_YUV400, ctx.in_stride[1], ctx.in_rows[1], 0, 3);
  ExactImage dst(pics[1], 2), expected = dst;
  // The plan covers 125 columns of a picture with 120, so the model needs the whole stride,
  // padding included.
  const Grid padded(src.stride[0], src.h[0], [&](int x, int y) { return src.at(0, x, y); });
  put_component(expected, 0, 0, dct_reduced(padded, {120, 37, 50, 8}));
  put_component(expected, 1, 0, dct_reduced(component(chroma, 0, 0), {60, 18, 25, 4}));
  dct_downscaling(src.plane[0], dst.plane[0], &ctx, left, right, 0);
  dct_downscaling(chroma.plane[0], dst.plane[1], &ctx, left, right, 1);
  EXPECT_TRUE(same_bytes(dst, expected));
  for (int16_t*** table : {left, right}) {
    for (int kind = 0; kind < 4; ++kind) {
      // The samples of a kind are one allocation that starts at its first matrix. They go first,
      // then the pointers to them, then the table, because each level is reached through the one
      // above.
      kcmn_mfree_align32(table[kind][0]);
      kcmn_mfree_align32(table[kind]);
    }
    kcmn_mfree_align32(table);
  }
}

TEST(DctDownscaler, AMatrixTableIsAlignedOrNotThereAtAll) {
  fail_each_allocation([](const FailingAllocation& failure) {
    int16_t*** table;
    const int result = get_mem3Dint16(&table, 3, 5);
    EXPECT_EQ(result, failure.happened() ? KIMGP_ERR_ARG : KIMGP_OK);
    if (result != KIMGP_OK) {
      // `table` starts without a value, so a failing call must set it to null itself.
      EXPECT_EQ(table, nullptr);
      return;
    }
    for (int kind = 0; kind < 3; ++kind) {
      for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(table[kind][k]) % 32, 0u);
        std::fill_n(table[kind][k], 16, static_cast<int16_t>(k));
      }
      // The matrices of a kind lie one after another. Each takes 16 * 2 = 32 bytes, which keeps
      // every one aligned when the first is.
      EXPECT_EQ(table[kind][4] - table[kind][0], 4 * 16);
      kcmn_mfree_align32(table[kind][0]);
      kcmn_mfree_align32(table[kind]);
    }
    kcmn_mfree_align32(table);
  });
}

TEST(DctDownscaler, AnInverseTransformStoresOnlyWhatFits) {
  // Both inputs describe the same flat block: (100 << 16) >> 16 times 128 * 256, shifted right by
  // 8, is 12800, or 100 * 128. After the inverse passes that is 100 in all 16 samples.
  const int32_t coef[16] = {100 << 16}, factor[16] = {128 * 256};
  const int16_t scaled[16] = {100 * 128};
  ExactImage whole(KIMGP_FMT_YUV400, 8, 4), also = whole, clipped(KIMGP_FMT_YUV400, 3, 2);
  ExactImage expected = whole;
  put_component(expected, 0, 0, Grid(4, 4, [](int, int) { return 100; }));
  kimgp_idct_block4x4(whole.plane[0], 0, 0, 8, coef, factor);
  kimgp_idct_block4x4_float(also.plane[0], 0, 0, scaled, 8);
  // The plane has 3 by 2 samples, so the other ten of the block must be dropped, or they would
  // land outside it.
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
    // This run gives the upright picture that the turned one is compared with. It has already
    // released its context and tables, so the loop below can set them up afresh.
    scaler.run(2);
    // The planes have room to spare because the call picks the strides and rows itself, up to 128
    // by 64 in these cases. The last case keeps the 130 by 70 it was given.
    ExactImage dst(c.format, 30, 70, 100);
    dst.h[0] = 50;
    dst.h[1] = 25;
    dst.csc_std = c.layout;
    fail_each_allocation([&](const FailingAllocation& failure) {
      kimgp_image turn;
      const int result =
          kimgp_txc_new_init(scaler.pics.data(), &turn, &scaler.ctx, &scaler.left, &scaler.right, 2, true);
      EXPECT_EQ(result, failure.happened() ? KIMGP_ERR_ARG : KIMGP_OK);
      // A rotation of -1 is refused whether or not the set-up succeeded, so the expected code does
      // not depend on `result`.
      EXPECT_EQ(kimgp_txc_new(&scaler.src, &dst, &turn, &scaler.ctx, scaler.left, scaler.right, -1),
                KIMGP_ERR_ARG);
      EXPECT_EQ(kimgp_txc_new(&scaler.src, &dst, &turn, &scaler.ctx, scaler.left, scaler.right, c.rot),
                result);
      // Each round releases what it set up, failed or not, since the next one fills the same
      // context and tables again.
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
  // The second description is the upright 13 by 11 result, while `dst` is 11 by 13, as it is after
  // a quarter turn.
  kimgp_image pics[] = {src, ExactImage::describe(KIMGP_FMT_YUV420, 13, 11)}, turn;
  kimgp_rsz_new_ctx ctx;
  int16_t ***left, ***right;
  ASSERT_EQ(kimgp_txc_new_init(pics, &turn, &ctx, &left, &right, 0, true), KIMGP_OK);
  EXPECT_EQ(kimgp_txc_new(&src, &dst, &turn, &ctx, left, right, KIMGP_ROT_90R), KIMGP_OK);
  kimgp_txc_new_deinit(pics, &turn, &ctx, left, right, true);
  // The stride and rows are read after the call, which may have changed them. The bytes beyond
  // that extent must still equal the copy made before.
  const int end = dst.stride[1] * dst.buf_h[1];
  EXPECT_TRUE(std::equal(dst.bytes[1].begin() + end, dst.bytes[1].end(), before.bytes[1].begin() + end));
}

}  // namespace
}  // namespace kpix::test
