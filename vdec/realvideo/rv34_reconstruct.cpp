// Intra prediction of RealVideo 3 and 4, and the adding of residuals.
#include "vdec/realvideo/decoder.hpp"
#include "vdec/realvideo/krvxxt.h"
#include "vdec/realvideo/rv34_mode_codes.hpp"
#include "vdec/support/vectors.hpp"

namespace kpix::realvideo {
namespace {

constexpr uint8_t kGrey = 128;
constexpr uint8_t kZero = kZeroLane;
constexpr int kPredStride = kMacroblockSize;

enum Mode {
  kDc,
  kVertical,
  kHorizontal,
  kDownRight,
  kDownLeft,
  kVerticalRight,
  kVerticalLeft,
  kHorizontalUp,
  kHorizontalDown,
  kDownLeftWithL7,
  kPlane = kDownRight  // of a whole macroblock
};

// The edge of a 4x4 block is one vector: the corner, 8 samples above it, and 7 to its left. The eighth to the
// left mostly repeats the seventh; where it does not, it takes the place of the corner, which its mode
// ignores.
constexpr int kCorner = 0;
constexpr int top(int x) { return 1 + x; }
constexpr int left(int y) { return y < 0 ? kCorner : 9 + y; }

// Every mode makes each sample the rounded mean of eight edge samples, which may repeat. So one table-driven
// kernel serves them all, and there is no branch on a mode that cannot be foreseen.
using Taps = std::array<int, 4>;
struct Mean {
  constexpr Mean(Taps both) : first(both), second(both) {}
  constexpr Mean(Taps a, Taps b) : first(a), second(b) {}

  Taps first, second;
};

template <class Place>
constexpr Taps two(Place at, int k) {
  return {at(k), at(k), at(k + 1), at(k + 1)};
}

template <class Place>
constexpr Taps three(Place at, int k) {
  return {at(k - 1), at(k), at(k), at(k + 1)};
}

// The line around the corner: up the left side, and along the top.
constexpr int clockwise(int k) { return k >= 0 ? top(k - 1) : left(-k - 1); }
constexpr int anticlockwise(int k) { return clockwise(-k); }

// H.264, 8.3.1.2.6; mirrored, 8.3.1.2.7.
constexpr Mean vertical_right(int (*at)(int), int x, int y) {
  if (2 * x - y < -1) return three(at, 1 - y);
  return y % 2 ? three(at, x - y / 2) : two(at, x - y / 2);
}

constexpr Mean vertical_left(int x, int y) {
  const Taps above = y % 2 ? three(top, x + y / 2 + 1) : two(top, x + y / 2);
  return x == 0 && y < 2 ? Mean(above, three(left, 2 + y)) : Mean(above);
}

constexpr Mean horizontal_up(int z) {
  if (z == 5) return {{top(6), top(7), top(7), top(7)}, {left(2), left(3), left(3), left(3)}};
  const Taps beside = z % 2 ? three(left, (z + 1) / 2) : two(left, z / 2);
  if (z > 6) return beside;
  return {z == 6 ? two(top, 6) : three(top, z + 2), beside};
}

constexpr Mean down_left(int k, int l7) {
  const auto beside = [=](int y) { return y == 7 ? l7 : left(y); };
  return k == 6 ? Mean(two(top, k), two(beside, k)) : Mean(three(top, k + 1), three(beside, k + 1));
}

constexpr Mean mean_of(int mode, int x, int y) {
  switch (mode) {
    case kDc: return {{top(0), top(1), top(2), top(3)}, {left(0), left(1), left(2), left(3)}};
    case kVertical: return Taps{top(x), top(x), top(x), top(x)};
    case kHorizontal: return Taps{left(y), left(y), left(y), left(y)};
    case kDownRight: return three(clockwise, x - y);
    case kDownLeft: return down_left(x + y, left(6));
    case kVerticalRight: return vertical_right(clockwise, x, y);
    case kVerticalLeft: return vertical_left(x, y);
    case kHorizontalUp: return horizontal_up(x + 2 * y);
    case kHorizontalDown: return vertical_right(anticlockwise, y, x);
    default: return down_left(x + y, kCorner);
  }
}

// By mode, half of the block and tap: a shuffle that gives each sample's tap in a 16-bit lane.
constexpr auto kTaps = [] {
  std::array<std::array<std::array<Lanes, 8>, 2>, kDownLeftWithL7 + 1> taps{};
  for (int mode = 0; mode <= kDownLeftWithL7; ++mode) {
    for (int i = 0; i < kBlockValues; ++i) {
      const Mean mean = mean_of(mode, i % 4, i / 4);
      for (int k = 0; k < 8; ++k) {
        Lanes& tap = taps[mode][i / 8][k];
        tap[i % 8 * 2] = k < 4 ? mean.first[k] : mean.second[k - 4];
        tap[i % 8 * 2 + 1] = kZero;
      }
    }
  }
  return taps;
}();

HWY_INLINE U8 add_residual(I16 upper, I16 lower, const int16_t* residual) {
  return narrow(upper + hn::LoadU(kI16, residual), lower + hn::LoadU(kI16, residual + 8));
}

HWY_INLINE U8 reconstruct_block(U8 edge, int mode, const int16_t* residual) {
  const auto mean = [&](const Lanes* taps) {
    const auto pair = [&](int k) {
      return hn::BitCast(kI16, shuffle(edge, taps[k])) + hn::BitCast(kI16, shuffle(edge, taps[k + 1]));
    };
    return hn::ShiftRight<3>(pair(0) + pair(2) + pair(4) + pair(6) + splat16(4));
  };
  return add_residual(mean(kTaps[mode][0].data()), mean(kTaps[mode][1].data()), residual);
}

// The corner and the samples above, from a row in which the block begins at `x`.
constexpr Lanes upper_edge(int x) {
  Lanes lanes{};
  lanes.fill(kZero);
  for (int i = x == 0 ? 0 : -1; i < 8; ++i) lanes[top(i)] = x + i;
  return lanes;
}

// The same for the last block of a row of `size`, which has nothing above to its right.
constexpr Lanes last_upper_edge(int size) {
  Lanes lanes = upper_edge(size - 4);
  for (int i = 4; i < 8; ++i) lanes[top(i)] = size - 1;
  return lanes;
}

constexpr Lanes kUpperEdges[] = {upper_edge(0), upper_edge(4), upper_edge(8)};
constexpr Lanes kUpperEdgeFromCorner = upper_edge(1);

constexpr Lanes left_edge(uint8_t corner, const std::array<uint8_t, 7>& samples) {
  Lanes lanes{};
  lanes.fill(kZero);
  lanes[kCorner] = corner;
  for (int y = 0; y < 7; ++y) lanes[left(y)] = samples[y];
  return lanes;
}

constexpr Lanes kLeftEdgeFromBlock = left_edge(kZero, {3, 7, 11, 15, 15, 15, 15});
// From a column that begins with the corner; the second is for kDownLeftWithL7.
constexpr Lanes kLeftEdgeFromColumn[] = {left_edge(0, {1, 2, 3, 4, 5, 6, 7}),
                                         left_edge(8, {1, 2, 3, 4, 5, 6, 7})};

// A missing side is a copy of the other one, and the corner is then grey.
HWY_INLINE U8 substitute(U8 edge, bool has_left, bool has_above) {
  static constexpr Lanes kFromLeft = {{kZero, 9, 10, 11, 12, 12, 12, 12, 12, 9, 10, 11, 12, 12, 12, 12}};
  static constexpr Lanes kFromAbove = {{kZero, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 4, 4, 4}};
  const U8 grey = hn::Set(kU8, kGrey);
  if (!has_left && !has_above) return grey;
  return hn::IfThenElse(hn::FirstN(kU8, 1), grey, shuffle(edge, has_left ? kFromLeft : kFromAbove));
}

// One plane of a macroblock.
struct Square {
  uint8_t* at;
  ptrdiff_t stride;
  Neighbours around;
};

template <int Blocks>
HWY_INLINE U8 store_block_row(const U8 (&blocks)[Blocks], uint8_t* to, ptrdiff_t stride) {
  const auto [upper, lower] = zip<uint32_t>(blocks[0], blocks[1]);
  if constexpr (Blocks == 2) {
    store_halves(upper, to, to + stride);
    store_halves(lower, to + 2 * stride, to + 3 * stride);
    return hn::ShiftRightBytes<8>(kU8, lower);
  } else {
    const auto [upper_right, lower_right] = zip<uint32_t>(blocks[2], blocks[3]);
    const auto [row0, row1] = zip<uint64_t>(upper, upper_right);
    const auto [row2, row3] = zip<uint64_t>(lower, lower_right);
    store16(row0, to);
    store16(row1, to + stride);
    store16(row2, to + 2 * stride);
    store16(row3, to + 3 * stride);
    return row3;
  }
}

// A plane of Blocks by Blocks 4x4 blocks. Chroma takes the mode of every second luma block. Loads of 16 bytes
// from the row above may run into the rows below it, which the frame always has.
template <int Blocks>
void reconstruct_4x4(const Square& square, const uint8_t* modes, const int16_t* residual) {
  constexpr int kSize = 4 * Blocks, kModeStep = 4 / Blocks;
  static constexpr Lanes kLastUpperEdge = last_upper_edge(kSize);
  const auto [origin, stride, around] = square;

  // From the corner downwards; what is not yet decoded repeats the last sample.
  uint8_t column[1 + kSize + 12] = {};
  if (around.left) {
    if (around.above) column[0] = origin[-stride - 1];
#pragma GCC unroll 16
    for (int y = 0; y < kSize; ++y) column[1 + y] = origin[y * stride - 1];
    std::memset(column + 1 + kSize, column[kSize], 4);
  }
  U8 above = around.above ? load16(origin - stride) : hn::Zero(kU8);
  U8 last_upper = around.above && around.above_right
                      ? shuffle(load16(origin - stride + kSize - 5), kUpperEdgeFromCorner)
                      : shuffle(above, kLastUpperEdge);

  for (int y = 0; y < Blocks; ++y, modes += 4 * kModeStep) {
    const bool has_above = y > 0 || around.above;
    U8 blocks[Blocks];
#pragma GCC unroll 4
    for (int x = 0; x < Blocks; ++x, residual += kBlockValues) {
      int mode = modes[x * kModeStep];
      U8 edge = x == Blocks - 1 ? last_upper : shuffle(above, kUpperEdges[x]);
      if (x == 0) {
        const bool with_l7 = mode == kDownLeft;
        mode += with_l7 * (kDownLeftWithL7 - kDownLeft);
        edge |= shuffle(load16(column + 4 * y), kLeftEdgeFromColumn[with_l7]);
      } else {
        edge |= shuffle(blocks[x - 1], kLeftEdgeFromBlock);
      }
      const bool has_left = x > 0 || around.left;
      if (!has_left || !has_above) [[unlikely]] {
        edge = substitute(edge, has_left, has_above);
      }
      blocks[x] = reconstruct_block(edge, mode, residual);
    }
    above = store_block_row(blocks, origin + 4 * y * stride, stride);
    last_upper = shuffle(above, kLastUpperEdge);
  }
}

// Adds the residuals of a plane to its prediction, two blocks at a time where `mask` has one of them.
template <int Blocks>
void add_residuals(uint8_t* origin, ptrdiff_t stride, const int16_t* residual, uint32_t mask) {
  for (int i = 0; i < Blocks * Blocks && mask >> i; i += 2, residual += 2 * kBlockValues) {
    if (!(mask >> i & 3)) continue;
    uint8_t* row = origin + i / Blocks * 4 * stride + i % Blocks * 4;
#pragma GCC unroll 2
    for (int half = 0; half < kBlockValues; half += 8, row += 2 * stride) {
      const auto [first, second] =
          zip<uint64_t>(hn::LoadU(kI16, residual + half), hn::LoadU(kI16, residual + kBlockValues + half));
      store_saturated(load_widened(row) + first, row);
      store_saturated(load_widened(row + stride) + second, row + stride);
    }
  }
}

void predict_plane(uint8_t* origin, ptrdiff_t stride) {
  const auto above = [&](int x) { return origin[x - stride]; };
  const auto beside = [&](int y) { return origin[y * stride - 1]; };
  int across = 0, down = 0;
  for (int k = 1; k <= 8; ++k) {
    across += k * (above(7 + k) - above(7 - k));
    down += k * (beside(7 + k) - beside(7 - k));
  }
  const int b = (across + (across >> 2)) >> 4, c = (down + (down >> 2)) >> 4;
  I16 values = splat16(16 * (above(15) + beside(15) + 1) - 7 * c) + hn::Iota(kI16, -7) * splat16(b);
  for (int y = 0; y < kMacroblockSize; ++y, values += splat16(c)) {
    store_saturated(hn::ShiftRight<5>(values), origin + y * stride);
    store_saturated(hn::ShiftRight<5>(values + splat16(8 * b)), origin + y * stride + 8);
  }
}

// Any mode but the plane, which stands for DC here. A missing side is a copy of the other one.
template <int Size>
void predict_whole(const Square& square, int mode) {
  const hn::FixedTag<uint8_t, Size> row;
  const auto [origin, stride, around] = square;
  uint8_t column[Size];
  const uint8_t* above = around.above ? origin - stride : column;
  if (!around.left) {
    hn::StoreU(around.above ? hn::LoadU(row, above) : hn::Set(row, kGrey), row, column);
  } else if (mode != kVertical || !around.above) {
#pragma GCC unroll 16
    for (int y = 0; y < Size; ++y) column[y] = origin[y * stride - 1];
  }
  if (mode == kHorizontal) {
#pragma GCC unroll 4
    for (int y = 0; y < Size; ++y) hn::StoreU(hn::Set(row, column[y]), row, origin + y * stride);
    return;
  }
  auto samples = hn::LoadU(row, above);
  if (mode != kVertical) {
    const auto sums = hn::SumsOf8(samples) + hn::SumsOf8(hn::LoadU(row, column));
    const auto sum = hn::GetLane(hn::SumOfLanes(hn::DFromV<decltype(sums)>(), sums));
    samples = hn::Set(row, static_cast<uint8_t>((sum + Size) / (2 * Size)));
  }
#pragma GCC unroll 16
  for (int y = 0; y < Size; ++y) hn::StoreU(samples, row, origin + y * stride);
}

// Calls add(index, samples, stride) for the 24 blocks of a macroblock that lies in the frame.
template <class Add>
int for_each_block(const Step& step, Add add) {
  if (!step) return KPIXCD_ERR_ARG;
  if (!step.is_in_frame()) return kFailed;
  for (int plane = 0, index = 0; plane < 3; ++plane) {
    const int size = plane == 0 ? kMacroblockSize : kBlockSize, stride = step.decoder->frame.stride(plane);
    uint8_t* const origin = step.decoder->origin(plane, step.mb->mb_x, step.mb->mb_y);
    for (int y = 0; y < size; y += 4) {
      for (int x = 0; x < size; x += 4) add(index++, origin + y * stride + x, stride);
    }
  }
  return 0;
}

}  // namespace

bool reconstruct_intra(const Decoder& decoder, const Macroblock& mb) {
  const Neighbours around = decoder.neighbours(mb);
  const auto square = [&](int plane) {
    return Square{decoder.origin(plane, mb.mb_x, mb.mb_y), decoder.frame.stride(plane), around};
  };
  const auto first_block = [](int plane) { return kFirstChromaBlock + 4 * (plane - 1); };
  const Square luma = square(0);
  if (mb.mb_type == kIntra4x4) {
    reconstruct_4x4<4>(luma, mb.ipred_modes, mb.coef);
    for (int plane : {1, 2}) {
      reconstruct_4x4<2>(square(plane), mb.ipred_modes, mb.coef + first_block(plane) * kBlockValues);
    }
    return true;
  }

  const int mode = mb.ipred_modes[0];
  const bool needs_above = mode == kVertical || mode == kPlane,
             needs_left = mode == kHorizontal || mode == kPlane;
  if (mode > kPlane || (needs_above && !around.above) || (needs_left && !around.left)) return false;
  mode == kPlane ? predict_plane(luma.at, luma.stride) : predict_whole<kMacroblockSize>(luma, mode);
  add_residuals<4>(luma.at, luma.stride, mb.coef, mb.cbp & kLumaPattern);
  for (int plane : {1, 2}) {
    const Square chroma = square(plane);
    predict_whole<kBlockSize>(chroma, mode);
    add_residuals<2>(chroma.at, chroma.stride, mb.coef + first_block(plane) * kBlockValues,
                     mb.cbp >> first_block(plane));
  }
  return true;
}

}  // namespace kpix::realvideo

using namespace kpix;
using namespace kpix::realvideo;

int krvxxtd_pred_intra(void* instance, krvxxtd_mb_state* state) {
  const Step step(instance, state);
  if (!step) return KPIXCD_ERR_ARG;
  Macroblock mb = *step.mb;
  if (!step.is_in_frame() || mb.mb_type > kIntra16x16 || std::ranges::max(mb.ipred_modes) >= kModeCount) {
    return kFailed;
  }
  for (size_t i = 0; i < std::size(mb.coef); ++i) {
    if (!(mb.cbp >> i / kBlockValues & 1)) mb.coef[i] = 0;
  }
  return reconstruct_intra(*step.decoder, mb) ? 0 : kFailed;
}

void krvxxt_blk_recon(const int16_t* residual, const uint8_t* pred, int add, int pred_stride, int dst_stride,
                      uint8_t* dst) {
  uint8_t block[kBlockValues];
  for (int y = 0; y < 4; ++y) std::memcpy(block + 4 * y, pred + y * pred_stride, 4);
  if (add == 1) store16(add_residual(load_widened(block), load_widened(block + 8), residual), block);
  for (int y = 0; y < 4; ++y) std::memcpy(dst + y * dst_stride, block + 4 * y, 4);
}

void krvxxt_mb_recon_16x16(const int16_t* residual, const uint8_t* pred, uint32_t mask, int dst_stride,
                           uint8_t* dst) {
  for (int i = 0; i < kFirstChromaBlock; ++i) {
    const int x = i % 4 * 4, y = i / 4 * 4;
    krvxxt_blk_recon(residual + i * kBlockValues, pred + y * kPredStride + x, mask >> i & 1, kPredStride,
                     dst_stride, dst + y * dst_stride + x);
  }
}

void krvxxt_b_blk_recon(const int16_t* residual, int stride, uint8_t* dst) {
  krvxxt_blk_recon(residual, dst, 1, stride, stride, dst);
}

// In `pred`, each further four blocks lie side by side in the next four rows.
int krvxxtd_mb_recon(void* instance, krvxxtd_mb_state* state) {
  const Step step(instance, state);
  return for_each_block(step, [mb = step.mb](int i, uint8_t* to, int stride) {
    krvxxt_blk_recon(mb->coef + i * kBlockValues, mb->pred + i / 4 * 4 * kPredStride + i % 4 * 4,
                     mb->cbp >> i & 1, kPredStride, stride, to);
  });
}

int krvxxtd_mb_recon_b(void* instance, krvxxtd_mb_state* state) {
  const Step step(instance, state);
  return for_each_block(step, [mb = step.mb](int i, uint8_t* to, int stride) {
    if (mb->mb_type != kSkipped && mb->cbp >> i & 1) {
      krvxxt_b_blk_recon(mb->coef + i * kBlockValues, stride, to);
    }
  });
}
