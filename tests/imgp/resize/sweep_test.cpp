// Every way into the resizers, at sizes of every kind: tiny, odd, equal, and far apart in both directions.
// The planes are allocated exactly, so the sanitizers see any step outside them.
#include "common/arithmetic.hpp"
#include "imgp/resize/kimgp_rsz.h"
#include "imgp/resize/kimgp_rsz_fixed.h"
#include "imgp/resize/kimgp_rsz_new.h"
#include "imgp/resize/kimgp_txc.h"
#include "tests/imgp/resize/model.hpp"

namespace kpix::test {
namespace {

// Six sides give 6 * 6 * 6 * 6 = 1,296 pairs of sizes for one call of sweep().
constexpr int kSides[] = {1, 3, 8, 17, 50, 131};

// Whether `after` differs from `before` beside the samples that its planes describe.
bool writes_beside(const ExactImage& before, const ExactImage& after) {
  // Rows inside the picture are compared from the end of their samples up to the stride. Rows from
  // h to buf_h hold no samples at all, so they are compared from column 0.
  for (int k = 0; k < plane_count(before); ++k) {
    const int bytes = before.w[k] * ExactImage::unit_bytes(before.fmt, k);
    for (int y = 0; y < before.buf_h[k]; ++y) {
      for (int x = y < before.h[k] ? bytes : 0; x < before.stride[k]; ++x) {
        if (before.at(k, x, y) != after.at(k, x, y)) return true;
      }
    }
  }
  return false;
}

// Runs `operation` between pictures of every pair of sizes: (src, dst, the sizes' number).
template <class Operation>
void sweep(int from, int to, bool keeps_padding, Operation operation) {
  // The number runs on through all four loops. Operations derive modes, turns and layouts from it,
  // so a failing run comes out the same when repeated.
  int number = 0;
  for (const int sw : kSides) {
    for (const int sh : kSides) {
      for (const int dw : kSides) {
        for (const int dh : kSides) {
          // The fourth argument goes through 0, 2, 4 for the source and 0, 2, 4, 6, 8 for the
          // destination. As 3 and 5 have no common factor, all 15 combinations come up within 15
          // runs.
          ExactImage src(from, sw, sh, number % 3 * 2), dst(to, dw, dh, number % 5 * 2, 0);
          const ExactImage source = src, before = dst;
          operation(src, dst, number++);
          if (!keeps_padding) continue;
          // A failed ASSERT returns from sweep() alone: the first bad pair of sizes ends this
          // sweep, and the calling test goes on to its next formats.
          ASSERT_TRUE(same_bytes(src, source)) << from << " to " << to << ", " << Sizes{sw, sh, dw, dh};
          ASSERT_FALSE(writes_beside(before, dst)) << from << " to " << to << ", " << Sizes{sw, sh, dw, dh};
        }
      }
    }
  }
}

TEST(Sweep, ResizeAndTurn) {
  for (const int format : {KIMGP_FMT_YUV400, KIMGP_FMT_YUV420, KIMGP_FMT_YV16, KIMGP_FMT_NV12, KIMGP_FMT_NV21,
                           KIMGP_FMT_RGB565, KIMGP_FMT_BGR888, KIMGP_FMT_ARGB8888}) {
    sweep(format, format, true, [](ExactImage& src, ExactImage& dst, int number) {
      dst.rsz_mode = number % 2 ? KIMGP_RSZ_MODE1 : KIMGP_RSZ_MODE_DEFAULT;
      // Both calls write to the same destination, and their results are not looked at. What is
      // checked, once for both, is that the source is unchanged and that nothing was written
      // beside the samples.
      kimgp_rsz(&src, &dst);
      kimgp_rsz_rot(&src, number % 6, &dst);
    });
  }
}

TEST(Sweep, ResizeAndConvert) {
  constexpr std::pair<int, int> kPairs[] = {
      {KIMGP_FMT_YUV400, KIMGP_FMT_RGB888}, {KIMGP_FMT_YUV400, KIMGP_FMT_YUV420},
      {KIMGP_FMT_YUV420, KIMGP_FMT_YUV400}, {KIMGP_FMT_YUV420, KIMGP_FMT_RGB888},
      {KIMGP_FMT_YUV420, KIMGP_FMT_RGB565}, {KIMGP_FMT_T64X32, KIMGP_FMT_RGB565},
      {KIMGP_FMT_NV12, KIMGP_FMT_NV21},     {KIMGP_FMT_NV21, KIMGP_FMT_NV12},
      {KIMGP_FMT_RGBA8888, KIMGP_FMT_NV12}, {KIMGP_FMT_RGBA8888, KIMGP_FMT_NV21},
      {KIMGP_FMT_RGB888, KIMGP_FMT_YUV420}};
  for (const auto& [from, to] : kPairs) {
    sweep(from, to, true, [](ExactImage& src, ExactImage& dst, int number) {
      dst.rsz_mode = number % 2 ? KIMGP_RSZ_MODE1 : KIMGP_RSZ_MODE_DEFAULT;
      kimgp_rsz_csc(&src, &dst);
    });
  }
}

TEST(Sweep, FixedRatios) {
  sweep(KIMGP_FMT_NV12, KIMGP_FMT_NV12, true,
        [](ExactImage& src, ExactImage& dst, int) { kimgp_rsz_8b_down_special(&src, &dst); });
  for (const int from : {KIMGP_FMT_YUV420, KIMGP_FMT_NV12, KIMGP_FMT_T64X32}) {
    sweep(from, KIMGP_FMT_NV12, true, [](ExactImage& src, ExactImage& dst, int number) {
      const int rot = number % 4;
      kimgp_image conv, turn;
      // This leaves just the lambda. sweep() still compares the planes, so sizes that init refuses
      // must leave the source and the padding untouched too.
      if (kimgp_txc_csc_rsz_rot_init(&src, &dst, rot, &conv, &turn) != KIMGP_OK) return;
      kimgp_txc_csc_rsz_rot(&src, &dst, rot, &conv, &turn);
      kimgp_txc_csc_rsz_rot_deinit(rot, &conv, &turn);
    });
  }
}

// The downscaler lays its pictures out itself, writes within their padding and pads the source in place.
TEST(Sweep, TransformDownscaler) {
  for (const int from : {KIMGP_FMT_NV12, KIMGP_FMT_NV21}) {
    for (const int to : {KIMGP_FMT_YUV420, KIMGP_FMT_NV12, KIMGP_FMT_NV21}) {
      sweep(from, to, false, [](const ExactImage& any_src, const ExactImage& any_dst, int number) {
        kimgp_image pics[] = {any_src, any_dst};
        pics[1].csc_std = number % 3;
        // Three runs out of four let this call change the layout in the copies. The pictures that
        // are really used are therefore allocated further down, from pics, and not taken from the
        // sweep.
        if (number % 4) kimgp_rsz_new_set_img(pics);
        // A turn lays the destination out anew, from its rounded sizes.
        const int rot = number % 7 % 4, turned = rot == KIMGP_ROT_90L || rot == KIMGP_ROT_90R;
        // A quarter turn swaps the sides before rounding: a buffer of stride 50 and height 131
        // becomes one of stride 256 and height 64.
        const kimgp_image room =
            ExactImage::describe(pics[1].fmt, round_up(turned ? pics[1].buf_h[0] : pics[1].stride[0], 128),
                                 round_up(turned ? pics[1].stride[0] : pics[1].buf_h[0], 32));
        ExactImage src(pics[0]), dst(rot ? room : pics[1], 0);
        kimgp_image turn;
        kimgp_rsz_new_ctx ctx;
        int16_t ***left, ***right;
        // number % 5 / 2 * 2 gives 0, 0, 2, 2, 4. The last argument has to be the same here and in
        // the deinit below.
        kimgp_txc_new_init(pics, &turn, &ctx, &left, &right, number % 5 / 2 * 2, rot != KIMGP_ROT_NONE);
        kimgp_txc_new(&src, &dst, &turn, &ctx, left, right, rot);
        kimgp_txc_new_deinit(pics, &turn, &ctx, left, right, rot != KIMGP_ROT_NONE);
      });
    }
  }
  sweep(KIMGP_FMT_RGBA8888, KIMGP_FMT_RGBA8888, false, [](ExactImage& src, ExactImage& dst, int number) {
    ExactImage in(KIMGP_FMT_YUV444, src.w[0], src.h[0], number % 3),
        out(KIMGP_FMT_YUV444, dst.w[0], dst.h[0]);
    // The array holds source and destination first, then a YUV444 picture of the size of each. The
    // entries are mere descriptions, so the four images have to outlive the deinit.
    kimgp_image pics[] = {src, dst, in, out};
    kimgp_rsz_new_ctx ctx;
    int16_t ***left, ***right;
    kimgp_rsz_new_rgba8888_init(pics, &ctx, &left, &right);
    kimgp_rsz_new_rgba8888(pics, &ctx, left, right);
    kimgp_rsz_new_rgba8888_deinit(pics, &ctx, left, right);
  });
}

}  // namespace
}  // namespace kpix::test
