/*
 * Predicts an 8x8 block from the samples around it. Edge gathers these into one array that runs up
 * the left column, through the corner and on along the row above, with the second column and row
 * out at either end. The predict function takes such an array and, by mode, looks samples up along
 * a direction, blends the two sides, or weighs sums taken over them. The direction and weight
 * tables are built at compile time, so changing a formula changes its table. The wrappers at the
 * end offer the same predictions as a function table indexed by mode.
 */
#include "vdec/wmv8/x8_prediction.hpp"

#include <cstring>
#include <numeric>

#include "common/bytes.hpp"
#include "vdec/support/vectors.hpp"
#include "vdec/wmv8/kwmv8td_tools.h"
#include "vdec/wmv8/x8_modes.hpp"

namespace kpix::wmv8 {
namespace {

// Both helpers index the same run of samples, so a negative x carries on past the corner into the
// left column: above(-1) is the corner and above(-2) is left(0). Mode 5 relies on this: x = 0, y =
// 3 gives above(-3), which is left(1).
constexpr int above(int x) { return Edge::kAbove + x; }
constexpr int left(int y) { return Edge::kCorner - 1 - y; }

// In modes 1 to 9 a sample is the mean of two of the edge's, mostly of one with itself.
constexpr std::pair<int, int> sources(int mode, int x, int y) {
  const auto one = [](int at) { return std::pair(at, at); };
  switch (mode) {
    case 1: return one(above(std::min(x + 2 * y + 2, 15)));
    case 2: return one(above(x + y + 1));
    case 3: return one(above(x + (y + 1) / 2));
    case kFromAbove: return {above(x), Edge::kFarAbove + x};
    case 5: return one(above(2 * x < y ? 2 * x - y : x - (y + 1) / 2));
    case 6: return one(Edge::kCorner + x - y);
    case 7:
      if (x <= 2 * y) return one(Edge::kCorner - y + x / 2);
      return {Edge::kCorner - 1 + x - 2 * y, Edge::kCorner + x - 2 * y};
    case kFromLeft: return {left(y), left(y) - kBlockSize};
    default: return one(left(std::min(x + y + 1, kBlockSize - 1)));
  }
}

// One of the two sources of every sample, all of which lie within 16 bytes of the edge.
struct Gather {
  // The offsets count from start and must stay below 16, as they index a 16-byte table lookup.
  uint8_t start;
  uint8_t offsets[kBlockCoefficients];
};

constexpr auto kGathers = [] {
  std::array<std::array<Gather, 2>, kBlendAcross - 1> gathers{};
  for (int mode = 1; mode < kBlendAcross; ++mode) {
    for (const bool second : {false, true}) {
      Gather& gather = gathers[mode - 1][second];
      // Starting from this cap keeps the 16-byte load inside the array. The far row above begins
      // at 33, yet its window starts at 25 and its offsets are 8 to 15.
      gather.start = Edge::kSize - 16;
      for (int i = 0; i < kBlockCoefficients; ++i) {
        const auto pair = sources(mode, i % kBlockSize, i / kBlockSize);
        gather.offsets[i] = static_cast<uint8_t>(second ? pair.second : pair.first);
        gather.start = std::min(gather.start, gather.offsets[i]);
      }
      for (uint8_t& offset : gather.offsets) offset -= gather.start;
    }
  }
  return gathers;
}();

void predict_directed(int mode, const uint8_t* edge, uint8_t* to, ptrdiff_t stride) {
  const auto& [first, second] = kGathers[mode - 1];
  const auto first_window = load16(edge + first.start), second_window = load16(edge + second.start);
#pragma GCC unroll 4
  for (int y = 0; y < kBlockSize; y += 2) {
    // Sixteen offsets cover two rows. Where both sources are the same sample, the rounded average
    // gives it back unchanged.
    const auto rows =
        hn::AverageRound(hn::TableLookupBytes(first_window, load16(first.offsets + y * kBlockSize)),
                         hn::TableLookupBytes(second_window, load16(second.offsets + y * kBlockSize)));
    store_halves(rows, to + y * stride, to + (y + 1) * stride);
  }
}

// Across, the share is the column number, so column 0 is purely the left sample. Down, it falls
// from 8 in row 0 to 1 in row 7, so row 0 copies the row above. With 100 at the left, 180 above
// and a share of 3, the result is 100 + ((80 * 3 + 4) >> 3) = 130.
void predict_blend(bool across, const uint8_t* edge, uint8_t* to, ptrdiff_t stride) {
  const I16 top = load_widened(edge + Edge::kAbove);
  // The eighths that the row above has in a sample.
  I16 share = across ? hn::Iota(kI16, 0) : splat16(kBlockSize);
  const I16 step = splat16(across ? 0 : 1);
  for (int y = 0; y < kBlockSize; ++y, share -= step) {
    const I16 side = splat16(edge[left(y)]);
    store_saturated(side + hn::ShiftRight<3>((top - side) * share + splat16(4)), to + y * stride);
  }
}

// The weight of an edge's sample in the sum of each column or row halves every second step. The last three
// columns see samples beyond the block.
constexpr int kAboveTaps = 12;
constexpr auto kTaps = [] {
  std::array<std::array<int16_t, kBlockSize>, kAboveTaps> taps{};
  for (int k = 0; k < kAboveTaps; ++k) {
    // Sample 8 and 9 count from column 5 on, 10 and 11 only in column 7. The weight is 16 at
    // distances 0 and 1, 8 at 2 and 3, and so on.
    for (int x = k < 8 ? 0 : k < 10 ? 5 : 7; x < kBlockSize; ++x)
      taps[k][x] = static_cast<int16_t>(16 >> std::max(k - x, x - k) / 2);
  }
  return taps;
}();

// Samples at an odd distance count 1 / sqrt(2) as much.
template <int Count, int Step>
HWY_INLINE I16 smooth_sums(const uint8_t* first) {
  constexpr int kInverseRoot2 = 181 << 7;
  I16 sums[2] = {splat16(0), splat16(0)};
#pragma GCC unroll 12
  // Even and odd samples are summed apart. An even column is at an even distance from even samples
  // and an odd column from odd ones, so the two OddEven calls sort the sums by distance, and only
  // the odd distances are scaled. The largest total, in column 7, is about 20,400 and fits a
  // signed lane.
  for (int k = 0; k < Count; ++k) sums[k % 2] += splat16(first[k * Step]) * hn::LoadU(kI16, kTaps[k].data());
  return hn::OddEven(sums[1], sums[0]) +
         hn::MulFixedPoint15(hn::OddEven(sums[0], sums[1]), splat16(kInverseRoot2));
}

// For each row, the pairs of weights of the even columns, then those of the odd columns swapped.
constexpr auto kPairedWeights = [] {
  std::array<int16_t, 2 * kBlockCoefficients> weights{};
  for (int i = 0; i < kBlockCoefficients; ++i) {
    // Row 1 shows the layout: column 2 puts 598 and 416 at 18 and 19, while column 3 puts its row
    // weight 316 at 26 and its column weight 661 at 27.
    const int odd = i % 2, at = (i / kBlockSize * 2 + odd) * kBlockSize + i % kBlockSize - odd;
    weights[at + odd] = kSmoothWeights[i][0];
    weights[at + 1 - odd] = kSmoothWeights[i][1];
  }
  return weights;
}();

void predict_smooth(const uint8_t* edge, uint8_t* to, ptrdiff_t stride) {
  const I16 columns = smooth_sums<kAboveTaps, 1>(edge + above(0));
  alignas(16) int16_t rows[kBlockSize];
  // The left column is stored bottom up, hence the step of -1 from its top sample.
  hn::Store(smooth_sums<kBlockSize, -1>(edge + left(0)), kI16, rows);
  const auto weigh = [](I16 pairs, int index) {
    return dot(pairs, hn::LoadU(kI16, &kPairedWeights[index * kBlockSize])) + hn::Set(kI32, 1 << 15);
  };
#pragma GCC unroll 8
  for (int y = 0; y < kBlockSize; ++y) {
    const I16 row = splat16(rows[y]);
    const auto even = weigh(hn::OddEven(row, columns), 2 * y),
               odd = weigh(hn::OddEven(columns, row), 2 * y + 1);
    // Each result is the upper half of a 32-bit sum. For odd columns that half already lies in the
    // right lane; for even ones it is shifted down. An edge of 100s gives sums of 5121 in column 0
    // and row 0, and (5121 * 1280 + 32768) >> 16 = 100.
    const I16 samples = hn::OddEven(hn::BitCast(kI16, odd), hn::BitCast(kI16, hn::ShiftRight<16>(even)));
    // The mask comes before the saturating store, so a value above 255 would wrap, not clamp.
    store_saturated(samples & splat16(UINT8_MAX), to + y * stride);
  }
}

int sum_of(const uint8_t* samples, int count) { return std::accumulate(samples, samples + count, 0); }

}  // namespace

Edge::Edge(const uint8_t* block, ptrdiff_t stride, int sides) {
  constexpr int kGrey = 128;
  if (sides & kMbLeft) {
    uint64_t near = 0, far = 0;
#pragma GCC unroll 8
    for (int y = 0; y < kBlockSize; ++y) {
      // The top sample is shifted in first and ends in the highest byte, which puts it next to the
      // corner.
      near = near << 8 | block[y * stride - 1];
      far = far << 8 | block[y * stride - 2];
    }
    store_le<uint64_t>(samples + kFarLeft, far);
    store_le<uint64_t>(samples + kLeft, near);
  }
  if (sides & kMbAbove) {
    const uint8_t* const row = block - stride;
    std::memcpy(samples + kAbove, row, kBlockSize);
    std::memcpy(samples + kFarAbove, row - stride, kBlockSize);
    if (sides & kMbAboveRight) {
      std::memcpy(samples + kAboveRight, row + kBlockSize, kBlockSize);
    } else {
      std::memset(samples + kAboveRight, row[kBlockSize - 1], kBlockSize);
    }
  }
  const auto mean_from = [&](int first) { return (sum_of(samples + first, kBlockSize) + 4) >> 3; };
  // This has to follow the copies above, since the means are taken from the samples just stored.
  // The fill for a missing side includes the corner, which is read from the picture only when both
  // sides exist.
  switch (sides & (kMbLeft | kMbAbove)) {
    case kMbLeft | kMbAbove: samples[kCorner] = block[-stride - 1]; break;
    case kMbLeft: std::memset(samples + kCorner, mean_from(kLeft), kSize - kCorner); break;
    case kMbAbove: std::memset(samples, mean_from(kAbove), kAbove); break;
    default: std::memset(samples, kGrey, kSize);
  }
  const I16 side = load_widened(samples + kLeft), top = load_widened(samples + kAbove);
  // The corner is left out. A side filled with the other's mean lies within that side's range and
  // does not widen it.
  range = hn::GetLane(hn::MaxOfLanes(kI16, hn::Max(side, top)) - hn::MinOfLanes(kI16, hn::Min(side, top)));
}

int Edge::mean() const {
  constexpr int kCount = 19, kReciprocal = 6899, kShift = 17;
  const auto eight = [&](int first) { return hn::SumsOf8(hn::LoadU(kHalfU8, samples + first)); };
  const int sum = static_cast<int>(hn::GetLane(eight(kLeft) + eight(kAbove))) + samples[kCorner] +
                  sum_of(samples + kAboveRight, 2);
  // Divides by 19 with rounding, through a multiplication: 19 samples of 100 give (1900 + 9) *
  // 6899 >> 17 = 100.
  return (sum + kCount / 2) * kReciprocal >> kShift;
}

// The mode is not checked and must be 0 to 11, as it indexes kGathers directly below kBlendAcross.
void predict(int mode, const uint8_t* edge, uint8_t* to, ptrdiff_t stride) {
  if (mode == kSmooth) return predict_smooth(edge, to, stride);
  mode < kBlendAcross ? predict_directed(mode, edge, to, stride)
                      : predict_blend(mode == kBlendAcross, edge, to, stride);
}

void fill(uint8_t value, uint8_t* to, ptrdiff_t stride) {
#pragma GCC unroll 8
  for (int y = 0; y < kBlockSize; ++y) std::memset(to + y * stride, value, kBlockSize);
}

}  // namespace kpix::wmv8

#define KWMV8T_X8_SC(mode)                                                  \
  void kwmv8t_x8_sc_##mode(const uint8_t* edge, uint8_t* dst, int stride) { \
    kpix::wmv8::predict(mode, edge, dst, stride);                           \
  }

namespace {
// Internal linkage leaves the table as the only way to reach this wrapper from elsewhere.
KWMV8T_X8_SC(0)
}  // namespace
KWMV8T_X8_SC(1)
KWMV8T_X8_SC(2)
KWMV8T_X8_SC(3)
KWMV8T_X8_SC(4)
KWMV8T_X8_SC(5)
KWMV8T_X8_SC(6)
KWMV8T_X8_SC(7)
KWMV8T_X8_SC(8)
KWMV8T_X8_SC(9)
KWMV8T_X8_SC(10)
KWMV8T_X8_SC(11)

const kwmv8t_x8_sc_fn kwmv8t_x8_sc[] = {kwmv8t_x8_sc_0, kwmv8t_x8_sc_1, kwmv8t_x8_sc_2,  kwmv8t_x8_sc_3,
                                        kwmv8t_x8_sc_4, kwmv8t_x8_sc_5, kwmv8t_x8_sc_6,  kwmv8t_x8_sc_7,
                                        kwmv8t_x8_sc_8, kwmv8t_x8_sc_9, kwmv8t_x8_sc_10, kwmv8t_x8_sc_11};
