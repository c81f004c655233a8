/*
 * Tests the resize of whole pictures, with and without a turn, across formats, sizes, strides and
 * both interpolation modes. Results are compared with the model, with ffmpeg evaluating the same
 * formula, and with a separate resize and turn. The later tests cover the edges: chroma sizes that
 * do not match, a mirror combined with a new size, refused input, very tall sources and failing
 * allocations.
 */
#include "imgp/conv/kimgp_conv.h"
#include "imgp/resize/kimgp_rsz.h"
#include "tests/imgp/resize/model.hpp"
#include "tests/support/allocation.hpp"
#include "tests/support/files.hpp"

namespace kpix::test {
namespace {

// An outside reference for the shrink formula, which the model could otherwise get wrong in the
// same way as the resizer. It needs an ffmpeg program on the machine.
TEST(ResizePicture, TheShrinkEqualsItsFormulaAsFfmpegEvaluatesIt) {
  for (const Sizes& s :
       {Sizes{384, 216, 64, 36}, Sizes{320, 180, 214, 120}, Sizes{320, 240, 80, 46}, Sizes{96, 64, 48, 32},
        Sizes{320, 240, 96, 60}, Sizes{352, 288, 142, 78}, Sizes{1280, 720, 2, 2}}) {
    const ExactImage src(KIMGP_FMT_YUV420, s.sw, s.sh);
    ExactImage dst(KIMGP_FMT_YUV420, s.dw, s.dh);
    ASSERT_EQ(kimgp_rsz(&src, &dst), KIMGP_OK);
    // Raw yuv420p input is the three planes one after another, without gaps.
    const TemporaryFile raw(src.bytes[0] + src.bytes[1] + src.bytes[2]);
    // Taken from the luma size and used for chroma too; the sizes here are even, so both have the
    // same ratio.
    const int whole = s.sw % s.dw == 0 && s.sh % s.dh == 0;
    std::ostringstream filter, command;
    // Registers 0 to 3 hold left, top, right and bottom. For 384 to 64, X = 1 reads columns 6 and
    // 12 - 6 + 1 = 7. geq keeps the input's size, so the crop cuts out the corner that holds the
    // result, and chroma falls back on the luma expression.
    filter << "geq=i=n:lum='st(0,floor(X*" << s.sw << "/" << s.dw << "));st(1,floor(Y*" << s.sh << "/" << s.dh
           << "));"
           << "st(2,floor((X+1)*" << s.sw << "/" << s.dw << ")-" << s.sw / s.dw << "+" << whole << ");"
           << "st(3,floor((Y+1)*" << s.sh << "/" << s.dh << ")-" << s.sh / s.dh << "+" << whole << ");"
           << "floor((p(ld(0),ld(1))+p(ld(2),ld(1))+p(ld(0),ld(3))+p(ld(2),ld(3)))/4)',crop=" << s.dw << ":"
           << s.dh << ":0:0";
    command << "ffmpeg -v error -f rawvideo -pix_fmt yuv420p -s " << s.sw << "x" << s.sh << " -i "
            << test::quoted(raw.path()) << " -vf " << test::quoted(filter.str()) << " -f rawvideo -";
    EXPECT_TRUE(output_of(command.str()) == dst.bytes[0] + dst.bytes[1] + dst.bytes[2]) << s;
  }
}

TEST(ResizePicture, ScalesAndTurnsEveryPlaneAtItsOwnSize) {
  constexpr int kSides[] = {2, 7, 18, 37};
  int count = 0;
  for (const int format : {KIMGP_FMT_YUV400, KIMGP_FMT_YUV420, KIMGP_FMT_YUV422N, KIMGP_FMT_YUV422W,
                           KIMGP_FMT_NV21, KIMGP_FMT_BGR565, KIMGP_FMT_BGR888, KIMGP_FMT_ABGR8888}) {
    // Two bits of `sides` choose each of the four lengths, which covers all 256 combinations. The
    // strides and the mode follow `count` modulo 3, 5 and 7, which share no factor, so their
    // pairings keep changing.
    for (int sides = 0; sides < 256; ++sides, ++count) {
      const Sizes s{kSides[sides & 3], kSides[sides >> 2 & 3], kSides[sides >> 4 & 3], kSides[sides >> 6]};
      const ExactImage src(format, s.sw, s.sh, count % 3 * 2);
      // Formats from KIMGP_FMT_UYVY upwards are resized without a turn only.
      for (int rot = 0; rot < (format < KIMGP_FMT_UYVY ? 4 : 1); ++rot) {
        ExactImage dst(format, s.dw, s.dh, count % 5 * 2, 2);
        dst.rsz_mode = count % 7 < 3 ? KIMGP_RSZ_MODE1 : KIMGP_RSZ_MODE_DEFAULT;
        const ExactImage expected = expected_resize(src, dst, rot);
        ASSERT_EQ(rot ? kimgp_rsz_rot(&src, rot, &dst) : kimgp_rsz(&src, &dst), KIMGP_OK);
        ASSERT_TRUE(same_bytes(dst, expected)) << "format " << format << ", " << s << ", rot " << rot;
      }
    }
  }
}

// Where a turn keeps the shape of every plane, a turning resize is a resize followed by a turn.
TEST(ResizePicture, ATurningResizeIsAResizeAndThenATurn) {
  int count = 0;
  for (const int format : {KIMGP_FMT_YUV400, KIMGP_FMT_YUV420, KIMGP_FMT_YUV444, KIMGP_FMT_YV12,
                           KIMGP_FMT_NV12, KIMGP_FMT_NV21}) {
    for (const Sizes& s : {Sizes{37, 18, 13, 7}, Sizes{9, 5, 40, 31}, Sizes{64, 48, 24, 32},
                           Sizes{20, 31, 62, 9}, Sizes{1280, 8, 404, 720}}) {
      for (const int rot : {KIMGP_ROT_90L, KIMGP_ROT_90R, KIMGP_ROT_180}) {
        const bool is_quarter = rot != KIMGP_ROT_180;
        const ExactImage src(format, s.sw, s.sh, count % 3 * 2);
        ExactImage apart(format, s.dw, s.dh, count % 5, 0), together = apart;
        // `s` gives the size after the turn, so before a quarter turn the sides are swapped.
        ExactImage upright(format, is_quarter ? s.dh : s.dw, is_quarter ? s.dw : s.dh, 2, 0);
        // The mode must be the same on both paths, or their interpolation would differ.
        upright.rsz_mode = together.rsz_mode = count++ % 2 ? KIMGP_RSZ_MODE1 : KIMGP_RSZ_MODE_DEFAULT;
        ASSERT_EQ(kimgp_rsz(&src, &upright) | kimgp_rot(&upright, rot, &apart), KIMGP_OK);
        ASSERT_EQ(kimgp_rsz_rot(&src, rot, &together), KIMGP_OK);
        EXPECT_TRUE(same_bytes(together, apart)) << "format " << format << ", " << s << ", rot " << rot;
      }
    }
  }
}

TEST(ResizePicture, ACopyFillsChromaPlanesThatWereRoundedTheOtherWay) {
  // Half of 7x5 is 4x3 when rounded up and 3x2 when rounded down, while the luma size stays equal,
  // so these count as copies and not as resizes.
  const kimgp_image up = ExactImage::describe(KIMGP_FMT_YUV420, 7, 5);
  kimgp_image down = up, unstated = up;
  for (const int k : {1, 2}) {
    down.w[k] = down.stride[k] = 3;
    down.h[k] = down.buf_h[k] = 2;
    unstated.w[k] = unstated.h[k] = 0;
  }
  for (const auto& [from, to] : {std::pair{up, down}, std::pair{down, up}}) {
    const ExactImage src(from);
    ExactImage dst(to, 2);
    ASSERT_EQ(kimgp_rsz(&src, &dst), KIMGP_OK);
    // From 4x3 to 3x2 the last column and row are dropped; the other way the last ones are
    // repeated, so column 3 is taken from column 2.
    EXPECT_TRUE(same_bytes(dst, expected_from(src, dst, [](const Grid& grid, int w, int h) {
                             return Grid(w, h, [&](int x, int y) {
                               return grid(std::min(x, grid.w - 1), std::min(y, grid.h - 1));
                             });
                           })));
  }
  const ExactImage src(up);
  // A chroma width and height of 0 must not lead to chroma being skipped: the result has to equal
  // the source.
  ExactImage dst(unstated, 2), mirrored(down, 2);
  ASSERT_EQ(kimgp_rsz(&src, &dst), KIMGP_OK);
  EXPECT_TRUE(same_bytes(dst, src));
  // Unlike the copy, the mirror shrinks 4x3 chroma to 3x2 by the usual rule before mirroring, so
  // columns 2 and 3 are averaged and neither is dropped.
  ASSERT_EQ(kimgp_rsz_rot(&src, KIMGP_ROT_HORI, &mirrored), KIMGP_OK);
  EXPECT_TRUE(same_bytes(mirrored, expected_resize(src, mirrored, KIMGP_ROT_HORI)));
}

TEST(ResizePicture, AMirrorIsDroppedWhenTheSizeChanges) {
  const ExactImage src(KIMGP_FMT_NV12, 16, 16);
  ExactImage dst(KIMGP_FMT_NV12, 10, 20);
  ASSERT_EQ(kimgp_rsz_rot(&src, KIMGP_ROT_HORI, &dst), KIMGP_OK);
  // Expected without any turn: the call succeeds, yet the picture is resized and not mirrored.
  EXPECT_TRUE(same_bytes(dst, expected_resize(src, dst)));
}

TEST(ResizePicture, RefusesWithoutWriting) {
  // The T64X32 row keeps the source's size of 16, so tiled pictures are refused even where a copy
  // would do.
  const struct {
    int from, to, side, plain, turning;
  } cases[] = {
      {KIMGP_FMT_YUV420, KIMGP_FMT_YV12, 8, KIMGP_ERR_ARG, KIMGP_ERR_ARG},
      {KIMGP_FMT_YUV420, KIMGP_FMT_YUV420, 0, KIMGP_ERR_ARG, KIMGP_ERR_ARG},
      {KIMGP_FMT_T64X32, KIMGP_FMT_T64X32, 16, KIMGP_ERR_UNSUPPORTED, KIMGP_ERR_UNSUPPORTED},
      {KIMGP_FMT_T16X16, KIMGP_FMT_T16X16, 8, KIMGP_ERR_UNSUPPORTED, KIMGP_ERR_UNSUPPORTED},
      {KIMGP_FMT_T8X8, KIMGP_FMT_T8X8, 8, KIMGP_ERR_UNSUPPORTED, KIMGP_ERR_UNSUPPORTED},
      {KIMGP_FMT_T256X16, KIMGP_FMT_T256X16, 8, KIMGP_ERR_UNSUPPORTED, KIMGP_ERR_UNSUPPORTED},
      {KIMGP_FMT_YUYV, KIMGP_FMT_YUYV, 8, KIMGP_ERR_UNSUPPORTED, KIMGP_ERR_UNSUPPORTED},
      {KIMGP_FMT_16B_210, KIMGP_FMT_16B_210, 8, KIMGP_ERR_UNSUPPORTED, KIMGP_ERR_UNSUPPORTED},
  };
  for (const auto& c : cases) {
    const ExactImage src(c.from, 16, 16), before(c.to, c.side, c.side, 0, 2);
    ExactImage dst = before;
    EXPECT_EQ(kimgp_rsz(&src, &dst), c.plain) << c.from;
    EXPECT_EQ(kimgp_rsz_rot(&src, KIMGP_ROT_90L, &dst), c.turning) << c.from;
    // A bad turn is reported as an argument error even for formats that would otherwise be
    // unsupported.
    for (const int rot : {-1, 6}) EXPECT_EQ(kimgp_rsz_rot(&src, rot, &dst), KIMGP_ERR_ARG);
    EXPECT_TRUE(same_bytes(dst, before));
  }
}

// All its rows at the output's width would be 2 GiB.
TEST(ResizePicture, AVeryTallColumnCostsOnlyTheRowsThatAreRead) {
  // Three output rows average at most two source rows each, so no more than six of the 1 << 20
  // rows need widening.
  const ExactImage src(KIMGP_FMT_YUV400, 1, 1 << 20, 0, 0);
  ExactImage dst(KIMGP_FMT_YUV400, 2048, 3);
  ASSERT_EQ(kimgp_rsz(&src, &dst), KIMGP_OK);
  EXPECT_EQ(dst.bytes[0], Data(2048 * 3, UINT8_MAX));
}

TEST(ResizePicture, OnlyTwoPassesNeedMemory) {
  const ExactImage src(KIMGP_FMT_YUV420, 16, 16);
  // From 16 to 10 both sides shrink in one pass and 16 to 16 is a copy, so neither needs scratch
  // memory. Growing to 20 takes two passes, and a single allocation has to serve all three planes.
  for (const auto& [side, allocations] : {std::pair{10, 0}, std::pair{16, 0}, std::pair{20, 1}}) {
    ExactImage dst(KIMGP_FMT_YUV420, side, side);
    EXPECT_EQ(allocations, fail_each_allocation([&](const FailingAllocation& failure) {
                const int result = kimgp_rsz(&src, &dst);
                EXPECT_EQ(result, failure.happened() ? KIMGP_ERR_ARG : KIMGP_OK);
              }));
  }
}

}  // namespace
}  // namespace kpix::test
