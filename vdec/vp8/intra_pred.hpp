// Intra prediction (RFC 6386, 12), from neighbours that are held in vectors.
#pragma once

#include <algorithm>

#include "vdec/support/intra_directions.hpp"
#include "vdec/vp8/kvp8t.h"
#include "vdec/vp8/macroblock.hpp"

namespace kpix::vp8 {

// What stands in for the samples outside the picture.
inline constexpr uint8_t kAboveBorder = 127, kLeftBorder = 129;

// Copies one lane all over luma, or one lane of each half over that half.
template <int Size>
HWY_INLINE U8 spread_lane(U8 v, int lane) {
  static constexpr auto kLanes = [] {
    std::array<Lanes, Size> table{};
    for (int k = 0; k < Size; ++k) table[k] = make_lanes([=](int i) { return i / Size * Size + k; });
    return table;
  }();
  return shuffle(v, kLanes[lane]);
}

// above + left - corner, clamped.
HWY_INLINE U8 true_motion(U8 above, U8 left, U8 corner) {
  return hn::SaturatedSub(hn::SaturatedAdd(above, hn::SaturatedSub(left, corner)),
                          hn::SaturatedSub(corner, left));
}

// The rounded mean of the sides that exist; one stands in for the other.
template <int Size>
HWY_INLINE U8 mean_of(U8 above, U8 left, bool has_above, bool has_left) {
  if (!has_above && !has_left) return splat(128);
  I16 sum = hn::BitCast(kI16, hn::SumsOf8(has_above ? above : left) + hn::SumsOf8(has_left ? left : above));
  if constexpr (Size == kLuma) sum += zip_upper<uint64_t>(sum, sum);
  return spread_lane<Size>(hn::BitCast(kU8, hn::ShiftRight < Size == kLuma ? 5 : 4 > (sum + splat16(Size))),
                           0);
}

struct Neighbours {
  U8 above, left;
  U8 above_left;  // a row that ends with the corner
};

// 12.2. Hands each row and its number to `emit`.
template <int Size, class Emit>
HWY_INLINE void predict_whole(int mode, const Neighbours& near, bool has_above, bool has_left, Emit emit) {
  if (mode == KVP8T_H_PRED || mode == KVP8T_TM_PRED) {
    const U8 corner = spread_lane<Size>(near.above_left, Size - 1);
    const U8 above = mode == KVP8T_TM_PRED ? near.above : corner;
    const U8 left = near.left;
    KPIX_UNROLL for (int y = 0; y < Size; ++y)
        emit(y, true_motion(above, spread_lane<Size>(left, y), corner));
  } else {
    const U8 row =
        mode == KVP8T_V_PRED ? near.above : mean_of<Size>(near.above, near.left, has_above, has_left);
    KPIX_UNROLL for (int y = 0; y < Size; ++y) emit(y, row);
  }
}

// 12.3. A subblock's edge is one vector: the corner in lane 3, then 4 samples from the left and 8 from above.
inline constexpr int kCornerLane = 3, kLeftLane = 4, kAboveLane = 8;

// The arguments are subblocks in raster order.
HWY_INLINE U8 edge_between(U8 left, U8 above_left, U8 above, U8 above_right) {
  static constexpr Lanes kCorner = make_lanes([](int i) { return i == kCornerLane ? 15 : kZeroLane; });
  static constexpr Lanes kLeft =
      make_lanes([](int i) { return i / 4 == kLeftLane / 4 ? i % 4 * 4 + 3 : kZeroLane; });
  return zip_upper<uint64_t>(hn::Zero(kU8), zip_upper<uint32_t>(above, above_right)) |
         shuffle(above_left, kCorner) | shuffle(left, kLeft);
}

constexpr Tap subblock_tap(int mode, int x, int y) {
  switch (mode) {
    case KVP8T_B_VE_PRED: return {Tap::kSmooth, x + 1};
    case KVP8T_B_HE_PRED: return {Tap::kSmooth, -y - 1};
    case KVP8T_B_LD_PRED: return tap_of(Direction::kDownLeft, x, y);
    case KVP8T_B_RD_PRED: return tap_of(Direction::kDownRight, x, y);
    case KVP8T_B_VR_PRED: return tap_of(Direction::kVerticalRight, x, y);
    case KVP8T_B_VL_PRED:
      return x == 3 && y >= 2 ? Tap{Tap::kSmooth, y + 4} : tap_of(Direction::kVerticalLeft, x, y);
    case KVP8T_B_HD_PRED: return tap_of(Direction::kHorizontalDown, x, y);
    default: return tap_of(Direction::kHorizontalUp, x, y);
  }
}

// A branch on the mode would be mispredicted, so all three kinds of prediction are worked out, and those
// that the mode does not use are given zeros.
struct SubblockLanes {
  Lanes smoothed[3], motion[3], mean;
};

inline constexpr auto kSubblockLanes = [] {
  const auto lane_of = [](int k) {
    return k > 0 ? kAboveLane + std::min(k, 8) - 1 : kCornerLane + std::min(-k, 4);
  };
  std::array<SubblockLanes, KVP8T_B_MODES> table{};
  for (int mode = 0; mode < KVP8T_B_MODES; ++mode) {
    for (int term = 0; term < 3; ++term) {
      table[mode].smoothed[term] = make_lanes([=](int i) {
        return mode > KVP8T_B_TM_PRED ? lane_of(subblock_tap(mode, i % 4, i / 4).sample(term)) : kZeroLane;
      });
      table[mode].motion[term] = make_lanes([=](int i) {
        return mode == KVP8T_B_TM_PRED ? lane_of(term == 0   ? i % 4 + 1
                                                 : term == 1 ? -i / 4 - 1
                                                             : 0)
                                       : kZeroLane;
      });
    }
    table[mode].mean =
        make_lanes([=](int i) { return mode == KVP8T_B_DC_PRED ? kLeftLane + i % 8 : kZeroLane; });
  }
  return table;
}();

// In raster order.
HWY_INLINE U8 predict_subblock(int mode, U8 edge) {
  const auto& [smoothed, motion, mean] = kSubblockLanes[mode];
  const I16 sum = hn::BitCast(kI16, hn::SumsOf8(shuffle(edge, mean)));
  return smooth(shuffle(edge, smoothed[0]), shuffle(edge, smoothed[1]), shuffle(edge, smoothed[2])) |
         true_motion(shuffle(edge, motion[0]), shuffle(edge, motion[1]), shuffle(edge, motion[2])) |
         spread_lane<kLuma>(hn::BitCast(kU8, hn::ShiftRight<3>(sum + splat16(4))), 0);
}

}  // namespace kpix::vp8
