// The filters across one edge (ITU-T H.264, 8.7.2.3 and 8.7.2.4), for 16 lines at once and without leaving
// bytes. `q` points at the vector of q0 samples in an array, so q[-1] is p0.
#pragma once

#include "vdec/support/vectors.hpp"

namespace kpix::h264 {

struct Thresholds {
  U8 alpha, beta, tc0;
};

// Not 0 where a and b are less than `limit` apart.
HWY_INLINE U8 closeness(U8 a, U8 b, U8 limit) { return hn::SaturatedSub(limit, distance(a, b)); }

// All ones in the lines that stay as they are.
HWY_INLINE U8 untouched_lines(const U8* q, const Thresholds& limits) {
  const U8 sides = hn::Max(distance(q[-2], q[-1]), distance(q[1], q[0]));
  return where_zero(hn::Min(closeness(q[-1], q[0], limits.alpha), hn::SaturatedSub(limits.beta, sides)));
}

// Moves p0 and q0 by (q0 - p0 + ((p1 - q1) >> 2) + 1) >> 1, at most by `tc`. The sums saturate only beyond
// the largest tC.
HWY_INLINE void close_gap(U8* q, U8 tc) {
  constexpr hn::Full128<int8_t> d;
  const U8 middle = splat(128);
  const auto step = hn::SaturatedSub(hn::BitCast(d, q[0] ^ middle), hn::BitCast(d, q[-1] ^ middle));
  const U8 outer = hn::ShiftRight<1>(hn::AverageRound(q[-2], hn::Not(q[1]))) - splat(64);
  const U8 delta =
      hn::AverageRound(hn::BitCast(kU8, hn::SaturatedAdd(step, hn::BitCast(d, outer))) ^ middle, middle);
  const U8 up = hn::Min(hn::SaturatedSub(delta, middle), tc),
           down = hn::Min(hn::SaturatedSub(middle, delta), tc);
  q[-1] = hn::SaturatedSub(hn::SaturatedAdd(q[-1], up), down);
  q[0] = hn::SaturatedSub(hn::SaturatedAdd(q[0], down), up);
}

HWY_INLINE void filter_luma(U8* q, const Thresholds& limits) {
  const U8 untouched = untouched_lines(q, limits);
  const U8 centre = hn::AverageRound(q[-1], q[0]);
  const U8 rough_p = where_zero(closeness(q[-3], q[-1], limits.beta));
  const U8 rough_q = where_zero(closeness(q[2], q[0], limits.beta));
  const auto second = [&](U8 sample, U8 outer, U8 rough) {
    const U8 reach = hn::AndNot(untouched | rough, limits.tc0);
    return hn::Clamp(average_down(outer, centre), hn::SaturatedSub(sample, reach),
                     hn::SaturatedAdd(sample, reach));
  };
  const U8 p1 = second(q[-2], q[-3], rough_p), q1 = second(q[1], q[2], rough_q);
  close_gap(q, hn::AndNot(untouched, limits.tc0 + splat(2) + rough_p + rough_q));
  q[-2] = p1;
  q[1] = q1;
}

// Nested means give `sum` >> Shift or one more; the sum's low byte tells which.
template <int Shift>
HWY_INLINE U8 corrected(U8 mean, U8 sum) {
  const U8 low_bit = hn::BitCast(kU8, hn::ShiftRight<Shift>(hn::BitCast(kI16, sum)));
  return mean - ((mean ^ low_bit) & splat(1));
}

// One side of an edge of strength 4: s[0], s[Step] ... lead away from it, and o0 and o1 lie across it.
template <int Step>
HWY_INLINE void filter_strong_side(U8* s, U8 o0, U8 o1, U8 untouched, U8 wide_gap, U8 beta) {
  const U8 s0 = s[0], s1 = s[Step], s2 = s[2 * Step], s3 = s[3 * Step];
  const U8 weak = untouched | wide_gap | where_zero(closeness(s2, s0, beta));
  const U8 centre = hn::AverageRound(s0, o0);
  const U8 inner = s1 + s0 + o0 + splat(2), four = inner + s2, outer = s3 + s2 + splat(1);
  const U8 mean_of_four = hn::AverageRound(hn::AverageRound(s2, s1), centre);
  const U8 first = hn::AverageRound(hn::AverageRound(hn::AverageRound(s2, o1), s1), centre);
  const U8 third = hn::AverageRound(hn::AverageRound(s3, s2), mean_of_four);
  s[0] = unless(weak, unless(untouched, s0, smooth(s0, s1, o1)), corrected<3>(first, four + inner + o1));
  s[Step] = unless(weak, s1, corrected<2>(mean_of_four, four));
  s[2 * Step] = unless(weak, s2, corrected<3>(third, four + outer + outer));
}

HWY_INLINE void filter_luma_strongly(U8* q, const Thresholds& limits) {
  const U8 untouched = untouched_lines(q, limits);
  const U8 p0 = q[-1], p1 = q[-2];
  const U8 wide_gap = where_zero(closeness(p0, q[0], hn::ShiftRight<2>(limits.alpha) + splat(2)));
  filter_strong_side<-1>(q - 1, q[0], q[1], untouched, wide_gap, limits.beta);
  filter_strong_side<1>(q, p0, p1, untouched, wide_gap, limits.beta);
}

HWY_INLINE void filter_chroma(U8* q, const Thresholds& limits) {
  close_gap(q, hn::AndNot(untouched_lines(q, limits), limits.tc0 + splat(1)));
}

HWY_INLINE void filter_chroma_strongly(U8* q, const Thresholds& limits) {
  const U8 untouched = untouched_lines(q, limits);
  q[-1] = unless(untouched, q[-1], smooth(q[-1], q[-2], q[1]));
  q[0] = unless(untouched, q[0], smooth(q[0], q[1], q[-2]));
}

}  // namespace kpix::h264
