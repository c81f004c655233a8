// The set-up of the DCT-domain downscaler: block sizes, their layout and their matrices.
//
// The pictures depend on every rounding here, so each step keeps its precision and its order.
#include <algorithm>
#include <cmath>

#include "common/arithmetic.hpp"
#include "common/memory.hpp"
#include "imgp/resize/dct.hpp"

namespace kpix::imgp::resize::dct {
namespace {

// Turns source and destination sizes into a grid of blocks, each reduced to 4x4 outputs, and
// builds the matrices for them. algorithm_settings plans each plane, one axis at a time, with
// blocks of a short side or one sample longer so that they add up to the source. From that plan
// split_settings lists each block's kind and position, and make_shiftmatrix fills the tables from
// get_mem3Dint16. The plan must come first, since it also determines the size of the lists and
// tables.
constexpr int kKinds = 4;
// Bits of a block's kind: 0 is short both ways, 3 is long both ways.
constexpr int kLongColumns = 1, kLongRows = 2;
// Short sides stay below this, so a long side is at most 100 and fits the mask in make_matrix.
constexpr int kMaxBlockSide = 100;
constexpr float kMatrixOne = 2048;

// Converting a NaN or an out-of-range value to int is undefined, hence the test and the clamp.
int toward_zero(double value) {
  return std::isnan(value) ? 0 : static_cast<int>(std::clamp<double>(value, INT_MIN, INT_MAX));
}

// Takes a value times 100 and ignores less than a hundredth: 562.3 has a fraction, 800.4 has none.
bool has_fraction(float hundredths) { return toward_zero(hundredths) % 100 != 0; }

float ratio_of(int a, int b) { return static_cast<float>(a) / static_cast<float>(b); }

// The default of all zeros doubles as the answer for an axis that cannot be planned.
struct AxisPlan {
  int samples = 0;
  int outputs = 0;
  float ratio = 0;
  int short_side = 0;
  int sub_blocks = 0;
  bool is_mixed = false;
  int short_count = 0;
  int long_count = 0;
};

AxisPlan plan_axis(int samples, int outputs) {
  if (samples < 1 || outputs < 1 || outputs > INT_MAX - kSide) return {};
  AxisPlan plan{.samples = samples, .outputs = round_up(outputs, kSide)};
  const float added = static_cast<float>(plan.outputs - outputs), first_ratio = ratio_of(samples, outputs);
  plan.samples = saturate<int>(int64_t{samples} + toward_zero(added * first_ratio) +
                               has_fraction(added * 100 * first_ratio));
  plan.ratio = ratio_of(plan.samples, plan.outputs);
  plan.short_side = toward_zero(kSide * plan.ratio);
  // A short side of 0 means enlarging more than fourfold, which is refused like a side of 100 or
  // more.
  if (plan.short_side < 1 || plan.short_side >= kMaxBlockSide) return {};
  // Rounds up unless the excess is below about 0.001. A mixed axis exceeds a whole ratio by more
  // than that or has a larger fraction, so its long blocks fit too: at 2.25, a side of 10 fits
  // into 3 sub-blocks.
  plan.sub_blocks = toward_zero(plan.ratio + 0.999);
  plan.is_mixed = has_fraction(plan.ratio * kSide * 100);
  const int blocks = plan.outputs / kSide;
  if (plan.is_mixed) plan.long_count = std::clamp(plan.samples - blocks * plan.short_side, 0, blocks);
  plan.short_count = plan.is_mixed ? blocks - plan.long_count : plan.samples / plan.short_side;
  return plan;
}

void fill_idct_scale(int32_t (&scale)[kArea], int area) {
  constexpr float kGain = 1.004f;
  constexpr float kByOddFrequencies[] = {0.25f, 0.3162f, 0.4f};
  const float norm = kGain / static_cast<float>(std::sqrt(area));
  for (int k = 0; k < kArea; ++k) {
    // The index counts how many of the row and column frequencies are odd: k = 5 is row 1, column
    // 1, and takes 0.4. For an area of 64, k = 0 gives 4112.
    scale[k] = toward_zero(norm * kByOddFrequencies[k % 2 + k / kSide % 2] * kMatrixOne * 64);
  }
}

// The rarer of the two sizes is spread evenly: it ends each period, until none of it is left.
bool is_long(int index, int short_count, int long_count) {
  // With 2 short and 5 long blocks the period is 3, so blocks 2 and 5 are short and the rest long.
  // If one size is absent the period is 0, and the comparison with the index fails before the
  // modulo could divide by zero.
  const int minority = std::min(short_count, long_count), majority = std::max(short_count, long_count);
  const int period = minority ? majority / minority + 1 : 0;
  const bool is_minority = index < minority * period && index % period == period - 1;
  return is_minority == (long_count < short_count);
}

// The matrix that takes samples 4 * sub_block and on, of the `side` in a block, to the lowest frequencies.
void make_matrix(int side, int sub_block, bool is_right, int16_t* matrix) {
  uint8_t mask[kSide * kMaxBlockSide] = {};
  // Ones on a diagonal pick the samples. The last sub-block may be cut short: for a side of 6,
  // sub-block 1 picks samples 4 and 5 only.
  for (int t = 0, at = kSide * sub_block; t < kSide && at < side; ++t, ++at) {
    mask[is_right ? t * side + at : at * kSide + t] = 1;
  }
  FDCT_BlockXYFn(mask, matrix, is_right ? kSide : side, is_right ? side : kSide, is_right);
}

// The DCT-II cosine for one axis, where `reciprocal` is one over its length.
double basis(int frequency, int sample, float reciprocal) {
  constexpr double kHalfPi = 1.570796;
  return std::cos(reciprocal * (frequency * (static_cast<float>(2 * sample + 1) * kHalfPi)));
}

Size working_size(const kimgp_image& src, int mode, int plane) {
  if (mode != 2 && mode != 4) return size_of(src, plane);
  // The luma width is made even first, so that chroma is exactly half: 1366 gives 682 in mode 2
  // and 342 in mode 4.
  const int width = mode == 2 ? src.w[0] / 2 & ~1 : round_up(src.w[0] / 4, 2);
  return {width >> plane, src.h[0] / mode >> plane};
}

}  // namespace

void plan_plane(Context& ctx, int plane, Size from, Size to) {
  AxisPlan x = plan_axis(from.w, to.w), y = plan_axis(from.h, to.h);
  const bool has_blocks = x.short_side > 0 && y.short_side > 0;
  // One failed axis clears both, so the plane ends up with no blocks and no kinds.
  if (!has_blocks) x = y = {};
  ctx.src_w[plane] = x.samples;
  ctx.src_h[plane] = y.samples;
  ctx.dst_w[plane] = x.outputs;
  ctx.dst_h[plane] = y.outputs;
  ctx.ratio_x[plane] = x.ratio;
  ctx.ratio_y[plane] = y.ratio;
  ctx.sub_x[plane] = x.sub_blocks;
  ctx.sub_y[plane] = y.sub_blocks;
  ctx.n_short_cols[plane] = x.short_count;
  ctx.n_long_cols[plane] = x.long_count;
  ctx.n_short_rows[plane] = y.short_count;
  ctx.n_long_rows[plane] = y.long_count;
  // This is the highest kind in use plus one, not a count of those in use: long rows alone give 3,
  // although no block has kind 1.
  ctx.kinds[plane] = has_blocks + x.is_mixed * kLongColumns + y.is_mixed * kLongRows;
  for (int kind = 0; has_blocks && kind < kKinds; ++kind) {
    const int w = ctx.blk_w[plane][kind] = x.short_side + (kind & kLongColumns ? 1 : 0);
    const int h = ctx.blk_h[plane][kind] = y.short_side + (kind & kLongRows ? 1 : 0);
    // The samples missing from whole sub-blocks: a side of 5 in 2 sub-blocks lacks 3.
    ctx.blk_pad_w[plane][kind] = kSide * x.sub_blocks - w;
    ctx.blk_pad_h[plane][kind] = kSide * y.sub_blocks - h;
    fill_idct_scale(ctx.idct_scale[plane][kind], w * h);
  }
}

int first_kind(const Context& ctx, int plane) {
  // Equal short sides imply equal long ones, and tables are filled for each kind below the count,
  // used by luma or not. So a chroma count that is no larger finds all its matrices there.
  const bool shares = ctx.blk_w[plane][0] == ctx.blk_w[kLuma][0] &&
                      ctx.blk_h[plane][0] == ctx.blk_h[kLuma][0] && ctx.sub_x[plane] == ctx.sub_x[kLuma] &&
                      ctx.sub_y[plane] == ctx.sub_y[kLuma] && ctx.kinds[plane] <= ctx.kinds[kLuma];
  return shares ? 0 : ctx.kinds[kLuma];
}

int table_kinds(const Context& ctx) {
  return std::max(ctx.kinds[kLuma], first_kind(ctx, kChroma) + ctx.kinds[kChroma]);
}

void free_table(Table table, int kinds) {
  // A kind's matrices are one allocation that starts at its first pointer, so that goes before the
  // pointers themselves. `kinds` must not exceed the number completely allocated.
  if (!table) return;
  for (int kind = 0; kind < kinds; ++kind) {
    kcmn_mfree_align32(table[kind][0]);
    kcmn_mfree_align32(table[kind]);
  }
  kcmn_mfree_align32(table);
}

}  // namespace kpix::imgp::resize::dct

using namespace kpix::imgp::resize;
using namespace kpix::imgp::resize::dct;

void algorithm_settings(const kimgp_image* pics, kimgp_rsz_new_ctx* ctx) {
  const kimgp_image &src = pics[0], &dst = pics[1];
  const int factor = ctx->mode == 2 || ctx->mode == 4 ? ctx->mode : 1;
  for (const int plane : {kLuma, kChroma}) {
    if (has_chroma_pairs(dst.fmt) || dst.fmt == KIMGP_FMT_YUV420) {
      // Chroma pairs are reduced as two separate planes, so the stride in bytes is halved into
      // samples of one plane.
      ctx->out_stride[plane] = dst.stride[plane] >> (has_chroma_pairs(dst.fmt) ? plane : 0);
      ctx->out_rows[plane] = dst.buf_h[plane];
    }
    ctx->in_stride[plane] = src.stride[plane] / factor >> plane;
    ctx->in_rows[plane] = src.h[plane] / factor;
    plan_plane(*ctx, plane, working_size(src, ctx->mode, plane), size_of(dst, plane));
  }
}

void split_settings(kimgp_rsz_new_ctx* ctx) {
  // The index runs on from luma into chroma, so the first chroma block follows the last luma
  // block.
  size_t block = 0;
  for (const int plane : {kLuma, kChroma}) {
    const Size blocks = blocks_of(*ctx, plane);
    for (int row = 0, y = 0; row < blocks.h; ++row) {
      const int row_kind = is_long(row, ctx->n_short_rows[plane], ctx->n_long_rows[plane]) * kLongRows;
      for (int column = 0, x = 0; column < blocks.w; ++column, ++block) {
        const int kind = row_kind + is_long(column, ctx->n_short_cols[plane], ctx->n_long_cols[plane]);
        ctx->blk_kind[block] = static_cast<uint8_t>(kind);
        ctx->blk_x[block] = x;
        ctx->blk_y[block] = y;
        // Sides of 6 and 5 in turn put the blocks at 0, 6, 11 and 17.
        x += ctx->blk_w[plane][kind];
      }
      // The height depends on the row bit alone, so the row's kind is enough here.
      y += ctx->blk_h[plane][row_kind];
    }
  }
}

int get_mem3Dint16(int16_t**** table, int32_t kinds, int32_t count) {
  *table = nullptr;
  kpix::AlignedBlock<int16_t**> all;
  if (kinds < 1 || count < 1 || !all.allocate(kinds)) return KIMGP_ERR_ARG;
  for (int kind = 0; kind < kinds; ++kind) {
    kpix::AlignedBlock<int16_t*> pointers;
    kpix::AlignedBlock<int16_t> matrices;
    if (!pointers.allocate(count) || !matrices.allocate(uint64_t{kArea} * count)) {
      // Only the kinds before this one are complete; free_table also frees the outer array, so
      // ownership is given up to it.
      free_table(all.release(), kind);
      return KIMGP_ERR_ARG;
    }
    pointers[0] = matrices.release();
    for (int k = 1; k < count; ++k) pointers[k] = pointers[k - 1] + kArea;
    all[kind] = pointers.release();
  }
  *table = all.release();
  return KIMGP_OK;
}

void make_shiftmatrix(int16_t*** left, int16_t*** right, kimgp_rsz_new_ctx* ctx) {
  for (const int plane : {kLuma, kChroma}) {
    const int first = first_kind(*ctx, plane);
    // A start of 0 means that chroma uses luma's matrices, which are already filled.
    if (plane == kChroma && first == 0) break;
    for (int kind = 0; kind < ctx->kinds[plane]; ++kind) {
      for (int k = 0; k < ctx->sub_y[plane]; ++k) {
        // Left matrices depend on the block's height and right ones on its width, so kinds 0 and 1
        // have equal left matrices.
        make_matrix(ctx->blk_h[plane][kind], k, false, left[first + kind][k]);
      }
      for (int k = 0; k < ctx->sub_x[plane]; ++k) {
        make_matrix(ctx->blk_w[plane][kind], k, true, right[first + kind][k]);
      }
    }
  }
}

// A direct DCT of an n by m mask that keeps the 4x4 lowest frequencies. Zeros are skipped, so the
// masks of make_matrix cost at most 4 samples of 16 terms each.
void FDCT_BlockXYFn(const uint8_t* mask, int16_t* out, int32_t n, int32_t m, int32_t flag) {
  constexpr float kNorms[kSide] = {0.70710677f, 1, 1, 1};
  const float per_row = ratio_of(1, n), per_column = ratio_of(1, m);
  float frequencies[kArea] = {};
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < m; ++i) {
      const int value = mask[j * m + i];
      for (int k = 0; value != 0 && k < kArea; ++k) {
        frequencies[k] +=
            static_cast<float>(value * basis(k / kSide, j, per_row) * basis(k % kSide, i, per_column));
      }
    }
  }
  for (int k = 0; k < kArea; ++k) {
    frequencies[k] = kNorms[k / kSide] * (kNorms[k % kSide] * (frequencies[k] * kMatrixOne)) *
                     std::sqrt(per_row * per_column);
  }
  // The transform covered both sides of the mask. This product cancels the one along the side of 4
  // and leaves the one along the block, up to a constant factor.
  MatNxN_float_compute(frequencies, out, flag);
}

void MatNxN_float_compute(const float* in, int16_t* out, int32_t flag) {
  // The 4-point DCT-II.
  constexpr float kDct[kSide][kSide] = {{0.5f, 0.5f, 0.5f, 0.5f},
                                        {0.6533f, 0.2706f, -0.2706f, -0.6533f},
                                        {0.5f, -0.5f, -0.5f, 0.5f},
                                        {0.2706f, -0.6533f, 0.6533f, -0.2706f}};
  for (int row = 0; row < kSide; ++row) {
    for (int column = 0; column < kSide; ++column) {
      float sum = 0;
      for (int k = 0; k < kSide; ++k) {
        // A nonzero flag multiplies by the transposed DCT from the left, for right matrices;
        // otherwise the DCT multiplies from the right.
        sum += flag ? kDct[k][row] * in[k * kSide + column] : in[row * kSide + k] * kDct[k][column];
      }
      // The fraction is dropped: for a side of 8, the lowest frequency comes to 362.04 and is
      // stored as 362.
      out[row * kSide + column] = static_cast<int16_t>(toward_zero(sum));
    }
  }
}
