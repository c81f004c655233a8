/*
 * Runs the resize kernels one at a time and through the resizer that combines them, and holds both
 * results against the same model. A table lists the kernels per unit and turn, and run_kernels
 * repeats the choice between a single shrinking pass and a horizontal pass followed by a vertical
 * one. The remaining tests pin down rows worked out by hand, a very long ramp and a kernel with a
 * fixed column pattern.
 */
#include "imgp/resize/kimgp_rsz_kernels.h"
#include "tests/imgp/resize/model.hpp"

namespace kpix::test {
namespace {

// The kernels of one unit and turn. Those of the vertical pass may be missing.
struct Family {
  const char* name;
  int format;  // one whose first plane has such units
  int rot;
  kimgp_rsz_layout_fn* layout;
  kimgp_rsz_down_mult_fn* down_mult;
  kimgp_rsz_down_non_mult_fn* down_non_mult;
  kimgp_rsz_down_w_fn* down_w;
  // Indexed by mode1: the default interpolation first, then the other one. The same holds for
  // up_h.
  kimgp_rsz_up_fn* up[2];
  kimgp_rsz_down_h_fn* down_h;
  kimgp_rsz_up_h_fn* up_h[2];
};

// clang-format off
#define KERNELS(p) p##_down_mult, p##_down_non_mult, p##_down_w, {p##_up, p##_up_mode1}
// Leaves down_h and up_h null, which run_kernels takes as a sign to borrow the byte kernels.
#define WIDE(unit, format) {#unit, format, KIMGP_ROT_NONE, kimgp_rsz_##unit, KERNELS(kimgp_##unit##_rsz)}
// An empty `turn` pastes nothing, which gives the names of the upright kernels.
#define FAMILY(unit, turn, format, rot)                                                         \
  {#unit #turn, format, rot, kimgp_rsz_##unit##turn, KERNELS(kimgp_##unit##_rsz##turn),         \
   kimgp_##unit##_rsz##turn##_down_h, {kimgp_##unit##_rsz##turn##_up_h, kimgp_##unit##_rsz##turn##_up_h_mode1}}
// The upright 8b family must stay first, because run_kernels uses entry 0 for units without
// vertical kernels of their own.
const Family kFamilies[] = {
    FAMILY(8b, , KIMGP_FMT_YUV400, KIMGP_ROT_NONE),
    FAMILY(8b, _rot_90l, KIMGP_FMT_YUV400, KIMGP_ROT_90L),
    FAMILY(8b, _rot_90r, KIMGP_FMT_YUV400, KIMGP_ROT_90R),
    FAMILY(8b, _rot_180, KIMGP_FMT_YUV400, KIMGP_ROT_180),
    FAMILY(8b8b, , KIMGP_FMT_YUYV, KIMGP_ROT_NONE),
    FAMILY(8b8b, _rot_90l, KIMGP_FMT_YUYV, KIMGP_ROT_90L),
    FAMILY(8b8b, _rot_90r, KIMGP_FMT_YUYV, KIMGP_ROT_90R),
    FAMILY(8b8b, _rot_180, KIMGP_FMT_YUYV, KIMGP_ROT_180),
    FAMILY(5b6b5b, , KIMGP_FMT_RGB565, KIMGP_ROT_NONE),
    WIDE(8b8b8b, KIMGP_FMT_RGB888),
    WIDE(8b8b8b8b, KIMGP_FMT_RGBA8888),
};
// clang-format on

// Before any turn. Some are narrower than a vector, some wider than a strip, some beyond vector division.
constexpr Sizes kSizes[] = {{2, 2, 1, 1},     {38, 38, 19, 19}, {126, 9, 21, 3}, {867, 7, 401, 5},
                            {75, 41, 25, 18}, {700, 40, 9, 3},  {1, 1, 5, 3},    {37, 5, 55, 19},
                            {17, 3, 401, 64}, {21, 9, 21, 4},   {66, 6, 22, 6},  {45, 36, 31, 37},
                            {19, 40, 97, 20}, {3, 2, 122, 128}, {40, 7, 160, 14}};

class Kernels : public testing::TestWithParam<Family> {
 protected:
  // Runs the kernels that `s` calls for, one by one.
  void run_kernels(const Sizes& s, bool mode1, const ExactImage& src, ExactImage& dst) {
    const Family& f = GetParam();
    // The 565 kernels count strides in two-byte pixels, the others in bytes.
    const int per_stride = f.format == KIMGP_FMT_RGB565 ? 2 : 1;
    const int in = src.stride[0] / per_stride, out = dst.stride[0] / per_stride;
    const int xstep = s.sw / s.dw, xrem = s.sw % s.dw, ystep = s.sh / s.dh, yrem = s.sh % s.dh;
    int dw = dst.w[0];
    const int dh = dst.h[0];
    if (s.dw < s.sw && s.dh < s.sh) {
      // Both remainders must be zero for the whole-ratio kernel. 126x9 to 21x3 has steps 6 and 3
      // and qualifies; 867 to 401 has step 2 and remainder 65 and does not.
      if (xrem == 0 && yrem == 0) {
        return f.down_mult(src.plane[0], dst.plane[0], dw, dh, xstep, in, ystep * in, out);
      }
      return f.down_non_mult(src.plane[0], dst.plane[0], dw, dh, xstep, in, ystep * in, xrem, yrem, out);
    }
    // Holds the new width but still the source's rows, and is not turned: the vertical pass does
    // the turning, so it gets the size of the turned output.
    ExactImage tmp(f.format, s.dw, s.sh);
    if (s.dw < s.sw) {
      f.down_w(src.plane[0], tmp.plane[0], in, s.dw, s.sh, xstep, xrem);
    } else {
      // An unchanged width also comes here, with factor 1 and remainder 0, which amounts to a
      // copy.
      f.up[mode1](src.plane[0], tmp.plane[0], s.dw, s.sw, s.sh, s.dw / s.sw, s.dw % s.sw, in);
    }
    const Family& vertical = f.down_h ? f : kFamilies[0];
    // Vertical mixing treats bytes independently, so a row of 19 three-byte pixels can pass as 57
    // single bytes.
    if (!f.down_h) dw *= ExactImage::unit_bytes(f.format, 0);
    if (s.dh < s.sh) return vertical.down_h(tmp.plane[0], dst.plane[0], dw, out, dh, ystep, yrem);
    vertical.up_h[mode1](tmp.plane[0], dst.plane[0], dw, s.sh, dh, s.dh / s.sh, s.dh % s.sh, out);
  }
};

TEST_P(Kernels, FollowTheRulesAloneAndThroughTheirResizer) {
  const Family& f = GetParam();
  const bool is_quarter = f.rot == KIMGP_ROT_90L || f.rot == KIMGP_ROT_90R;
  for (const Sizes& s : kSizes) {
    for (const bool mode1 : {false, true}) {
      SCOPED_TRACE(testing::Message() << s << " mode1 " << mode1);
      const ExactImage src(f.format, s.sw, s.sh, mode1 ? 0 : 6);
      ExactImage by_kernels(f.format, is_quarter ? s.dh : s.dw, is_quarter ? s.dw : s.dh, mode1 ? 10 : 0, 2);
      by_kernels.rsz_mode = mode1 ? KIMGP_RSZ_MODE1 : KIMGP_RSZ_MODE_DEFAULT;
      // Copied after rsz_mode is set, so that the model and the resizer see the same mode.
      ExactImage dst = by_kernels, tmp(f.format, s.dw, s.sh);
      const ExactImage expected = expected_resize(src, dst, f.rot);
      run_kernels(s, mode1, src, by_kernels);
      EXPECT_TRUE(same_bytes(by_kernels, expected));
      EXPECT_EQ(f.layout(src.plane[0], s.sw, s.sh, dst.w[0], dst.h[0], dst.plane[0], tmp.plane[0],
                         src.stride[0], dst.stride[0], dst.rsz_mode),
                KIMGP_OK);
      EXPECT_TRUE(same_bytes(dst, expected));
    }
  }
  // The zero width has to be refused before the null pointers are read.
  EXPECT_EQ(f.layout(nullptr, 4, 4, 0, 4, nullptr, nullptr, 4, 4, 0), KIMGP_ERR_ARG);
}

INSTANTIATE_TEST_SUITE_P(Resize, Kernels, testing::ValuesIn(kFamilies),
                         [](const auto& row) { return std::string("_") + row.param.name; });

TEST(Resize, RowsWorkedByHand) {
  using Row = std::vector<uint8_t>;
  // In the second row 3 samples make 8 outputs, a factor of 2 with 2 left over, so the samples
  // yield 2, 3 and 3 outputs. The fourth is a shrink: its second output is (255 + 254) / 2 = 254,
  // rounded down.
  const std::tuple<Row, uint32_t, Row> cases[] = {
      {{10, 20, 30, 40}, 0, {10, 15, 20, 25, 30, 35, 40, 40}},
      {{0, 90, 180}, 0, {0, 45, 90, 120, 150, 180, 180, 180}},
      {{0, 60}, 0, {0, 60, 60}},
      {{1, 255, 254, 7, 1, 2}, 0, {1, 254, 7, 1}},
      {{0, 64}, KIMGP_RSZ_MODE1, {0, 16, 32, 48, 64, 64, 64, 64}},
  };
  for (const auto& [from, mode, expected] : cases) {
    Row to(expected.size()), tmp(to.size());
    kimgp_rsz_8b(from.data(), from.size(), 1, to.size(), 1, to.data(), tmp.data(), 0, 0, mode);
    EXPECT_EQ(to, expected);
  }
}

TEST(Resize, AVeryLongRampStaysBetweenItsEnds) {
  const uint8_t from[] = {10, 250};
  std::vector<uint8_t> to(400);
  // One sample spans 200 outputs, so output 100 lies halfway: 10 + 240 * 100 / 200 = 130. The
  // model is no reference here, since its smallest step of 1/64 would run past the second sample
  // after 64 outputs.
  kimgp_8b_rsz_up_mode1(from, to.data(), 400, 2, 1, 200, 0, 2);
  EXPECT_TRUE(std::ranges::is_sorted(to));
  EXPECT_EQ(to[100], 130);
}

TEST(Resize, TheFixedPatternIsTheFractionalShrink) {
  for (const auto& [format, kernel] :
       {std::pair{KIMGP_FMT_YUV400, &kimgp_8b_rsz_down_non_mult_720p_720x404},
        std::pair{KIMGP_FMT_YUYV, &kimgp_8b8b_rsz_down_non_mult_720p_720x404}}) {
    const ExactImage src(format, 640, 29, 2);
    ExactImage dst(format, 360, 16, 4);
    const ExactImage expected = expected_resize(src, dst);
    // Column step, row step and column remainder are passed as 0, so the kernel has to bring its
    // own. The real row remainder is 29 % 16 = 13.
    kernel(src.plane[0], dst.plane[0], 360, 16, 0, src.stride[0], 0, 0, 13, dst.stride[0]);
    EXPECT_TRUE(same_bytes(dst, expected));
  }
}

}  // namespace
}  // namespace kpix::test
