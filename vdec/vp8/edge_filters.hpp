// The filters across one edge (RFC 6386, 15.2 and 15.3), for 16 lines at once and without leaving bytes. `q`
// points at the vector of q0 samples in an array, so q[-1] is p0.
#pragma once

#include "vdec/vp8/macroblock.hpp"

namespace kpix::vp8 {

// One byte for each line. Records of the decoder hold them, so they are of U8 alone, which is aligned alike
// in every build.
struct Limits {
  U8 edge, interior, variance;
};

enum class Filter { kSimple, kInner, kMacroblock };

// How many samples on each side a filter may change.
constexpr int reach(Filter filter) {
  return filter == Filter::kSimple ? 1 : filter == Filter::kInner ? 2 : 3;
}

template <class V>
using Signed = hn::Vec<hn::RebindToSigned<hn::DFromV<V>>>;

template <class V>
HWY_INLINE Signed<V> centred(V v) {
  const hn::DFromV<V> d;
  return hn::BitCast(hn::RebindToSigned<decltype(d)>(), v ^ hn::Set(d, 128));
}

template <class S>
HWY_INLINE auto uncentred(S v) {
  const hn::RebindToUnsigned<hn::DFromV<S>> d;
  return hn::BitCast(d, v) ^ hn::Set(d, 128);
}

// Moves the samples at this distance from the edge towards each other.
template <class V>
HWY_INLINE void approach(V* q, int index, Signed<V> p_step, Signed<V> q_step) {
  q[-1 - index] = uncentred(hn::SaturatedAdd(centred(q[-1 - index]), p_step));
  q[index] = uncentred(hn::SaturatedSub(centred(q[index]), q_step));
}

// Gives the step of q0.
template <class V>
HWY_INLINE Signed<V> adjust_nearest(V* q, Signed<V> gap) {
  const hn::DFromV<Signed<V>> d;
  const Signed<V> q_step = hn::ShiftRight<3>(hn::SaturatedAdd(gap, hn::Set(d, 4)));
  approach(q, 0, hn::ShiftRight<3>(hn::SaturatedAdd(gap, hn::Set(d, 3))), q_step);
  return q_step;
}

// The bytes of each 128-bit block of the two vectors, saturated, in the order of zip_lower and zip_upper.
template <class W>
HWY_INLINE auto narrow_blocks(W lower, W upper) {
  if constexpr (sizeof(W) == sizeof(I16)) {
    return narrow_signed(lower, upper);
  } else {
#if HWY_ARCH_X86_64 && HWY_TARGET <= HWY_AVX2
    return hn::Vec256<int8_t>{_mm256_packs_epi16(lower.raw, upper.raw)};
#endif
  }
}

// Steps of (27, 18 and 9 times the gap + 63) >> 7. The vector product rounds halves up, so it is taken of
// the negated weight, and the samples move apart by it.
template <class V>
HWY_INLINE void adjust_widely(V* q, Signed<V> gap) {
  const hn::RepartitionToWide<hn::DFromV<Signed<V>>> wide;
  const auto upper = hn::ShiftRight<8>(hn::BitCast(wide, zip_upper<int8_t>(gap, gap)));
  const auto lower = [&] {
    if constexpr (sizeof(V) == sizeof(U8)) return hn::PromoteTo(wide, hn::LowerHalf(gap));
    return hn::ShiftRight<8>(hn::BitCast(wide, zip_lower<int8_t>(gap, gap)));
  }();
  KPIX_UNROLL for (int i = 0; i < 3; ++i) {
    const auto weight = hn::Set(wide, static_cast<int16_t>(-9 * (3 - i) * 256));
    const Signed<V> step =
        narrow_blocks(hn::MulFixedPoint15(lower, weight), hn::MulFixedPoint15(upper, weight));
    q[-1 - i] = uncentred(hn::SaturatedSub(centred(q[-1 - i]), step));
    q[i] = uncentred(hn::SaturatedAdd(centred(q[i]), step));
  }
}

// The limits are those of Limits, in vectors of type V.
template <Filter Kind, class V, class L>
HWY_INLINE void filter_edge(V* q, const L& limits) {
  const hn::DFromV<V> d;
  const hn::RebindToSigned<decltype(d)> ds;
  const V nearest = distance(q[-1], q[0]);
  V excess = hn::SaturatedSub(
      hn::SaturatedAdd(hn::SaturatedAdd(nearest, nearest), hn::ShiftRight<1>(distance(q[-2], q[1]))),
      limits.edge);
  Signed<V> calm = hn::Zero(ds);  // all ones where the variance is not high
  if constexpr (Kind != Filter::kSimple) {
    const V variance = hn::Max(distance(q[-2], q[-1]), distance(q[1], q[0]));
    // The samples before the edge come last, since they wait for the previous edge.
    const V after = hn::Max(variance, hn::Max(distance(q[3], q[2]), distance(q[2], q[1])));
    const V before = hn::Max(distance(q[-4], q[-3]), distance(q[-3], q[-2]));
    excess |= hn::SaturatedSub(hn::Max(after, before), limits.interior);
    calm = hn::BitCast(ds, where_zero(hn::SaturatedSub(variance, limits.variance)));
  }

  Signed<V> gap = hn::SaturatedSub(centred(q[-2]), centred(q[1]));
  if constexpr (Kind == Filter::kInner) gap = hn::AndNot(calm, gap);
  const Signed<V> step = hn::SaturatedSub(centred(q[0]), centred(q[-1]));
  gap = hn::SaturatedAdd(hn::SaturatedAdd(hn::SaturatedAdd(gap, step), step), step) &
        hn::BitCast(ds, where_zero(excess));

  if constexpr (Kind == Filter::kMacroblock) {
    adjust_nearest(q, hn::AndNot(calm, gap));
    adjust_widely(q, gap & calm);
  } else if (const Signed<V> inner = adjust_nearest(q, gap); Kind == Filter::kInner) {
    const Signed<V> half = centred(hn::AverageRound(uncentred(inner), hn::Set(d, 128))) & calm;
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
