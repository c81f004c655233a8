// The arithmetic of the WMV loop filter, eight lines at a time.
#pragma once

#include <hwy/highway.h>

#include "common/bytes.hpp"
#include "vdec/support/wmv_edge_filter.hpp"

namespace kpix::wmv {

namespace hn = hwy::HWY_NAMESPACE;

inline constexpr hn::Full128<int16_t> kWords;
inline constexpr hn::Full128<uint8_t> kBytes;
inline constexpr hn::Full64<uint8_t> kHalfBytes;
inline constexpr hn::Full128<uint32_t> kQuads;
using Words = hn::Vec128<int16_t>;

// For each lane, the bytes of the lane that decides it.
alignas(16) inline constexpr uint8_t kDecidingLanes[2][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {4, 5, 4, 5, 4, 5, 4, 5, 12, 13, 12, 13, 12, 13, 12, 13}};

class EdgeFilter {
 public:
  EdgeFilter(int quant, Decider decider)
      : quant_(hn::Set(kWords, static_cast<int16_t>(quant))),
        deciding_(hn::BitCast(kWords, hn::Load(kBytes, kDecidingLanes[static_cast<int>(decider)]))) {}

  HWY_INLINE bool across_rows(uint8_t* first, ptrdiff_t stride) const {
    Words p[8];
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) p[i] = hn::PromoteTo(kWords, hn::LoadU(kHalfBytes, first + (i - 4) * stride));
    if (!filter(p)) return false;
    hn::StoreU(hn::DemoteTo(kHalfBytes, p[3]), kHalfBytes, first - stride);
    hn::StoreU(hn::DemoteTo(kHalfBytes, p[4]), kHalfBytes, first);
    return true;
  }

  HWY_INLINE bool across_columns(uint8_t* first, ptrdiff_t stride) const {
    Words p[8];
    load_columns(first - 4, stride, p);
    if (!filter(p)) return false;
    alignas(16) int16_t pairs[8];
    hn::Store(p[3] | hn::ShiftLeft<8>(p[4]), kWords, pairs);
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) store_le<int16_t>(first - 1 + i * stride, pairs[i]);
    return true;
  }

  static HWY_INLINE void load_columns(const uint8_t* from, ptrdiff_t stride, Words (&columns)[8]) {
    const auto row = [&](int y) {
      return hn::ZeroExtendVector(kBytes, hn::LoadU(kHalfBytes, from + y * stride));
    };
    const auto two_rows = [&](int y) { return hn::BitCast(kWords, hn::InterleaveLower(row(y), row(y + 1))); };
    const Words r01 = two_rows(0), r23 = two_rows(2), r45 = two_rows(4), r67 = two_rows(6);
    const auto spread = [](Words upper_rows, Words lower_rows, Words* four) {
      const auto upper = hn::BitCast(kQuads, upper_rows), lower = hn::BitCast(kQuads, lower_rows);
      const auto first = hn::BitCast(kBytes, hn::InterleaveLower(upper, lower));
      const auto second = hn::BitCast(kBytes, hn::InterleaveUpper(kQuads, upper, lower));
      four[0] = hn::BitCast(kWords, hn::InterleaveLower(first, hn::Zero(kBytes)));
      four[1] = hn::BitCast(kWords, hn::InterleaveUpper(kBytes, first, hn::Zero(kBytes)));
      four[2] = hn::BitCast(kWords, hn::InterleaveLower(second, hn::Zero(kBytes)));
      four[3] = hn::BitCast(kWords, hn::InterleaveUpper(kBytes, second, hn::Zero(kBytes)));
    };
    spread(hn::InterleaveLower(r01, r23), hn::InterleaveLower(r45, r67), columns);
    spread(hn::InterleaveUpper(kWords, r01, r23), hn::InterleaveUpper(kWords, r45, r67), columns + 4);
  }

  static HWY_INLINE Words activity(const Words* p) {
    const Words outer = p[0] - p[3];
    return hn::ShiftRight<3>(outer + outer - (p[1] - p[2]) * hn::Set(kWords, 5) + hn::Set(kWords, 4));
  }

  // Eight lines, a lane each. The edge lies between p[3] and p[4].
  HWY_INLINE bool filter(Words (&p)[8]) const {
    const Words step = p[3] - p[4];
    const Words limit = hn::ShiftRight<1>(hn::Abs(step));
    const Words a0 = activity(p + 2);
    const Words size = hn::Abs(a0);
    const Words excess = size - hn::Min(hn::Abs(activity(p)), hn::Abs(activity(p + 4)));
    const Words own =
        hn::VecFromMask(kWords, hn::Min(hn::Min(quant_ - size, excess), limit) > hn::Zero(kWords));
    const Words qualified = own & hn::TableLookupBytes(own, deciding_);
    if (hn::AllFalse(kWords, hn::MaskFromVec(qualified))) return false;
    // The change opposes a0, and is made only when that narrows the step.
    const Words amount = hn::Min(hn::ShiftRight<3>(excess * hn::Set(kWords, 5)), limit);
    const Words sign = hn::ShiftRight<15>(step);
    const Words change = ((amount ^ sign) - sign) & qualified & hn::ShiftRight<15>(a0 ^ step);
    p[3] -= change;
    p[4] += change;
    return true;
  }

 private:
  const Words quant_;
  const Words deciding_;
};

}  // namespace kpix::wmv
