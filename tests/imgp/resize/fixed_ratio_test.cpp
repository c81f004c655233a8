/*
 * Checks the resizers for fixed and large ratios, the box averagers and the chain that converts,
 * resizes and turns a picture, by comparing their output with a model in plain arithmetic. The
 * helpers at the top are rules: they take a source grid and an output size and return the output
 * grid, and expected_from applies one to each component of a picture. A test derives its expected
 * picture from a destination that has not been written yet, runs the code, then compares the two.
 * Bytes that a rule does not set keep their starting values in the expected picture, so it also
 * states what has to stay untouched.
 */
#include "imgp/conv/kimgp_conv.h"
#include "imgp/resize/kimgp_rsz.h"
#include "imgp/resize/kimgp_rsz_fixed.h"
#include "imgp/resize/kimgp_txc.h"
#include "tests/imgp/resize/model.hpp"
#include "tests/support/allocation.hpp"

namespace kpix::test {
namespace {

// Blends the nearest sample of each axis, weight 2/3, with one neighbour, weight 1/3. At exactly 3
// to 2, outputs 0 and 1 have main samples 0 and 2 and share neighbour 1; outputs 2 and 3 have 3
// and 5 and share 4.
Grid three_to_two(const Grid& grid, int w, int h) {
  const auto pick = [](int index, int samples, int count) {
    // The ratio is taken in single precision and truncated after the multiplication; computing it
    // in integers or doubles could pick another sample at awkward ratios.
    const int main = static_cast<int>(static_cast<float>(samples) / count * index) + index % 2;
    // Other ratios can run past the end. With 10 samples for 37 outputs, output 35 gets main 9 + 1
    // = 10, clamped to 9, and its neighbour is 10 - 1 = 9.
    return std::pair{std::min(main, samples - 1), std::min(index % 2 ? main - 1 : main + 1, samples - 1)};
  };
  return {w, h, [&](int x, int y) {
            const auto [column, beside] = pick(x, grid.w, w);
            const auto [row, below] = pick(y, grid.h, h);
            // The weights 4, 2, 2 and 1 are the products of 2/3 and 1/3 over a common 9; the added
            // 4 rounds to nearest.
            return (4 * grid(column, row) + 2 * grid(beside, row) + 2 * grid(column, below) +
                    grid(beside, below) + 4) /
                   9;
          }};
}

// Halves by 2x2 boxes until the width is less than twice the target, then shrinks once. For 300 to
// 46 the widths are 150, 75, 46. The width alone decides, so the height is halved just as often.
Grid halved_then_shrunk(const Grid& grid, int w, int h) {
  const Grid half = boxed(grid, 2);
  // The last pass must not use the whole-ratio rule: for 1640 to 410 the halvings already reach
  // 410, and with `false` both samples of output x are x itself, so the pass is a plain copy.
  return half.w / w >= 2 ? halved_then_shrunk(half, w, h) : shrunk_in_one_pass(half, w, h, false);
}

// Keeps the first `keep` of every `of` samples on both axes, without blending. Keeping 3 of 4
// reads samples 0, 1, 2, 4, 5, 6 and so on.
Rule keeping(int keep, int of) {
  return [=](const Grid& grid, int w, int h) {
    return Grid(w, h, [&](int x, int y) { return grid(x / keep * of + x % keep, y / keep * of + y % keep); });
  };
}

// A Rule takes three arguments, while a pointer to `resized` would still need the fourth, which
// has a default.
Grid plainly(const Grid& grid, int w, int h) { return resized(grid, w, h); }

TEST(FixedRatio, Nv12BecomesNv21AtAnyRatio) {
  for (const Sizes& s :
       {Sizes{612, 18, 408, 12}, Sizes{96, 20, 64, 16}, Sizes{40, 12, 40, 12}, Sizes{10, 8, 37, 21}}) {
    const ExactImage src(KIMGP_FMT_NV12, s.sw, s.sh);
    ExactImage dst(KIMGP_FMT_NV21, s.dw, s.dh, 3, 2), by_kernel = dst, by_fallback = dst;
    ExactImage expected = expected_from(src, dst, three_to_two);
    // expected_from matched chroma components by index, so they are written again crosswise:
    // component 0 of NV12 becomes component 1 of NV21.
    for (const int c : {0, 1}) {
      put_component(expected, 1, 1 - c, three_to_two(component(src, 1, c), dst.w[1], dst.h[1]));
    }
    ASSERT_EQ(kimgp_rsz_csc(&src, &dst), KIMGP_OK);
    EXPECT_TRUE(same_bytes(dst, expected)) << s;
    kimgp_rsz_crest(src.plane, src.w, src.h, src.stride, by_kernel.plane, dst.w, dst.h, dst.stride);
    EXPECT_TRUE(same_bytes(by_kernel, expected)) << s;
    EXPECT_EQ(
        kimgp_rsz_crest_c(src.plane, src.w, src.h, src.stride, by_fallback.plane, dst.w, dst.h, dst.stride),
        KIMGP_OK);
    EXPECT_TRUE(same_bytes(by_fallback, expected)) << s;
  }
}

TEST(FixedRatio, LargeRatiosHalveFirst) {
  for (const Sizes& s :
       {Sizes{1570, 22, 402, 8}, Sizes{44, 12, 22, 6}, Sizes{300, 60, 46, 10}, Sizes{1640, 16, 410, 4}}) {
    const ExactImage src(KIMGP_FMT_NV12, s.sw, s.sh, 40);
    ExactImage dst(KIMGP_FMT_NV12, s.dw, s.dh, 2, 2), by_kernels = dst;
    const ExactImage expected = expected_from(src, dst, halved_then_shrunk);
    ASSERT_EQ(kimgp_rsz_8b_down_special(&src, &dst), KIMGP_OK);
    EXPECT_TRUE(same_bytes(dst, expected)) << s;
    for (const int k : {0, 1}) {
      std::vector<uint8_t> tmp((k + 1) * (src.w[k] / 2) * (src.h[k] / 2));
      // The choice follows the luma ratio for both planes. Below 4 the kernel wants the remainders
      // of the halved size: luma 1570 to 402 gives 785 % 402 = 383. From 4 on it takes the full
      // source size and a scratch buffer with room for one halved plane.
      if (s.sw / s.dw < 4) {
        (k ? kimgp_8b8b_rsz_down_2xplus : kimgp_8b_rsz_down_2xplus)(
            src.plane[k], by_kernels.plane[k], dst.w[k], dst.h[k], src.w[k] / 2 % dst.w[k],
            src.h[k] / 2 % dst.h[k], src.stride[k], dst.stride[k]);
      } else {
        (k ? kimgp_8b8b_rsz_down_4xplus : kimgp_8b_rsz_down_4xplus)(src.plane[k], by_kernels.plane[k],
                                                                    dst.w[k], dst.h[k], src.w[k], src.h[k],
                                                                    src.stride[k], dst.stride[k], tmp.data());
      }
    }
    EXPECT_TRUE(same_bytes(by_kernels, expected)) << s;
  }
}

TEST(FixedRatio, LargeRatiosOutsideTheirBand) {
  const ExactImage src(KIMGP_FMT_NV12, 64, 64);
  // 64 / 8 = 8 is too large a ratio and 64 / 34 = 1 too small, while an empty width is an argument
  // error rather than an unsupported ratio.
  for (const auto& [width, result] : {std::pair{0, KIMGP_ERR_ARG}, std::pair{8, KIMGP_ERR_UNSUPPORTED},
                                      std::pair{34, KIMGP_ERR_UNSUPPORTED}}) {
    ExactImage dst(KIMGP_FMT_NV12, width, 20);
    EXPECT_EQ(kimgp_rsz_8b_down_special(&src, &dst), result) << width;
  }
  // The width ratio of 3 is in the band, but 64 rows halved would be fewer than the 50 wanted, so
  // the ordinary resize rule is expected.
  ExactImage tall(KIMGP_FMT_NV12, 20, 50);
  ASSERT_EQ(kimgp_rsz_8b_down_special(&src, &tall), KIMGP_OK);
  EXPECT_TRUE(same_bytes(tall, expected_resize(src, tall)));
}

TEST(FixedRatio, BoxesAreAveraged) {
// Pastes the suffixes that turn one base name into the four variants of a box kernel.
#define BOXES(name, format, factor) \
  { format, factor, name, name##_non_alignment, name##_non_alignment_remain, name##_non_dct }
  const struct {
    int format, factor;
    kimgp_rsz_box_fn* plain;
    kimgp_rsz_box_part_fn *head, *rest;
    kimgp_rsz_box_stride_fn* strided;
  } cases[] = {
      BOXES(kimgp_8b_rsz_down_2x2, KIMGP_FMT_YUV400, 2), BOXES(kimgp_8b8b_rsz_down_2x2, KIMGP_FMT_YUYV, 2),
      BOXES(kimgp_8b_rsz_down_4x4, KIMGP_FMT_YUV400, 4), BOXES(kimgp_8b8b_rsz_down_4x4, KIMGP_FMT_YUYV, 4)};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " by " << c.factor);
    const ExactImage src(c.format, 37 * c.factor, 3 * c.factor);
    ExactImage plain(c.format, 37, 3, 0, 2), in_parts = plain, strided(c.format, 37, 3, 5, 2);
    const int bytes = plain.stride[0];
    // Limits the rule to the first `columns` columns; put_component fills from the top left, so
    // the columns to the right keep what `dst` held.
    const auto expected = [&](const ExactImage& dst, int row_step, int columns) {
      return expected_from(src, dst, [&](const Grid& grid, int, int h) {
        return Grid(columns, h, boxed(grid, c.factor, row_step));
      });
    };
    // Both must be built before a kernel runs, as they keep starting bytes of `plain` and
    // `strided`. The head covers 16 bytes, which is 16 columns of one-byte units but 8 of two-byte
    // units.
    const ExactImage head = expected(plain, 1, 16 * 37 / bytes), padded = expected(strided, 1, 37);
    c.plain(src.plane[0], plain.plane[0], bytes, 3);
    // The plain 4x4 kernel averages rows 0 and 2 of a box, 8 samples, whereas the other variants
    // average all 16. For 2x2 the row step is 1 and there is no difference.
    EXPECT_TRUE(same_bytes(plain, expected(plain, c.factor / 2, 37)));
    c.head(src.plane[0], in_parts.plane[0], bytes, 3, 16);
    EXPECT_TRUE(same_bytes(in_parts, head));
    c.rest(src.plane[0], in_parts.plane[0], bytes, 3, 16);
    EXPECT_TRUE(same_bytes(in_parts, expected(plain, 1, 37)));
    c.strided(src.plane[0], strided.plane[0], bytes, 3, strided.stride[0]);
    EXPECT_TRUE(same_bytes(strided, padded));
  }
}

TEST(Transcode, TheDecimatorsAlone) {
  using Call = std::function<void(const ExactImage&, ExactImage&)>;
  const auto plane = [](kimgp_txc_decimate_fn* kernel, int k) -> Call {
    return [=](const ExactImage& src, ExactImage& dst) {
      kernel(src.plane[k], dst.plane[k], dst.w[k], dst.h[k], src.stride[k], dst.stride[k]);
    };
  };
  // These kernels are told no size, so they can be run just at the one they are built for.
  const auto fixed_plane = [](void (*kernel)(const uint8_t*, uint8_t*, int, int), int k) -> Call {
    return [=](const ExactImage& src, ExactImage& dst) {
      kernel(src.plane[k], dst.plane[k], src.stride[k], dst.stride[k]);
    };
  };
  const auto picture = [](int (*operation)(const kimgp_image*, kimgp_image*)) -> Call {
    return [=](const ExactImage& src, ExactImage& dst) { EXPECT_EQ(operation(&src, &dst), KIMGP_OK); };
  };
  // Sizes of any kind where the kernel takes them; the planes that the call fills (-1: both).
  const Sizes odd_3of4{61, 23, 45, 17}, odd_2of3{68, 26, 45, 17}, qhd{1920, 1080, 960, 540};
  const struct {
    const char* name;
    Sizes sizes;
    int keep, of, plane;
    Call call;
  } cases[] = {
      {"720p_qhd_luma", odd_3of4, 3, 4, 0, plane(kimgp_txc_rsz_720p_qhd_luma, 0)},
      {"720p_qhd_chroma", odd_3of4, 3, 4, 1, plane(kimgp_txc_rsz_720p_qhd_chroma, 1)},
      {"720p_qhd", {1280, 720, 960, 540}, 3, 4, -1, picture(kimgp_txc_rsz_720p_qhd)},
      {"1080p_720p_luma", odd_2of3, 2, 3, 0, plane(kimgp_txc_rsz_1080p_720p_luma, 0)},
      {"1080p_720p_chroma", odd_2of3, 2, 3, 1, plane(kimgp_txc_rsz_1080p_720p_chroma, 1)},
      {"1080p_720p", {1920, 1080, 1280, 720}, 2, 3, -1, picture(kimgp_txc_rsz_1080p_720p)},
      {"1080p_qhd_luma", qhd, 1, 2, 0, fixed_plane(kimgp_txc_rsz_1080p_qhd_luma, 0)},
      {"1080p_qhd_chroma", qhd, 1, 2, 1, fixed_plane(kimgp_txc_rsz_1080p_qhd_chroma, 1)},
      {"1080p_qhd", qhd, 1, 2, -1, picture(kimgp_txc_rsz_1080p_qhd)},
  };
  for (const auto& c : cases) {
    const ExactImage src(KIMGP_FMT_NV12, c.sizes.sw, c.sizes.sh, 6);
    ExactImage dst(KIMGP_FMT_NV12, c.sizes.dw, c.sizes.dh, 4, 2), expected = dst;
    // Planes that the call does not fill stay as in `dst`, so a luma kernel must leave chroma
    // alone and the other way round.
    for (int k = 0; k < 2; ++k) {
      for (int i = 0; (c.plane < 0 || c.plane == k) && i < component_count(dst, k); ++i) {
        put_component(expected, k, i, keeping(c.keep, c.of)(component(src, k, i), dst.w[k], dst.h[k]));
      }
    }
    c.call(src, dst);
    EXPECT_TRUE(same_bytes(dst, expected)) << c.name;
  }
}

int transcode(const kimgp_image& src, kimgp_image& dst, int rot) {
  kimgp_image conv, turn;
  int result = kimgp_txc_csc_rsz_rot_init(&src, &dst, rot, &conv, &turn);
  if (result == KIMGP_OK) result = kimgp_txc_csc_rsz_rot(&src, &dst, rot, &conv, &turn);
  // Runs after a failed init as well, so init has to leave both images fit for release whatever it
  // returns.
  kimgp_txc_csc_rsz_rot_deinit(rot, &conv, &turn);
  return result;
}

TEST(Transcode, ChoosesAScalerThatSuitsThePictureBeforeItsTurn) {
  // The scaler is judged by the size before the turn: 1920x1080 to 720x1280 with a quarter turn is
  // really a resize to 1280x720, hence 2 of 3. Without a turn, 1280x720 to 540x960 matches no
  // fixed ratio and follows the general rule.
  const struct {
    int format;
    Sizes sizes;
    int rot;
    Rule rule;
  } cases[] = {
      {KIMGP_FMT_NV12, {1280, 720, 960, 540}, KIMGP_ROT_NONE, keeping(3, 4)},
      {KIMGP_FMT_NV12, {1920, 1080, 960, 540}, KIMGP_ROT_180, keeping(1, 2)},
      {KIMGP_FMT_NV12, {1920, 1080, 720, 1280}, KIMGP_ROT_90R, keeping(2, 3)},
      {KIMGP_FMT_NV12, {1280, 720, 540, 960}, KIMGP_ROT_NONE, plainly},
      {KIMGP_FMT_YUV420, {128, 72, 24, 14}, KIMGP_ROT_NONE, halved_then_shrunk},
      {KIMGP_FMT_T64X32, {128, 72, 64, 36}, KIMGP_ROT_NONE, plainly},
      {KIMGP_FMT_T16X16, {192, 48, 64, 16}, KIMGP_ROT_90L, plainly},
  };
  for (const auto& [format, s, rot, rule] : cases) {
    const ExactImage src(format, s.sw, s.sh);
    ExactImage nv12(KIMGP_FMT_NV12, s.sw, s.sh), dst(KIMGP_FMT_NV12, s.dw, s.dh, 2, 2);
    if (format != KIMGP_FMT_NV12) kimgp_csc(&src, &nv12);
    const ExactImage expected =
        expected_from(nv12, dst, [rot = rot, rule = rule](const Grid& grid, int w, int h) {
          // The rule needs the upright size; `turned` then swaps the sides back. In the last case
          // 192x48 first becomes 16x64, narrower but taller.
          if (rot == KIMGP_ROT_90L || rot == KIMGP_ROT_90R) std::swap(w, h);
          return turned(rule(grid, w, h), rot);
        });
    ASSERT_EQ(transcode(src, dst, rot), KIMGP_OK);
    EXPECT_TRUE(same_bytes(dst, expected)) << s;
  }
}

TEST(Transcode, PassesFailuresOn) {
  const ExactImage src(KIMGP_FMT_YUV420, 16, 16);
  ExactImage dst(KIMGP_FMT_NV12, 20, 24);
  for (const int rot : {-1, 4}) EXPECT_EQ(transcode(src, dst, rot), KIMGP_ERR_ARG);
  EXPECT_EQ(transcode(ExactImage(KIMGP_FMT_YV12, 16, 16), dst, 0), KIMGP_ERR_ARG);
  EXPECT_EQ(transcode(ExactImage(KIMGP_FMT_YUV420, 6, 6), dst, 0), KIMGP_ERR_UNSUPPORTED);
  // Whichever allocation fails, the caller sees KIMGP_ERR_ARG; there is no separate code for lack
  // of memory.
  fail_each_allocation([&](const FailingAllocation& failure) {
    const int result = transcode(src, dst, KIMGP_ROT_90L);
    EXPECT_EQ(result, failure.happened() ? KIMGP_ERR_ARG : KIMGP_OK);
  });
}

}  // namespace
}  // namespace kpix::test
