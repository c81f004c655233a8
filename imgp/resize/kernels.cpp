// The passes of plane.hpp under their exported names.
#include "imgp/resize/kimgp_rsz_kernels.h"
#include "imgp/resize/plane.hpp"

using namespace kpix::imgp::resize;

namespace {

// For 565 these callers count strides in pixels, so 640 means 1280 bytes; for other units a stride
// is already in bytes. Widening comes before the product.
ptrdiff_t stride_bytes(Unit unit, int stride) { return ptrdiff_t{stride} * (unit.is_565 ? unit.bytes : 1); }

// A pixel of two bytes cannot begin at an odd one.
int whole_stride(Unit unit, int stride) { return unit.is_565 ? stride & ~1 : stride; }

// Turns a step given as a distance back into rows: 3840 over a stride of 1920 is 2. Both must be
// in the same measure, and a zero stride gives 0 instead of a division by zero.
int rows_in(int row_step, int stride) { return stride ? row_step / stride : 0; }

// For the one-pass and second-pass functions, whose strides follow stride_bytes. layout must not
// use this, as its strides are in bytes for 565 as well.
Target target_of(Unit unit, int rot, uint8_t* dst, int dw, int dh, int stride) {
  return {unit, dst, stride_bytes(unit, stride), {dw, dh}, rot};
}

// Runs the whole resize of a plane. An odd 565 stride is rounded down, 1281 to 1280, and not
// multiplied as in stride_bytes. tmp goes on to resize_plane as its memory between passes.
[[gnu::noinline]] int layout(Unit unit, int rot, const uint8_t* src, Size from, Size to, uint8_t* dst,
                             uint8_t* tmp, int src_stride, int dst_stride, uint32_t mode) {
  return resize_plane({src, whole_stride(unit, src_stride)}, from,
                      {unit, dst, whole_stride(unit, dst_stride), to, rot}, tmp, ramp_of(mode));
}

// For whole ratios on both axes: the steps carry no remainder, so the output size has no part in
// them.
[[gnu::noinline]] void down_mult(const uint8_t* src, int xstep, int stride, int row_step,
                                 const Target& target) {
  resample(Source{src, stride_bytes(target.unit(), stride)}, Axis::whole(xstep),
           Axis::whole(rows_in(row_step, stride)), target);
}

// Each step is a whole part plus a remainder over the output size: 1920 to 1280 is a step of 1 and
// a remainder of 640, or 1.5.
[[gnu::noinline]] void down_non_mult(const uint8_t* src, int xstep, int stride, int row_step, int xrem,
                                     int yrem, const Target& target) {
  resample(Source{src, stride_bytes(target.unit(), stride)}, Axis::fractional(xstep, xrem, target.size().w),
           Axis::fractional(rows_in(row_step, stride), yrem, target.size().h), target);
}

// Changes the width and keeps the number of rows. The result is packed, which is why the functions
// writing to tmp take no stride for it, and scale_rows reads it back on the same terms.
[[gnu::noinline]] void first_pass(Unit unit, const uint8_t* src, int stride, const Axis& columns,
                                  uint8_t* tmp, Size size) {
  scale_columns(Source{src, stride_bytes(unit, stride)}, columns, Target::packed(unit, tmp, size));
}

}  // namespace

#define KIMGP_RSZ_LAYOUT(name, unit, rot)                                                                  \
  int name(const uint8_t* src, int sw, int sh, int dw, int dh, uint8_t* dst, uint8_t* tmp, int src_stride, \
           int dst_stride, uint32_t mode) {                                                                \
    return layout(unit, rot, src, {sw, sh}, {dw, dh}, dst, tmp, src_stride, dst_stride, mode);             \
  }

// row_step is the distance between source rows used, in the same measure as src_stride; down_mult
// and down_non_mult divide one by the other.
#define KIMGP_RSZ_ONE_PASS(prefix, unit, rot)                                                              \
  void prefix##_down_mult(const uint8_t* src, uint8_t* dst, int dw, int dh, int xstep, int src_stride,     \
                          int row_step, int dst_stride) {                                                  \
    down_mult(src, xstep, src_stride, row_step, target_of(unit, rot, dst, dw, dh, dst_stride));            \
  }                                                                                                        \
  void prefix##_down_non_mult(const uint8_t* src, uint8_t* dst, int dw, int dh, int xstep, int src_stride, \
                              int row_step, int xrem, int yrem, int dst_stride) {                          \
    down_non_mult(src, xstep, src_stride, row_step, xrem, yrem,                                            \
                  target_of(unit, rot, dst, dw, dh, dst_stride));                                          \
  }

// Here the size of tmp is dw by sh, since the rows are still those of the source. sw tells the
// axis how many samples it has to draw on.
#define KIMGP_RSZ_UP(name, unit, ramp)                                                                       \
  void name(const uint8_t* src, uint8_t* tmp, int dw, int sw, int sh, int factor, int rem, int src_stride) { \
    first_pass(unit, src, src_stride, Axis::grow(factor, rem, sw, ramp), tmp, {dw, sh});                     \
  }

// No rotation is passed on: the turn happens when the rows are scaled, so the first pass of a
// turned family does the same work as that of the plain one.
#define KIMGP_RSZ_HORIZONTAL(prefix, unit)                                                          \
  void prefix##_down_w(const uint8_t* src, uint8_t* tmp, int src_stride, int dw, int sh, int xstep, \
                       int xrem) {                                                                  \
    first_pass(unit, src, src_stride, Axis::shrink(xstep, xrem, dw), tmp, {dw, sh});                \
  }                                                                                                 \
  KIMGP_RSZ_UP(prefix##_up, unit, Ramp::kFlat)                                                      \
  KIMGP_RSZ_UP(prefix##_up_mode1, unit, Ramp::kLinear)

// tmp must be as the first pass left it, dw pixels wide, sh rows high and packed. The turn takes
// effect here, through the target.
#define KIMGP_RSZ_UP_H(name, unit, rot, ramp)                                                                \
  void name(const uint8_t* tmp, uint8_t* dst, int dw, int sh, int dh, int factor, int rem, int dst_stride) { \
    scale_rows(tmp, Axis::grow(factor, rem, sh, ramp), target_of(unit, rot, dst, dw, dh, dst_stride));       \
  }

// The order of arguments differs from the growing functions: dst_stride stands before dh. Both are
// ints, so a swap would compile.
#define KIMGP_RSZ_VERTICAL(prefix, unit, rot)                                                       \
  void prefix##_down_h(const uint8_t* tmp, uint8_t* dst, int dw, int dst_stride, int dh, int ystep, \
                       int yrem) {                                                                  \
    const Target target = target_of(unit, rot, dst, dw, dh, dst_stride);                            \
    scale_rows(tmp, Axis::shrink(ystep, yrem, target.size().h), target);                            \
  }                                                                                                 \
  KIMGP_RSZ_UP_H(prefix##_up_h, unit, rot, Ramp::kFlat)                                             \
  KIMGP_RSZ_UP_H(prefix##_up_h_mode1, unit, rot, Ramp::kLinear)

// Leaves out the vertical functions, so the units named with this macro alone have no exported
// second pass.
#define KIMGP_RSZ_WIDE_PIXELS(unit, turn, rot)               \
  KIMGP_RSZ_LAYOUT(kimgp_rsz_##unit##turn, k##unit, rot)     \
  KIMGP_RSZ_ONE_PASS(kimgp_##unit##_rsz##turn, k##unit, rot) \
  KIMGP_RSZ_HORIZONTAL(kimgp_##unit##_rsz##turn, k##unit)

#define KIMGP_RSZ_FAMILY(unit, turn, rot) \
  KIMGP_RSZ_WIDE_PIXELS(unit, turn, rot)  \
  KIMGP_RSZ_VERTICAL(kimgp_##unit##_rsz##turn, k##unit, rot)

// Works in groups of 9 outputs from 16 samples. For dw = 720 there are 80 groups, so the remainder
// is 80 * 7 = 560 over 720 and the step 1 + 7/9 = 16/9. Columns past the last whole group are left
// unwritten: 725 is treated as 720. Passing src_stride as row_step makes the vertical step one row
// plus yrem over dh. The unnamed arguments, a step and a remainder for columns and a row step, are
// ignored.
#define KIMGP_RSZ_16_TO_9(prefix)                                                                        \
  void prefix##_720p_720x404(const uint8_t* src, uint8_t* dst, int dw, int dh, int, int src_stride, int, \
                             int, int yrem, int dst_stride) {                                            \
    const int groups = dw / 9;                                                                           \
    prefix(src, dst, groups * 9, dh, 1, src_stride, src_stride, groups * (16 - 9), yrem, dst_stride);    \
  }

// An empty turn pastes nothing, which gives kimgp_rsz_8b and kimgp_8b_rsz_down_mult; with _rot_90l
// they become kimgp_rsz_8b_rot_90l and kimgp_8b_rsz_rot_90l_down_mult. The suffix and the rotation
// code are separate arguments and have to agree.
KIMGP_RSZ_FAMILY(8b, , KIMGP_ROT_NONE)
KIMGP_RSZ_FAMILY(8b, _rot_90l, KIMGP_ROT_90L)
KIMGP_RSZ_FAMILY(8b, _rot_90r, KIMGP_ROT_90R)
KIMGP_RSZ_FAMILY(8b, _rot_180, KIMGP_ROT_180)
KIMGP_RSZ_FAMILY(8b8b, , KIMGP_ROT_NONE)
KIMGP_RSZ_FAMILY(8b8b, _rot_90l, KIMGP_ROT_90L)
KIMGP_RSZ_FAMILY(8b8b, _rot_90r, KIMGP_ROT_90R)
KIMGP_RSZ_FAMILY(8b8b, _rot_180, KIMGP_ROT_180)
KIMGP_RSZ_FAMILY(5b6b5b, , KIMGP_ROT_NONE)
KIMGP_RSZ_WIDE_PIXELS(8b8b8b, , KIMGP_ROT_NONE)
KIMGP_RSZ_WIDE_PIXELS(8b8b8b8b, , KIMGP_ROT_NONE)
KIMGP_RSZ_16_TO_9(kimgp_8b_rsz_down_non_mult)
KIMGP_RSZ_16_TO_9(kimgp_8b8b_rsz_down_non_mult)
