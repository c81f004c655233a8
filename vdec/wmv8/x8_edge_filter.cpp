// The edge filter of X8 pictures: lines that are nearly level are smoothed, the others meet the WMV filter.
#include "vdec/support/wmv_edge_vectors.hpp"
#include "vdec/wmv8/kwmv8td_tools.h"

namespace kpix::wmv {
namespace {

// The edge lies between samples 4 and 5 of a line; 3 to 6 may change.
constexpr int kLineLength = 10;
constexpr int kFirstChanged = 3;

// Eight lines, a lane each. False when nothing changes.
HWY_INLINE bool filter_lines(I16 (&p)[kLineLength], int quant) {
  // Works on lanes side by side, so a choice made per line has to be a mask; the early returns are
  // taken only when they hold for all eight lines.
  constexpr int kMaxSteepPairs = 3;
  const I16 tolerance = splat16((quant + 10) >> 3);
  I16 steep_pairs = splat16(0), low = p[1], high = p[1];
#pragma GCC unroll 9
  for (int i = 0; i + 1 < kLineLength; ++i) {
    // A true mask is -1 in its lane, so subtracting it adds one steep pair.
    steep_pairs -= hn::VecFromMask(kI16, hn::Abs(p[i] - p[i + 1]) > tolerance);
    // Steepness is counted over all nine pairs, but low and high take in only samples 1 to 8.
    if (i < 2) continue;
    low = hn::Min(low, p[i]);
    high = hn::Max(high, p[i]);
  }
  if (hn::AllTrue(kI16, low == high)) return false;
  // With a quant of 10 the tolerance is 2: a line of five 10s and then five 18s has one steep pair
  // and a range of 8, below 20, so it is level.
  const auto level = hn::And(steep_pairs < splat16(kMaxSteepPairs + 1), high - low < splat16(2 * quant));
  I16 inner[8] = {p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]};
  const bool changed = !hn::AllTrue(kI16, level) && EdgeFilter(quant, Decider::kEachLine).filter(inner);
  if (!changed && hn::AllFalse(kI16, level)) return false;
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    // The weights add up to 8, and samples 2 and 7 stay as they are, so the results can be written
    // in place. Samples 2 to 7 of 10, 10, 10, 18, 18, 18 become 10, 11, 12, 16, 17, 18.
    const I16 sum =
        p[2] * splat16(4 - i) + p[kFirstChanged + i] * splat16(3) + p[7] * splat16(1 + i) + splat16(4);
    p[kFirstChanged + i] = hn::IfThenElse(level, hn::ShiftRight<3>(sum), inner[kFirstChanged - 1 + i]);
  }
  return true;
}

}  // namespace
}  // namespace kpix::wmv

using namespace kpix;
using namespace kpix::wmv;

void kwmv8t_x8_df_hor(uint8_t* p, int stride, int quant) {
  const auto row = [&](ptrdiff_t i) { return p + (i - kLineLength / 2) * stride; };
  I16 lines[kLineLength];
#pragma GCC unroll 10
  for (int i = 0; i < kLineLength; ++i) lines[i] = load_widened(row(i));
  if (!filter_lines(lines, static_cast<uint8_t>(quant))) return;
#pragma GCC unroll 4
  for (int i = kFirstChanged; i < kFirstChanged + 4; ++i) store_saturated(lines[i], row(i));
}

void kwmv8t_x8_df_ver(uint8_t* p, int stride, int quant) {
  uint8_t* const first = p - kLineLength / 2;
  I16 head[8], tail[8];
  EdgeFilter::load_columns(first, stride, head);
  // Starting two columns further on makes the last two vectors columns 8 and 9, which the first
  // load lacks.
  EdgeFilter::load_columns(first + 2, stride, tail);
  I16 lines[kLineLength] = {head[0], head[1], head[2], head[3], head[4],
                            head[5], head[6], head[7], tail[6], tail[7]};
  if (!filter_lines(lines, static_cast<uint8_t>(quant))) return;
  const I16 before = pair_up(lines[3], lines[4]), after = pair_up(lines[5], lines[6]);
  alignas(16) int16_t rows[16];
  hn::Store(hn::InterleaveLower(before, after), kI16, rows);
  hn::Store(hn::InterleaveUpper(kI16, before, after), kI16, rows + 8);
#pragma GCC unroll 8
  for (ptrdiff_t y = 0; y < 8; ++y) std::memcpy(first + kFirstChanged + y * stride, rows + 2 * y, 4);
}
