// Intra prediction (ITU-T H.264, 8.3). A predictor may read all samples round its block; those that are not
// available have no effect on a mode that does not need them.
#pragma once

#include "vdec/h264/macroblock.hpp"
#include "vdec/support/intra_directions.hpp"
#include "vdec/support/vectors.hpp"

namespace kpix::h264 {

// Tables 8-4 and 8-5. Whole luma macroblocks share the first three modes with blocks.
inline constexpr int kPlane = 3;
inline constexpr int kLumaModeOfChromaMode[] = {kDc, kHorizontal, kVertical, kPlane};

// The neighbours that a mode needs and lacks.
HWY_INLINE int missing_for_block(int mode, int available) {
  constexpr uint8_t kCorner = K264T_ABOVE | K264T_LEFT | K264T_ABOVE_LEFT;
  static constexpr uint8_t kNeeded[kBlockModes] = {K264T_ABOVE, K264T_LEFT, 0,           K264T_ABOVE, kCorner,
                                                   kCorner,     kCorner,    K264T_ABOVE, K264T_LEFT};
  return kNeeded[mode] & ~available;
}

HWY_INLINE int missing_for_macroblock(int mode, int available) {
  return missing_for_block(mode == kPlane ? kDownRight : mode, available);
}

// The mean of 2^Shift samples above and as many to the left, as far as they are available.
template <int Shift>
HWY_INLINE int mean_of_sides(int above_sum, int left_sum, int available) {
  if (!(available & (K264T_ABOVE | K264T_LEFT))) return 128;
  const int sum =
      (available & K264T_ABOVE ? above_sum : left_sum) + (available & K264T_LEFT ? left_sum : above_sum);
  return (sum + (1 << Shift)) >> (Shift + 1);
}

template <int Count>
HWY_INLINE int sum_of(const uint8_t* first, ptrdiff_t step) {
  int sum = 0;
  KPIX_UNROLL for (int i = 0; i < Count; ++i) sum += first[i * step];
  return sum;
}

HWY_INLINE int sum_of_lower_half(U8 v) { return hn::GetLane(hn::BitCast(kI32, hn::SumsOf8(v))); }

// 4x4 blocks. Every tap can be written as a smoothing of three samples, so all directions are the same three
// shuffles of one vector: 8 samples from above, 4 from the left, then the corner.

inline constexpr int kLeftLane = 8, kCornerLane = 12;

// By whether the samples above and to the right exist, and by mode.
inline constexpr auto kTaps4x4 = [] {
  std::array<std::array<std::array<Lanes, 3>, kBlockModes>, 2> table{};
  for (int wide = 0; wide < 2; ++wide) {
    for (int mode = 0; mode < kBlockModes; ++mode) {
      for (int term = 0; term < 3; ++term) {
        table[wide][mode][term] = make_lanes([=](int i) {
          const Tap tap = tap_of(Direction{mode}, i % 4, i / 4);
          const int k = std::clamp(tap.sample(term), -4, wide ? 8 : 4);
          return k > 0 ? k - 1 : k < 0 ? kLeftLane - k - 1 : kCornerLane;
        });
      }
    }
  }
  return table;
}();

// The samples above and the corner, in their lanes, and zeros in the others.
HWY_INLINE U8 load_above_4x4(const uint8_t* at, ptrdiff_t stride) {
  const U8 above = hn::ZeroExtendVector(kU8, hn::LoadU(kHalfU8, at - stride));
  return hn::InsertLane(above, kCornerLane, at[-stride - 1]);
}

HWY_INLINE U8 load_left_4x4(const uint8_t* at, ptrdiff_t stride) {
  U8 left = hn::Zero(kU8);
  KPIX_UNROLL for (int y = 0; y < 4; ++y) left = hn::InsertLane(left, kLeftLane + y, at[y * stride - 1]);
  return left;
}

// The same, from the samples of the block to the left in raster order.
HWY_INLINE U8 last_column_4x4(U8 block) {
  static constexpr Lanes kLastColumn =
      make_lanes([](int i) { return i / 4 == kLeftLane / 4 ? i % 4 * 4 + 3 : kZeroLane; });
  return shuffle(block, kLastColumn);
}

HWY_INLINE U8 load_edge_4x4(const uint8_t* at, ptrdiff_t stride) {
  return load_above_4x4(at, stride) | load_left_4x4(at, stride);
}

// The block's samples in raster order.
HWY_INLINE U8 predict_4x4(U8 edge, int mode, int available) {
  if (mode == kDc) {
    // By the two lowest availability bits. One side stands in for the other.
    static constexpr Lanes kSides[] = {
        {}, {{0, 1, 2, 3, 0, 1, 2, 3}}, {{8, 9, 10, 11, 8, 9, 10, 11}}, {{0, 1, 2, 3, 8, 9, 10, 11}}};
    const int sides = available & (K264T_ABOVE | K264T_LEFT);
    if (sides == 0) return splat(128);
    const I16 sum = hn::BitCast(kI16, hn::SumsOf8(shuffle(edge, kSides[sides])));
    return hn::TableLookupBytes(hn::BitCast(kU8, hn::ShiftRight<3>(sum + splat16(4))), hn::Zero(kU8));
  }
  const auto& taps = kTaps4x4[(available & K264T_ABOVE_RIGHT) != 0][mode];
  return smooth(shuffle(edge, taps[0]), shuffle(edge, taps[1]), shuffle(edge, taps[2]));
}

// 8x8 blocks. A direction picks from the means and the smoothings of 16 samples of the filtered line.

constexpr int first_sample_8x8(int mode) {
  return mode == kDownLeft || mode == kVerticalLeft ? 1 : mode == kHorizontalUp ? -9 : -8;
}

// By mode, pair of rows, and whether the taps are smoothings.
inline constexpr auto kTaps8x8 = [] {
  std::array<std::array<std::array<Lanes, 2>, 4>, kBlockModes> table{};
  for (int mode = 0; mode < kBlockModes; ++mode) {
    for (int part = 0; part < 8; ++part) {
      table[mode][part / 2][part % 2] = make_lanes([=](int i) {
        const Tap tap = tap_of(Direction{mode}, i % 8, part / 2 * 2 + i / 8);
        return (tap.kind == Tap::kSmooth) == part % 2 ? std::max(tap.k - first_sample_8x8(mode), 0)
                                                      : kZeroLane;
      });
    }
  }
  return table;
}();

// Each lane's neighbour; the lane at the end stands in for its own.
HWY_INLINE U8 previous_lanes(U8 v) {
  static constexpr Lanes kLanes = make_lanes([](int i) { return std::max(i - 1, 0); });
  return shuffle(v, kLanes);
}

HWY_INLINE U8 next_lanes(U8 v) {
  static constexpr Lanes kLanes = make_lanes([](int i) { return std::min(i + 1, 15); });
  return shuffle(v, kLanes);
}

// 8.3.2.2.1: e(1) to e(16).
HWY_INLINE U8 filtered_above(const uint8_t* at, ptrdiff_t stride, int available) {
  static constexpr Lanes kExtent[] = {make_lanes([](int i) { return std::min(i, 7); }),
                                      make_lanes([](int i) { return i; })};
  const uint8_t* above = at - stride;
  const U8 row = shuffle(load_halves(above, above + 8), kExtent[(available & K264T_ABOVE_RIGHT) != 0]);
  const U8 before =
      hn::InsertLane(hn::ShiftLeftBytes<1>(kU8, row), 0, above[available & K264T_ABOVE_LEFT ? -1 : 0]);
  return smooth(before, row, next_lanes(row));
}

// p[-1, 7] up to p[-1, 0], in the lower half.
HWY_INLINE U8 left_column(const uint8_t* at, ptrdiff_t stride) {
  // Two chains of insertions are faster than one.
  U8 even = hn::Zero(kU8), odd = hn::Zero(kU8);
  KPIX_UNROLL for (int i = 0; i < 8; i += 2) {
    even = hn::InsertLane(even, i, at[(7 - i) * stride - 1]);
    odd = hn::InsertLane(odd, i + 1, at[(6 - i) * stride - 1]);
  }
  return even | odd;
}

// The same, from the last column of the block to the left, given as predict_8x8 gives its rows.
HWY_INLINE U8 last_column(const U8 (&rows)[4]) {
  constexpr auto pick = [](int pair) {
    return make_lanes([=](int i) { return i / 2 == 3 - pair ? 15 - i % 2 * 8 : kZeroLane; });
  };
  static constexpr Lanes kPicks[] = {pick(0), pick(1), pick(2), pick(3)};
  return (shuffle(rows[0], kPicks[0]) | shuffle(rows[1], kPicks[1])) |
         (shuffle(rows[2], kPicks[2]) | shuffle(rows[3], kPicks[3]));
}

// 8.3.2.2.1: e(-8) to e(7), of which e(0) onwards hold only when the corner is available.
HWY_INLINE U8 filtered_left(U8 column, const uint8_t* at, ptrdiff_t stride, int available) {
  const U8 corner = hn::InsertLane(hn::ShiftLeftBytes<8>(kU8, load8(at - stride)), 7,
                                   at[available & K264T_ABOVE_LEFT ? -stride - 1 : -1]);
  const U8 line = column | hn::ShiftLeftBytes<1>(kU8, corner);
  return smooth(previous_lanes(line), line, hn::ShiftRightBytes<1>(kU8, column) | corner);
}

// Two rows to a vector. `left_of` gives the column to the left, as left_column() does.
template <class Left>
HWY_INLINE void predict_8x8(const uint8_t* at, ptrdiff_t stride, int mode, int available, Left left_of,
                            U8 (&rows)[4]) {
  const auto pick = [&](U8 line, U8 after) KPIX_INLINE_LAMBDA {
    const U8 means = hn::AverageRound(line, after), smoothed = smooth(previous_lanes(line), line, after);
    KPIX_UNROLL for (int i = 0; i < 4; ++i) {
      rows[i] = shuffle(means, kTaps8x8[mode][i][0]) | shuffle(smoothed, kTaps8x8[mode][i][1]);
    }
  };
  const U8 above = filtered_above(at, stride, available);
  if (mode == kVertical) {
    KPIX_UNROLL for (U8& pair : rows) pair = zip_lower<uint64_t>(above, above);
    return;
  }
  if (mode == kDownLeft || mode == kVerticalLeft) return pick(above, next_lanes(above));
  const U8 left = filtered_left(left_of(), at, stride, available);
  if (mode == kHorizontal) {
    KPIX_UNROLL for (int i = 0; i < 4; ++i) rows[i] = shuffle(left, kTaps8x8[kHorizontal][i][0]);
  } else if (mode == kDc) {
    const U8 mean = splat(mean_of_sides<3>(sum_of_lower_half(above), sum_of_lower_half(left), available));
    KPIX_UNROLL for (U8& pair : rows) pair = mean;
  } else if (mode == kHorizontalUp) {
    pick(previous_lanes(left), left);
  } else {
    pick(left, hn::CombineShiftRightBytes<1>(kU8, hn::ShiftRightBytes<7>(kU8, above), left));
  }
}

// 8.3.3.4 and 8.3.4.4: a plane's first 8 samples, and its steps, in 32nds.
struct Slope {
  I16 row;
  I16 right, down;
};

template <int Size>
HWY_INLINE Slope plane_slope(const uint8_t* at, ptrdiff_t stride) {
  constexpr int kHalf = Size / 2, kWeight = Size == 16 ? 5 : 34;
  const uint8_t* above = at - stride;
  const uint8_t* left = at - 1;
  int h = 0, v = 0;
  KPIX_UNROLL for (int i = 0; i < kHalf; ++i) {
    h += (i + 1) * (above[kHalf + i] - above[kHalf - 2 - i]);
    v += (i + 1) * (left[(kHalf + i) * stride] - left[(kHalf - 2 - i) * stride]);
  }
  const int b = (kWeight * h + 32) >> 6, c = (kWeight * v + 32) >> 6;
  const int first = 16 * (left[(Size - 1) * stride] + above[Size - 1] + 1) - (kHalf - 1) * (b + c);
  alignas(16) static constexpr int16_t kColumns[] = {0, 1, 2, 3, 4, 5, 6, 7};
  return {splat16(first) + splat16(b) * hn::Load(kI16, kColumns), splat16(b), splat16(c)};
}

HWY_INLINE U8 plane_samples(I16 lower, I16 upper) {
  return narrow(hn::ShiftRight<5>(lower), hn::ShiftRight<5>(upper));
}

HWY_INLINE void fill_16x16(uint8_t* to, ptrdiff_t stride, U8 row) {
  KPIX_UNROLL for (int y = 0; y < 16; ++y) store16(row, to + y * stride);
}

HWY_INLINE void spread_column(uint8_t* to, ptrdiff_t stride, const uint8_t* column, ptrdiff_t column_stride) {
  KPIX_UNROLL for (int y = 0; y < 16; ++y) store16(splat(column[y * column_stride]), to + y * stride);
}

// Hands the prediction to `take` in bands of four rows, from the top: take(band, rows), where the rows may be
// changed. Only samples outside the macroblock are read, all before the first band is handed over except
// those of the column to the left.
template <class Take>
HWY_INLINE void predict_16x16(const uint8_t* at, ptrdiff_t stride, int mode, int available, Take take) {
  const U8 above = load16(at - stride);
  U8 rows[4];
  const auto repeat = [&](U8 row) KPIX_INLINE_LAMBDA {
    for (int band = 0; band < 4; ++band) {
      KPIX_UNROLL for (U8& r : rows) r = row;
      take(band, rows);
    }
  };
  if (mode == kHorizontal) {
    for (int band = 0; band < 4; ++band) {
      KPIX_UNROLL for (int y = 0; y < 4; ++y) rows[y] = splat(at[(4 * band + y) * stride - 1]);
      take(band, rows);
    }
  } else if (mode == kDc) {
    const int above_sum = sum_of_lower_half(above) + sum_of_lower_half(zip_upper<uint64_t>(above, above));
    repeat(splat(mean_of_sides<4>(above_sum, sum_of<16>(at - 1, stride), available)));
  } else if (mode == kPlane) {
    const Slope slope = plane_slope<16>(at, stride);
    I16 lower = slope.row, upper = slope.row + hn::ShiftLeft<3>(slope.right);
    for (int band = 0; band < 4; ++band) {
      KPIX_UNROLL for (int y = 0; y < 4; ++y, lower += slope.down, upper += slope.down) {
        rows[y] = plane_samples(lower, upper);
      }
      take(band, rows);
    }
  } else {
    repeat(above);
  }
}

// 8.3.4.1 to 8.3.4.3: the upper and the lower row of both planes' DC prediction.
HWY_INLINE void predict_chroma_dc(const uint8_t* cb, const uint8_t* cr, ptrdiff_t stride, int available,
                                  U8& upper, U8& lower) {
  upper = lower = splat(128);
  if (!(available & (K264T_ABOVE | K264T_LEFT))) return;
  // The sums of four samples, for Cb and then Cr: above left, above right, left upper, left lower.
  const auto sums_of = [stride](const uint8_t* at) {
    const uint64_t row = load_le<uint64_t>(at - stride);
    constexpr uint64_t kEvenBytes = 0x00FF00FF00FF00FF;
    const uint64_t pairs = (row & kEvenBytes) + (row >> 8 & kEvenBytes), fours = pairs + (pairs >> 16);
    const auto left =
        static_cast<uint64_t>(sum_of<4>(at - 1, stride) | sum_of<4>(at + 4 * stride - 1, stride) << 16);
    return in_lowest((fours & 0xFFFF) | (fours >> 16 & 0xFFFF0000) | left << 32);
  };
  const I16 sums = hn::BitCast(kI16, zip_lower<uint64_t>(sums_of(cb), sums_of(cr)));

  // The two sums that each block takes, by the two lowest availability bits.
  constexpr auto sources = [](std::array<int, 4> blocks) {
    return make_lanes([=](int i) { return i / 8 * 8 + 2 * blocks[i / 2 % 4] + i % 2; });
  };
  static constexpr Lanes kTerms[][2] = {{sources({0, 1, 0, 1}), sources({0, 1, 0, 1})},
                                        {sources({2, 2, 3, 3}), sources({2, 2, 3, 3})},
                                        {sources({0, 1, 3, 1}), sources({2, 1, 3, 3})}};
  const auto& terms = kTerms[(available & (K264T_ABOVE | K264T_LEFT)) - 1];
  const U8 means =
      hn::BitCast(kU8, hn::ShiftRight<3>(shuffle(sums, terms[0]) + shuffle(sums, terms[1]) + splat16(4)));
  static constexpr Lanes kUpper = make_lanes([](int i) { return i / 8 * 8 + i / 4 % 2 * 2; });
  static constexpr Lanes kLower = make_lanes([](int i) { return kUpper[i] + 4; });
  upper = shuffle(means, kUpper);
  lower = shuffle(means, kLower);
}

// A row of Cb and a row of Cr to a vector. The mode is numbered as for luma.
HWY_INLINE void predict_chroma(const uint8_t* cb, const uint8_t* cr, ptrdiff_t stride, int mode,
                               int available, U8 (&rows)[8]) {
  if (mode == kDc) {
    U8 upper, lower;
    predict_chroma_dc(cb, cr, stride, available, upper, lower);
    KPIX_UNROLL for (int y = 0; y < 8; ++y) rows[y] = y < 4 ? upper : lower;
  } else if (mode == kHorizontal) {
    static constexpr Lanes kLastOfEach = make_lanes([](int i) { return i / 8 * 4 + 3; });
    KPIX_UNROLL for (int y = 0; y < 8; ++y) {
      rows[y] =
          shuffle(zip_lower<uint32_t>(load4(cb + y * stride - 4), load4(cr + y * stride - 4)), kLastOfEach);
    }
  } else if (mode == kVertical) {
    const U8 above = load_halves(cb - stride, cr - stride);
    KPIX_UNROLL for (U8& row : rows) row = above;
  } else {
    Slope blue = plane_slope<8>(cb, stride), red = plane_slope<8>(cr, stride);
    KPIX_UNROLL for (int y = 0; y < 8; ++y, blue.row += blue.down, red.row += red.down) {
      rows[y] = plane_samples(blue.row, red.row);
    }
  }
}

}  // namespace kpix::h264
