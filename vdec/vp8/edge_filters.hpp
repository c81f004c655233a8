// The filters across one edge (RFC 6386, 15.2 and 15.3), for 16 lines at once and without leaving bytes. `q`
// points at the vector of q0 samples in an array, so q[-1] is p0.
#pragma once

#include "vdec/vp8/macroblock.hpp"

namespace kpix::vp8 {

struct Limits {
  U8 edge, interior, variance;
};

enum class Filter { kSimple, kInner, kMacroblock };

// How many samples on each side a filter may change.
constexpr int reach(Filter filter) {
  return filter == Filter::kSimple ? 1 : filter == Filter::kInner ? 2 : 3;
}

using I8 = hn::Vec128<int8_t>;
inline constexpr hn::Full128<int8_t> kI8;

HWY_INLINE I8 centred(U8 v) { return hn::BitCast(kI8, v ^ splat(128)); }
HWY_INLINE U8 uncentred(I8 v) { return hn::BitCast(kU8, v) ^ splat(128); }

// Moves the samples at this distance from the edge towards each other.
HWY_INLINE void approach(U8* q, int index, I8 p_step, I8 q_step) {
  q[-1 - index] = uncentred(hn::SaturatedAdd(centred(q[-1 - index]), p_step));
  q[index] = uncentred(hn::SaturatedSub(centred(q[index]), q_step));
}

// Gives the step of q0.
HWY_INLINE I8 adjust_nearest(U8* q, I8 gap) {
  const I8 q_step = hn::ShiftRight<3>(hn::SaturatedAdd(gap, hn::Set(kI8, 4)));
  approach(q, 0, hn::ShiftRight<3>(hn::SaturatedAdd(gap, hn::Set(kI8, 3))), q_step);
  return q_step;
}

// Steps of (27, 18 and 9 times the gap + 63) >> 7. The vector product rounds halves up, so it is taken of
// the negated weight, and the samples move apart by it.
HWY_INLINE void adjust_widely(U8* q, I8 gap) {
  const I16 lower = hn::PromoteTo(kI16, hn::LowerHalf(gap));
  const I16 upper = hn::ShiftRight<8>(hn::BitCast(kI16, zip_upper<int8_t>(gap, gap)));
  KPIX_UNROLL for (int i = 0; i < 3; ++i) {
    const I16 weight = splat16(-9 * (3 - i) * 256);
    const I8 step = narrow_signed(hn::MulFixedPoint15(lower, weight), hn::MulFixedPoint15(upper, weight));
    q[-1 - i] = uncentred(hn::SaturatedSub(centred(q[-1 - i]), step));
    q[i] = uncentred(hn::SaturatedAdd(centred(q[i]), step));
  }
}

template <Filter Kind>
HWY_INLINE void filter_edge(U8* q, const Limits& limits) {
  const U8 nearest = distance(q[-1], q[0]);
  U8 excess = hn::SaturatedSub(
      hn::SaturatedAdd(hn::SaturatedAdd(nearest, nearest), hn::ShiftRight<1>(distance(q[-2], q[1]))),
      limits.edge);
  I8 calm = hn::Zero(kI8);  // all ones where the variance is not high
  if constexpr (Kind != Filter::kSimple) {
    const U8 variance = hn::Max(distance(q[-2], q[-1]), distance(q[1], q[0]));
    // The samples before the edge come last, since they wait for the previous edge.
    const U8 after = hn::Max(variance, hn::Max(distance(q[3], q[2]), distance(q[2], q[1])));
    const U8 before = hn::Max(distance(q[-4], q[-3]), distance(q[-3], q[-2]));
    excess |= hn::SaturatedSub(hn::Max(after, before), limits.interior);
    calm = hn::BitCast(kI8, where_zero(hn::SaturatedSub(variance, limits.variance)));
  }

  I8 gap = hn::SaturatedSub(centred(q[-2]), centred(q[1]));
  if constexpr (Kind == Filter::kInner) gap = hn::AndNot(calm, gap);
  const I8 step = hn::SaturatedSub(centred(q[0]), centred(q[-1]));
  gap = hn::SaturatedAdd(hn::SaturatedAdd(hn::SaturatedAdd(gap, step), step), step) &
        hn::BitCast(kI8, where_zero(excess));

  if constexpr (Kind == Filter::kMacroblock) {
    adjust_nearest(q, hn::AndNot(calm, gap));
    adjust_widely(q, gap & calm);
  } else if (const I8 inner = adjust_nearest(q, gap); Kind == Filter::kInner) {
    const I8 half = centred(hn::AverageRound(uncentred(inner), splat(128))) & calm;
    approach(q, 1, half, half);
  }
}

// The top edge and the left edge of an area, in place.
template <Filter Kind, int Size>
[[gnu::noinline]] void filter_top(const Area<Size> area, const Limits& limits) {
  U8 rows[8];
  area.load_rows(rows + 4, -4, 4);
  filter_edge<Kind>(rows + 4, limits);
  area.store_rows(rows + 4, -reach(Kind), reach(Kind));
}

template <Filter Kind, int Size>
[[gnu::noinline]] void filter_left(const Area<Size> area, const Limits& limits) {
  U8 columns[8];
  area.load_columns(columns + 4, -4);
  area.load_columns(columns + 4, 0);
  filter_edge<Kind>(columns + 4, limits);
  area.store_columns(columns + 4, -4);
  area.store_columns(columns + 4, 0);
}

}  // namespace kpix::vp8
