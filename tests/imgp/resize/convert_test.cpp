/*
 * Compares calls that scale and convert a picture in one go with pictures worked out from plain
 * sample arithmetic. For RGB565, scaled_for_565 scales the three planes and painted turns them
 * into pixels; for RGB888 and grey, bilinear does the scaling. Tiled sources come from tiled_copy,
 * so planes and tiles hold the same samples and can share a model. The kernels underneath are also
 * called directly, with their ratios and remainders written out by hand.
 */
#include "imgp/conv/kimgp_conv.h"
#include "imgp/conv/kimgp_conv_kernels.h"
#include "imgp/resize/kimgp_rsz.h"
#include "imgp/resize/kimgp_rsz_csc.h"
#include "tests/imgp/resize/model.hpp"
#include "tests/support/allocation.hpp"

namespace kpix::test {
namespace {

// `dst` with the colours of those planes. Chroma repeats its last column and row.
ExactImage painted(ExactImage dst, const std::vector<Grid>& yuv) {
  // The factors are scaled by 256, and 128 is added before the shift to round. Luma 235 with
  // neutral chroma gives 298 * 219 = 65262, then 65390 >> 8 = 255; luma 16 gives 0.
  constexpr int kFromU[] = {0, -100, 516}, kFromV[] = {409, -208, 0};
  for (int c = 0; c < 3; ++c) {
    put_component(dst, 0, c, Grid(dst.w[0], dst.h[0], [&](int x, int y) {
                    // A picture 33 wide may have 16 chroma columns, so x = 32 would ask for column
                    // 16 and is held at 15.
                    const int column = std::min(x / 2, yuv[1].w - 1), row = std::min(y / 2, yuv[1].h - 1);
                    const int sum = 298 * (yuv[0](x, y) - 16) + kFromU[c] * (yuv[1](column, row) - 128) +
                                    kFromV[c] * (yuv[2](column, row) - 128);
                    // Clipping has to come before the narrowing. For RGB565 the shift is 3, 2 and
                    // 3, which leaves 5, 6 and 5 bits without rounding.
                    return clip_u8((sum + 128) >> 8) >> (dst.fmt == KIMGP_FMT_RGB888 ? 0 : 3 - c % 2);
                  }));
  }
  return dst;
}

// The steps are those for `w` by `h`; `columns` are made.
Grid bilinear(const Grid& grid, int w, int h, int columns) {
  // Positions are fixed point with 18 fraction bits, counted in samples 1 << shift apart, and the
  // top 3 fraction bits become the weight. For 64 samples into 16, the ratio 4 gives shift 1 and a
  // step of 31 / 16 = 1.9375, so index 1 reads samples 2 and 4 with weight 7 of 8 on the second.
  const auto locate = [](int index, int samples, int count) {
    const int ratio = samples / count, shift = (ratio > 2) + (ratio > 4) + (ratio > 8) + (ratio > 16);
    const int position = index * ((((samples - 1) >> shift) << 18) / count), first = position >> 18 << shift;
    return std::array{first, std::min(first + (1 << shift), samples - 1), position >> 15 & 7};
  };
  // Index w is asked for when `columns` is one more than w. It stays inside the grid, because w
  // steps add up to no more than samples - 1.
  return {columns, h, [&](int x, int y) {
            const auto [left, right, fx] = locate(x, grid.w, w);
            const auto [top, bottom, fy] = locate(y, grid.h, h);
            // The four weights add up to 64, so a flat area keeps its value exactly; elsewhere the
            // shift by 6 rounds down.
            return ((8 - fx) * (8 - fy) * grid(left, top) + fx * (8 - fy) * grid(right, top) +
                    (8 - fx) * fy * grid(left, bottom) + fx * fy * grid(right, bottom)) >>
                   6;
          }};
}

// The step word of one direction: the spacing of the samples read in its low 3 bits, the step above them.
uint32_t bilinear_step(int samples, int count) {
  // Capping the ratio at 31 cannot alter the shift, whose last threshold is 16. The shift stays
  // within 0 to 4 and so fits its 3 bits.
  const int ratio = std::min(samples / count, 31),
            shift = (ratio > 2) + (ratio > 4) + (ratio > 8) + (ratio > 16);
  // From 64 to 16 the step is (31 << 18) / 16 = 507904 and the shift is 1, which makes the word
  // 507904 * 8 + 1 = 4063233.
  return ((((samples - 1) >> shift) << 18) / count) << 3 | shift;
}

ExactImage tiled_copy(const ExactImage& yuv420) {
  ExactImage tiles(KIMGP_FMT_T64X32, yuv420.w[0], yuv420.h[0]);
  for (int k = 0; k < 3; ++k) {
    const int p = k > 0;
    for (int y = 0; y < yuv420.h[k]; ++y) {
      for (int x = 0; x < yuv420.w[k]; ++x) {
        // In plane 1, U takes the even bytes and V the odd ones: x = 3 becomes byte 6 for k = 1
        // and byte 7 for k = 2.
        tiles.plane[p][kimgp_get_tile_offset(tiles.stride[p], tiles.h[p], p ? 2 * x + k - 1 : x, y)] =
            yuv420.at(k, x, y);
      }
    }
  }
  return tiles;
}

// Plane k as it goes into an RGB565 picture.
Grid scaled_for_565(const ExactImage& src, int k, const Sizes& s, bool mode1, bool is_tiled) {
  const Grid grid = component(src, k, 0);
  const int w = k ? std::max(s.dw / 2, 1) : s.dw, h = k ? std::max(s.dh / 2, 1) : s.dh;
  // One direction that does not shrink is enough for two separate passes. 130 by 10 into 43 by 25
  // goes this way although its width shrinks, and so do equal sizes.
  if (s.dw >= s.sw || s.dh >= s.sh) return scaled_down(scaled_across(grid, w, mode1), h, mode1);
  // Both directions shrink from here on. A remainder in either, as in 1920 = 2 * 641 + 638, rules
  // out the plain averaging below.
  if (s.sw % s.dw || s.sh % s.dh) return shrunk_in_one_pass(grid, w, h, false);
  // Whole ratios round an odd chroma height up, where h rounds it down: 9 rows of luma go with 5
  // of chroma.
  const int rows = k ? (s.dh + 1) / 2 : s.dh;
  return {w, rows, [&](int x, int y) {
            const int left = x * (s.sw / s.dw), top = y * (s.sh / s.dh);
            // With an odd height the last row reads a single source row twice, in chroma and, from
            // tiles, in luma too. From 66 rows to 11, the last luma row averages row 60 with
            // itself for tiles, but rows 60 and 61 for planes.
            const int bottom = s.dh % 2 && y == rows - 1 && (k || is_tiled) ? top : top + 1;
            return (grid(left, top) + grid(left + 1, top) + grid(left, bottom) + grid(left + 1, bottom)) / 4;
          }};
}

// `src` is the planar picture even when `is_tiled` is set, since its planes 0 to 2 are read. `dst`
// supplies the size and the mode.
ExactImage expected_565(const ExactImage& src, const ExactImage& dst, bool is_tiled) {
  const Sizes s{src.w[0], src.h[0], dst.w[0], dst.h[0]};
  const auto plane = [&](int k) { return scaled_for_565(src, k, s, dst.rsz_mode != 0, is_tiled); };
  return painted(dst, {plane(0), plane(1), plane(2)});
}

TEST(ResizeAndConvert, ToRgb565FromPlanesAndTiles) {
  for (const Sizes& s :
       {Sizes{160, 72, 40, 18}, Sizes{66, 36, 33, 9}, Sizes{1920, 30, 641, 11}, Sizes{854, 20, 385, 14},
        Sizes{32, 24, 64, 49}, Sizes{130, 10, 43, 25}, Sizes{20, 70, 47, 23}, Sizes{4400, 18, 9, 8},
        Sizes{8, 8, 1, 11}, Sizes{8, 8, 13, 1}}) {
    const ExactImage planes(KIMGP_FMT_YUV420, s.sw, s.sh, 3), tiles = tiled_copy(planes);
    for (int variant = 0; variant < 4; ++variant) {
      // Bit 0 of the variant picks tiles over planes, and bit 1 the scaling mode.
      const bool is_tiled = variant & 1;
      const ExactImage& src = is_tiled ? tiles : planes;
      ExactImage dst(KIMGP_FMT_RGB565, s.dw, s.dh, variant * 2, 2);
      dst.rsz_mode = variant & 2 ? KIMGP_RSZ_MODE1 : KIMGP_RSZ_MODE_DEFAULT;
      ExactImage by_door = dst;
      const ExactImage expected = expected_565(planes, dst, is_tiled);
      const int ds = dst.stride[0];
      // The first two terms have the size of luma and both chroma planes scaled across only, the
      // last two that of planes scaled both ways. ds / 2 turns the stride from bytes into 16-bit
      // pixels.
      std::vector<uint8_t> tmp(s.dw * s.sh + s.dw / 2 * s.sh + ds / 2 * s.dh + 2 * (ds / 4) * (s.dh / 2));
      ASSERT_EQ((is_tiled ? kimgp_rsz_csc_t64x32_to_rgb565 : kimgp_rsz_csc_yuv420_to_rgb565)(
                    src.plane, src.w, src.h, src.stride, dst.w, dst.h, dst.stride, dst.plane, tmp.data(),
                    dst.rsz_mode),
                KIMGP_OK);
      EXPECT_TRUE(same_bytes(dst, expected)) << s << ", variant " << variant;
      // The general entry point refuses RGB565 pictures narrower than 8, so the tiny sizes are
      // checked through the direct calls alone.
      if (std::min(s.dw, s.dh) < 8) continue;
      ASSERT_EQ(kimgp_rsz_csc(&src, &by_door), KIMGP_OK);
      EXPECT_TRUE(same_bytes(by_door, expected)) << s << ", variant " << variant;
    }
  }
}

TEST(ResizeAndConvert, TheFusedKernelsAlone) {
  const ExactImage planes(KIMGP_FMT_YUV420, 144, 66, 1), tiles = tiled_copy(planes);
  ExactImage whole(KIMGP_FMT_RGB565, 48, 11, 2, 2), fractional(KIMGP_FMT_RGB565, 50, 20, 2, 2);
  kimgp_8b_rsz_csc_down_mult_yuvtorgb565(planes.plane, whole.plane[0], 48, 11, 3, 6, planes.stride,
                                         whole.stride[0]);
  EXPECT_TRUE(same_bytes(whole, expected_565(planes, whole, false)));
  kimgp_8b_rsz_csc_down_mult_t64x32torgb565(tiles.plane, whole.plane[0], 48, 11, 3, 6, tiles.stride,
                                            whole.stride[0], 66);
  // The same picture is written again, but the model differs: with 11 rows, the last luma row from
  // tiles reads row 60 twice.
  EXPECT_TRUE(same_bytes(whole, expected_565(planes, whole, true)));
  ExactImage from_tiles = fractional;
  // One model serves both sources, because `is_tiled` has no effect unless both ratios are whole.
  const ExactImage expected = expected_565(planes, fractional, false);
  // 44, 6, 22 and 3 are what the ratios 2 and 3 leave over: 144 = 2 * 50 + 44 and 66 = 3 * 20 + 6
  // for luma, 72 = 2 * 25 + 22 and 33 = 3 * 10 + 3 for chroma.
  kimgp_8b_rsz_csc_down_non_multyuvtorgb565(planes.plane, fractional.plane[0], 50, 20, 2, 3, planes.stride,
                                            102, 44, 6, 22, 3);
  kimgp_8b_rsz_csc_down_non_multt64x32torgb565(tiles.plane, from_tiles.plane[0], 50, 20, 2, 3, tiles.stride,
                                               102, 44, 6, 22, 3, 66);
  EXPECT_TRUE(same_bytes(fractional, expected));
  EXPECT_TRUE(same_bytes(from_tiles, expected));
}

TEST(ResizeAndConvert, ThePassesAlone) {
  const ExactImage planes(KIMGP_FMT_YUV420, 140, 68), tiles = tiled_copy(planes);
  const int stride = tiles.stride[0];
  for (const auto& [w, mode1] : {std::pair{60, false}, std::pair{460, false}, std::pair{460, true}}) {
    ExactImage tmp(KIMGP_FMT_YUV420, w, 68);
    if (w < 140) {
      kimgp_nv12t_rsz_down_w(tiles.plane[0], tmp.plane[0], stride, 60, 68, 2, 20);
      kimgp_nv12t_rsz_down_w_c(tiles.plane[1], tmp.plane[1], tmp.plane[2], stride, 30, 34, 2, 10);
    } else {
      (mode1 ? kimgp_nv12t_rsz_up_mode1 : kimgp_nv12t_rsz_up)(tiles.plane[0], tmp.plane[0], 460, 140, 68, 3,
                                                              40, stride);
      (mode1 ? kimgp_nv12t_rsz_up_c_mode1 : kimgp_nv12t_rsz_up_c)(tiles.plane[1], tmp.plane[1], tmp.plane[2],
                                                                  230, 140, 34, 3, 20, stride);
    }
    tmp.rsz_mode = mode1 ? KIMGP_RSZ_MODE1 : KIMGP_RSZ_MODE_DEFAULT;
    EXPECT_TRUE(same_bytes(tmp, expected_resize(planes, tmp))) << w;
  }
  for (const auto convert :
       {kimgp_rsz_csc_up_h_yuv420_to_rgb565_gen, kimgp_rsz_csc_up_h2x_yuv420_to_rgb565_gen}) {
    ExactImage dst(KIMGP_FMT_RGB565, 140, 68);
    convert(planes.plane[0], planes.plane[1], planes.plane[2], dst.plane[0], dst.stride, dst.h, dst.w);
    EXPECT_TRUE(same_bytes(dst, expected_565(planes, dst, false)));
  }
}

TEST(ResizeAndConvert, BilinearPairs) {
  // The ratios reach every spacing: 1 for 801 into 401, 2 for 64 into 16, 4 for 200 into 25, 8 for
  // 90 into 9 and 16 for 900 into 21. 9 by 11 into 50 by 23 enlarges.
  for (const Sizes& s : {Sizes{64, 64, 16, 16}, Sizes{801, 90, 401, 9}, Sizes{900, 300, 21, 8},
                         Sizes{9, 11, 50, 23}, Sizes{200, 48, 25, 9}}) {
    SCOPED_TRACE(s);
    // The model's luma is made from `yuv` but also judges what comes out of `grey`, so both must
    // hold the same noise in plane 0.
    const ExactImage yuv(KIMGP_FMT_YUV420, s.sw, s.sh), grey(KIMGP_FMT_YUV400, s.sw, s.sh);
    ExactImage rgb(KIMGP_FMT_RGB888, s.dw, s.dh, 2, 2), to_grey(KIMGP_FMT_YUV400, s.dw, s.dh, 2, 2),
        to_yuv(KIMGP_FMT_YUV420, s.dw, s.dh, 2, 2);
    const Grid luma = bilinear(component(yuv, 0, 0), s.dw, s.dh, s.dw);
    const auto chroma = [&](int k) {
      // An odd width makes one chroma column more than its step is meant for: 401 pixels take the
      // step for 200 columns and make 201.
      return bilinear(component(yuv, k, 0), s.dw / 2, (s.dh + 1) / 2, (s.dw + 1) / 2);
    };
    const ExactImage expected_rgb = painted(rgb, {luma, chroma(1), chroma(2)});
    ExactImage expected_grey = to_grey, expected_yuv = to_yuv;
    put_component(expected_grey, 0, 0, luma);
    for (int k = 0; k < 3; ++k) {
      put_component(expected_yuv, k, 0,
                    k ? Grid(to_yuv.w[k], to_yuv.h[k], [](int, int) { return 128; }) : luma);
    }
    ExactImage rgb_alone = rgb, grey_alone = to_grey;
    EXPECT_EQ(kimgp_rsz_csc(&yuv, &rgb) | kimgp_rsz_csc(&yuv, &to_grey) | kimgp_rsz_csc(&grey, &to_yuv),
              KIMGP_OK);
    EXPECT_TRUE(same_bytes(rgb, expected_rgb));
    EXPECT_TRUE(same_bytes(to_grey, expected_grey));
    EXPECT_TRUE(same_bytes(to_yuv, expected_yuv));
    kimgp_rsz_csc_yuv420_to_rgb888(yuv.plane, yuv.w, yuv.h, yuv.stride, rgb.w, rgb.h, rgb.stride,
                                   rgb_alone.plane);
    kimgp_rsz_8b_org(grey.plane[0], grey.stride[0], s.dw, s.dh, grey_alone.stride[0], grey_alone.plane[0],
                     bilinear_step(s.sw, s.dw), bilinear_step(s.sh, s.dh));
    EXPECT_TRUE(same_bytes(rgb_alone, expected_rgb));
    EXPECT_TRUE(same_bytes(grey_alone, expected_grey));
  }
}

TEST(ResizeAndConvert, OtherPairsScaleAndThenConvert) {
  for (const auto& [from, to] :
       {std::pair{KIMGP_FMT_YUV400, KIMGP_FMT_RGB888}, std::pair{KIMGP_FMT_RGBA8888, KIMGP_FMT_NV12},
        std::pair{KIMGP_FMT_RGBA8888, KIMGP_FMT_NV21}, std::pair{KIMGP_FMT_RGB888, KIMGP_FMT_YUV420}}) {
    const ExactImage src(from, 20, 30), scaled = expected_resize(src, ExactImage(from, 27, 13));
    ExactImage dst(to, 27, 13, 2, 2), expected = dst;
    // The scaling comes from the model but the conversion from kimgp_csc, so this checks how the
    // two steps are joined, not the colours themselves.
    ASSERT_EQ(kimgp_csc(&scaled, &expected), KIMGP_OK);
    fail_each_allocation([&](const FailingAllocation& failure) {
      const int result = kimgp_rsz_csc(&src, &dst);
      EXPECT_EQ(result, failure.happened() ? KIMGP_ERR_ARG : KIMGP_OK);
    });
    EXPECT_TRUE(same_bytes(dst, expected)) << from << " to " << to;
  }
}

TEST(ResizeAndConvert, Refusals) {
  const ExactImage src(KIMGP_FMT_YUV420, 16, 16);
  ExactImage same(KIMGP_FMT_YUV420, 8, 8), narrow(KIMGP_FMT_RGB565, 7, 8), unknown(KIMGP_FMT_NV12, 8, 8);
  // Equal formats are an argument error, while a width of 7 and a pair without a conversion are
  // unsupported.
  EXPECT_EQ(kimgp_rsz_csc(&src, &same), KIMGP_ERR_ARG);
  EXPECT_EQ(kimgp_rsz_csc(&src, &narrow), KIMGP_ERR_UNSUPPORTED);
  EXPECT_EQ(kimgp_rsz_csc(&src, &unknown), KIMGP_ERR_UNSUPPORTED);
}

}  // namespace
}  // namespace kpix::test
