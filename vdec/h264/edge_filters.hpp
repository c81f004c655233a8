// The filters across one edge (ITU-T H.264, 8.7.2.3 and 8.7.2.4), for 16 lines at once and without leaving
// bytes. `q` points at the vector of q0 samples in an array, so q[-1] is p0. A vector of 256 bits holds the
// lines of two macroblocks, one in each half.
#pragma once

#include "vdec/support/vectors.hpp"

namespace kpix::h264 {

template <class V>
struct ThresholdsOf {
  V alpha, beta, tc0;
};
using Thresholds = ThresholdsOf<hn::Vec128<uint8_t>>;

// Every byte `Value`. On x86 it comes from memory: compilers build such constants in registers again for each
// use, with three instructions that compete with the shuffles.
template <uint8_t Value>
struct alignas(32) Repeated {
  uint8_t bytes[32];
};
template <uint8_t Value>
inline constexpr Repeated<Value> kRepeated = [] {
  Repeated<Value> repeated{};
  for (uint8_t& byte : repeated.bytes) byte = Value;
  return repeated;
}();

template <uint8_t Value, class V>
HWY_INLINE V repeated() {
#if HWY_ARCH_X86 && HWY_TARGET != HWY_EMU128
  const uint8_t* bytes = kRepeated<Value>.bytes;
  asm("" : "+r"(bytes));
  return hn::Load(hn::DFromV<V>(), bytes);
#else
  return splat_as<V>(Value);
#endif
}

// Bytes shifted right. x86 shifts only wider lanes, and the bits that cross into a byte are masked off.
template <int Shift, class V>
HWY_INLINE V shifted_right(V v) {
#if HWY_ARCH_X86 && HWY_TARGET != HWY_EMU128
  constexpr hn::DFromV<V> d;
  return hn::BitCast(d, hn::ShiftRight<Shift>(hn::BitCast(hn::Repartition<uint16_t, decltype(d)>(), v))) &
         repeated<(UINT8_MAX >> Shift), V>();
#else
  return hn::ShiftRight<Shift>(v);
#endif
}

// Not 0 where a and b are less than `limit` apart.
template <class V>
HWY_INLINE V closeness(V a, V b, V limit) {
  return hn::SaturatedSub(limit, distance(a, b));
}

// All ones in the lines that stay as they are.
template <class V>
HWY_INLINE V untouched_lines(const V* q, const ThresholdsOf<V>& limits) {
  const V sides = hn::Max(distance(q[-2], q[-1]), distance(q[1], q[0]));
  return where_zero(hn::Min(closeness(q[-1], q[0], limits.alpha), hn::SaturatedSub(limits.beta, sides)));
}

// Moves p0 and q0 by (q0 - p0 + ((p1 - q1) >> 2) + 1) >> 1, at most by `tc`. The sums saturate only beyond
// the largest tC.
template <class V>
HWY_INLINE void close_gap(V* q, V tc) {
  constexpr hn::RebindToSigned<hn::DFromV<V>> d;
  const V middle = repeated<128, V>();
  const auto step = hn::SaturatedSub(hn::BitCast(d, q[0] ^ middle), hn::BitCast(d, q[-1] ^ middle));
  const V outer = shifted_right<1>(hn::AverageRound(q[-2], hn::Not(q[1]))) - repeated<64, V>();
  const V delta = hn::AverageRound(
      hn::BitCast(hn::DFromV<V>(), hn::SaturatedAdd(step, hn::BitCast(d, outer))) ^ middle, middle);
  const V up = hn::Min(hn::SaturatedSub(delta, middle), tc),
          down = hn::Min(hn::SaturatedSub(middle, delta), tc);
  q[-1] = hn::SaturatedSub(hn::SaturatedAdd(q[-1], up), down);
  q[0] = hn::SaturatedSub(hn::SaturatedAdd(q[0], down), up);
}

template <class V>
HWY_INLINE void filter_luma(V* q, const ThresholdsOf<V>& limits) {
  const V untouched = untouched_lines(q, limits);
  const V centre = hn::AverageRound(q[-1], q[0]);
  const V rough_p = where_zero(closeness(q[-3], q[-1], limits.beta));
  const V rough_q = where_zero(closeness(q[2], q[0], limits.beta));
  const auto second = [&](V sample, V outer, V rough) {
    const V reach = hn::AndNot(untouched | rough, limits.tc0);
    return hn::Clamp(average_down(outer, centre, repeated<1, V>()), hn::SaturatedSub(sample, reach),
                     hn::SaturatedAdd(sample, reach));
  };
  // close_gap changes only p0 and q0, which the new p1 and q1 do not read: computed after it, they hold
  // fewer registers at once.
  close_gap(q, hn::AndNot(untouched, limits.tc0 + repeated<2, V>() + rough_p + rough_q));
  q[-2] = second(q[-2], q[-3], rough_p);
  q[1] = second(q[1], q[2], rough_q);
}

// Nested means give `sum` >> Shift or one more; the sum's low byte tells which.
template <int Shift, class V>
HWY_INLINE V corrected(V mean, V sum) {
  constexpr hn::DFromV<V> d;
  const V low_bit =
      hn::BitCast(d, hn::ShiftRight<Shift>(hn::BitCast(hn::Repartition<int16_t, decltype(d)>(), sum)));
  return mean - ((mean ^ low_bit) & repeated<1, V>());
}

// One side of an edge of strength 4: s[0], s[Step] ... lead away from it, and o0 and o1 lie across it.
template <int Step, class V>
HWY_INLINE void filter_strong_side(V* s, V o0, V o1, V untouched, V wide_gap, V beta) {
  const V s0 = s[0], s1 = s[Step], s2 = s[2 * Step], s3 = s[3 * Step];
  const V weak = untouched | wide_gap | where_zero(closeness(s2, s0, beta));
  const V centre = hn::AverageRound(s0, o0);
  const V inner = s1 + s0 + o0 + repeated<2, V>(), four = inner + s2, outer = s3 + s2 + repeated<1, V>();
  const V mean_of_four = hn::AverageRound(hn::AverageRound(s2, s1), centre);
  const V first = hn::AverageRound(hn::AverageRound(hn::AverageRound(s2, o1), s1), centre);
  const V third = hn::AverageRound(hn::AverageRound(s3, s2), mean_of_four);
  s[0] = unless(weak, unless(untouched, s0, smooth(s0, s1, o1, repeated<1, V>())),
                corrected<3>(first, four + inner + o1));
  s[Step] = unless(weak, s1, corrected<2>(mean_of_four, four));
  s[2 * Step] = unless(weak, s2, corrected<3>(third, four + outer + outer));
}

template <class V>
HWY_INLINE void filter_luma_strongly(V* q, const ThresholdsOf<V>& limits) {
  const V untouched = untouched_lines(q, limits);
  const V p0 = q[-1], p1 = q[-2];
  const V wide_gap = where_zero(closeness(p0, q[0], shifted_right<2>(limits.alpha) + repeated<2, V>()));
  filter_strong_side<-1>(q - 1, q[0], q[1], untouched, wide_gap, limits.beta);
  filter_strong_side<1>(q, p0, p1, untouched, wide_gap, limits.beta);
}

template <class V>
HWY_INLINE void filter_chroma(V* q, const ThresholdsOf<V>& limits) {
  close_gap(q, hn::AndNot(untouched_lines(q, limits), limits.tc0 + repeated<1, V>()));
}

template <class V>
HWY_INLINE void filter_chroma_strongly(V* q, const ThresholdsOf<V>& limits) {
  const V untouched = untouched_lines(q, limits);
  q[-1] = unless(untouched, q[-1], smooth(q[-1], q[-2], q[1], repeated<1, V>()));
  q[0] = unless(untouched, q[0], smooth(q[0], q[1], q[-2], repeated<1, V>()));
}

}  // namespace kpix::h264
