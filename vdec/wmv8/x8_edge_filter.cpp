// The edge filter of X8 pictures: lines that are nearly level are smoothed, the others meet the WMV filter.
#include "vdec/support/wmv_edge_vectors.hpp"
#include "vdec/wmv8/kwmv8td_tools.h"

namespace kpix::wmv {
namespace {

// The edge lies between samples 4 and 5 of a line; 3 to 6 may change.
constexpr int kLineLength = 10;
constexpr int kFirstChanged = 3;

HWY_INLINE Words all(int value) { return hn::Set(kWords, static_cast<int16_t>(value)); }

// Eight lines, a lane each. False when nothing changes.
HWY_INLINE bool filter_lines(Words (&p)[kLineLength], int quant) {
  constexpr int kMaxSteepPairs = 3;
  const Words tolerance = all((quant + 10) >> 3);
  Words steep_pairs = all(0), low = p[1], high = p[1];
#pragma GCC unroll 9
  for (int i = 0; i + 1 < kLineLength; ++i) {
    steep_pairs -= hn::VecFromMask(kWords, hn::Abs(p[i] - p[i + 1]) > tolerance);
    if (i < 2) continue;
    low = hn::Min(low, p[i]);
    high = hn::Max(high, p[i]);
  }
  if (hn::AllTrue(kWords, low == high)) return false;
  const auto level = hn::And(steep_pairs < all(kMaxSteepPairs + 1), high - low < all(2 * quant));
  Words inner[8] = {p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]};
  const bool changed = !hn::AllTrue(kWords, level) && EdgeFilter(quant, Decider::kEachLine).filter(inner);
  if (!changed && hn::AllFalse(kWords, level)) return false;
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    const Words sum = p[2] * all(4 - i) + p[kFirstChanged + i] * all(3) + p[7] * all(1 + i) + all(4);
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
  Words lines[kLineLength];
#pragma GCC unroll 10
  for (int i = 0; i < kLineLength; ++i) lines[i] = hn::PromoteTo(kWords, hn::LoadU(kHalfBytes, row(i)));
  if (!filter_lines(lines, static_cast<uint8_t>(quant))) return;
#pragma GCC unroll 4
  for (int i = kFirstChanged; i < kFirstChanged + 4; ++i)
    hn::StoreU(hn::DemoteTo(kHalfBytes, lines[i]), kHalfBytes, row(i));
}

void kwmv8t_x8_df_ver(uint8_t* p, int stride, int quant) {
  uint8_t* const first = p - kLineLength / 2;
  Words head[8], tail[8];
  EdgeFilter::load_columns(first, stride, head);
  EdgeFilter::load_columns(first + 2, stride, tail);
  Words lines[kLineLength] = {head[0], head[1], head[2], head[3], head[4],
                              head[5], head[6], head[7], tail[6], tail[7]};
  if (!filter_lines(lines, static_cast<uint8_t>(quant))) return;
  const Words before = lines[3] | hn::ShiftLeft<8>(lines[4]), after = lines[5] | hn::ShiftLeft<8>(lines[6]);
  alignas(16) int16_t rows[16];
  hn::Store(hn::InterleaveLower(before, after), kWords, rows);
  hn::Store(hn::InterleaveUpper(kWords, before, after), kWords, rows + 8);
#pragma GCC unroll 8
  for (ptrdiff_t y = 0; y < 8; ++y) std::memcpy(first + kFirstChanged + y * stride, rows + 2 * y, 4);
}
