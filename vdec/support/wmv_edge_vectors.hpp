// The arithmetic of the WMV loop filter, eight lines at a time.
#pragma once

#include "common/bytes.hpp"
#include "vdec/support/vectors.hpp"
#include "vdec/support/wmv_edge_filter.hpp"

namespace kpix::wmv {

// For each lane, the bytes of the lane that decides it.
alignas(16) inline constexpr uint8_t kDecidingLanes[2][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {4, 5, 4, 5, 4, 5, 4, 5, 12, 13, 12, 13, 12, 13, 12, 13}};

// Smooths eight lines across a block edge at once, one 16-bit lane for each line. across_rows and
// across_columns differ in how they gather the four samples on either side and put back the two
// that touch the edge; filter does the arithmetic between. Nothing is written when no line
// qualifies, and a true answer does not promise that a sample changed.
class EdgeFilter {
 public:
  // The enumerator's value is the row of kDecidingLanes, so the two must keep the same order.
  EdgeFilter(int quant, Decider decider)
      : quant_(splat16(quant)),
        deciding_(hn::BitCast(kI16, hn::Load(kU8, kDecidingLanes[static_cast<int>(decider)]))) {}

  HWY_INLINE bool across_rows(uint8_t* first, ptrdiff_t stride) const {
    I16 p[8];
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) p[i] = load_widened(first + (i - 4) * stride);
    if (!filter(p)) return false;
    store_saturated(p[3], first - stride);
    store_saturated(p[4], first);
    return true;
  }

  HWY_INLINE bool across_columns(uint8_t* first, ptrdiff_t stride) const {
    I16 p[8];
    load_columns(first - 4, stride, p);
    if (!filter(p)) return false;
    alignas(16) int16_t pairs[8];
    hn::Store(pair_up(p[3], p[4]), kI16, pairs);
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) store_le<int16_t>(first - 1 + i * stride, pairs[i]);
    return true;
  }

  static HWY_INLINE void load_columns(const uint8_t* from, ptrdiff_t stride, I16 (&columns)[8]) {
    const auto two_rows = [&](int y) {
      return zip_lower<uint8_t>(load8(from + y * stride), load8(from + (y + 1) * stride));
    };
    const auto spread = [](U8 upper_rows, U8 lower_rows, I16* four) {
      const auto [first, second] = zip<uint32_t>(upper_rows, lower_rows);
      four[0] = widen_lower(first);
      four[1] = widen_upper(first);
      four[2] = widen_lower(second);
      four[3] = widen_upper(second);
    };
    const auto upper = zip<uint16_t>(two_rows(0), two_rows(2)),
               lower = zip<uint16_t>(two_rows(4), two_rows(6));
    spread(upper.first, lower.first, columns);
    spread(upper.second, lower.second, columns + 4);
  }

  static HWY_INLINE I16 activity(const I16* p) {
    const I16 outer = p[0] - p[3];
    return hn::ShiftRight<3>(outer + outer - (p[1] - p[2]) * splat16(5) + splat16(4));
  }

  // Eight lines, a lane each. The edge lies between p[3] and p[4].
  HWY_INLINE bool filter(I16 (&p)[8]) const {
    const I16 step = p[3] - p[4];
    const I16 limit = hn::ShiftRight<1>(hn::Abs(step));
    const I16 a0 = activity(p + 2);
    const I16 size = hn::Abs(a0);
    const I16 excess = size - hn::Min(hn::Abs(activity(p)), hn::Abs(activity(p + 4)));
    // The smallest of the three is above 0 only if size is below quant, a0 outweighs the calmer
    // side's activity and the step is at least 2. Flat 10s against flat 18s give step -8, limit 4,
    // a0 = 28 >> 3 = 3 and excess 3: the line qualifies with quant 8, but not with quant 3.
    const I16 own = hn::VecFromMask(kI16, hn::Min(hn::Min(quant_ - size, excess), limit) > hn::Zero(kI16));
    // Under kThirdOfFour lanes 0 to 3 also need lane 2 to qualify, and lanes 4 to 7 need lane 6.
    const I16 qualified = own & hn::TableLookupBytes(own, deciding_);
    if (hn::AllFalse(kI16, hn::MaskFromVec(qualified))) return false;
    // The change opposes a0, and is made only when that narrows the step.
    const I16 amount = hn::Min(hn::ShiftRight<3>(excess * splat16(5)), limit);
    const I16 sign = hn::ShiftRight<15>(step);
    // Gives amount the sign of step. In the example above it is min(15 >> 3, 4) = 1, so 10 and 18
    // become 11 and 17. At no more than half the step, the two samples cannot pass each other.
    const I16 change = ((amount ^ sign) - sign) & qualified & hn::ShiftRight<15>(a0 ^ step);
    p[3] -= change;
    p[4] += change;
    return true;
  }

 private:
  const I16 quant_;
  const I16 deciding_;
};

}  // namespace kpix::wmv
