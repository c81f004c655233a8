// The deblocking filter of RealVideo 4, two segments of four lines at a time.
#include "vdec/realvideo/decoder.hpp"
#include "vdec/realvideo/krvxxt.h"
#include "vdec/support/vectors.hpp"

namespace kpix::realvideo {
namespace {

using Mask = hn::Mask128<int16_t>;

// By quantiser. The limits are those of intra macroblocks.
constexpr uint8_t kAlphas[] = {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 122, 96, 75, 59, 47, 37,
                               29,  23,  18,  15,  13,  11,  10,  9,   8,   7,   6,   5,  4,  3,  2,  1};
constexpr uint8_t kBetas[] = {0, 0, 0, 0, 0, 0, 0,  0,  3,  3,  3,  4,  4,  4,  6,  6,
                              6, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 13, 14, 15, 16, 17};
constexpr uint8_t kLimits[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1,
                               1, 2, 2, 2, 2, 3, 3, 3, 4, 4, 5, 5, 5, 7, 8, 9};

// By place along a macroblock's edge, for each side of it.
constexpr int16_t kDitherP[] = {64, 80, 32, 96, 48, 80, 64, 48, 80, 64, 80, 48, 96, 32, 80, 64};
constexpr int16_t kDitherQ[] = {64, 48, 96, 32, 80, 48, 48, 64, 64, 64, 80, 48, 32, 96, 48, 64};

// Eight lines across an edge, which lies between p0 and q0.
struct Lines {
  // The first segment's four lines fill the lower lanes and the second's the upper ones.
  I16 p3, p2, p1, p0, q0, q1, q2, q3;
};

// The first sample behind the edge in each segment. The two may be the same.
struct Pair {
  uint8_t* first;
  uint8_t* second;
  ptrdiff_t stride;
};

struct HorizontalEdge : Pair {
  HWY_INLINE I16 load(int row) const {
    const hn::Full32<uint8_t> four;
    return hn::PromoteTo(kI16, hn::Combine(kHalfU8, hn::LoadU(four, second + row * stride),
                                           hn::LoadU(four, first + row * stride)));
  }

  HWY_INLINE void store(I16 values, int row) const {
    const hn::Full32<uint8_t> four;
    // Narrowing saturates to 0 to 255, which WeakFilter relies on. Where both segments are the
    // same place, the halves hold equal values and the second store repeats the first.
    const auto samples = hn::DemoteTo(kHalfU8, values);
    hn::StoreU(hn::LowerHalf(samples), four, first + row * stride);
    hn::StoreU(hn::UpperHalf(four, samples), four, second + row * stride);
  }
};

// Two segments side by side.
struct WideEdge {
  HWY_INLINE I16 load(int row) const { return load_widened(at + row * stride); }
  HWY_INLINE void store(I16 values, int row) const { store_saturated(values, at + row * stride); }

  uint8_t* at;
  ptrdiff_t stride;
};

// Rows of the frame run across this edge, so one load cannot fetch the samples at one distance
// from it. The overloads of load, store_inner and store_all for this type transpose instead, and
// are preferred to the templates.
struct VerticalEdge : Pair {};

template <class Edge>
HWY_INLINE Lines load(const Edge& edge) {
  return {edge.load(-4), edge.load(-3), edge.load(-2), edge.load(-1),
          edge.load(0),  edge.load(1),  edge.load(2),  edge.load(3)};
}

template <class Edge>
HWY_INLINE void store_inner(const Lines& lines, const Edge& edge) {
  edge.store(lines.p1, -2);
  edge.store(lines.p0, -1);
  edge.store(lines.q0, 0);
  edge.store(lines.q1, 1);
}

template <class Edge>
HWY_INLINE void store_all(const Lines& lines, const Edge& edge) {
  store_inner(lines, edge);
  edge.store(lines.p2, -3);
  edge.store(lines.q2, 2);
}

// Reads p3 to q3 from each of eight rows. The samples travel in pairs, p3 with p2 and so on,
// through three rounds of interleaving, until a vector holds the same pair from all eight rows and
// can be split in two.
HWY_INLINE Lines load(const VerticalEdge& edge) {
  const auto row = [&](const uint8_t* segment, int y) {
    return hn::BitCast(kI16, load8(segment + y * edge.stride - 4));
  };
  const auto four_rows = [&](const uint8_t* segment) {
    return zip<uint32_t>(zip<uint16_t>(row(segment, 0), row(segment, 1)).first,
                         zip<uint16_t>(row(segment, 2), row(segment, 3)).first);
  };
  const auto first = four_rows(edge.first), second = four_rows(edge.second);
  const auto [p32, p10] = zip<uint64_t>(first.first, second.first);
  const auto [q01, q23] = zip<uint64_t>(first.second, second.second);
  return {first_of(p32), second_of(p32), first_of(p10), second_of(p10),
          first_of(q01), second_of(q01), first_of(q23), second_of(q23)};
}

// The weak filter may leave values outside 0 to 255, and the stores of a vertical edge write bytes
// that are already packed, so the clamp has to happen here.
HWY_INLINE I16 saturated_pair(I16 first, I16 second) {
  return pair_up(clamp_to_sample(first), clamp_to_sample(second));
}

HWY_INLINE void store_inner(const Lines& lines, const VerticalEdge& edge) {
  const auto store_rows = [&](I16 rows, uint8_t* segment) {
    store_quarters(hn::BitCast(kU8, rows), segment - 2, edge.stride);
  };
  const auto [first, second] =
      zip<uint16_t>(saturated_pair(lines.p1, lines.p0), saturated_pair(lines.q0, lines.q1));
  store_rows(first, edge.first);
  store_rows(second, edge.second);
}

// Writes whole rows of eight samples, so p3 and q3 go back unchanged. p2 and q2 need no clamp:
// WeakFilter leaves them alone, and filter_strongly makes them means whose weights add up to 128.
HWY_INLINE void store_all(const Lines& lines, const VerticalEdge& edge) {
  const auto store_rows = [&](I16 rows, uint8_t* upper) {
    store_halves(hn::BitCast(kU8, rows), upper - 4, upper + edge.stride - 4);
  };
  const auto store_segment = [&](I16 p, I16 q, uint8_t* segment) {
    const auto [upper, lower] = zip<uint32_t>(p, q);
    store_rows(upper, segment);
    store_rows(lower, segment + 2 * edge.stride);
  };
  const auto p = zip<uint16_t>(pair_up(lines.p3, lines.p2), saturated_pair(lines.p1, lines.p0));
  const auto q = zip<uint16_t>(saturated_pair(lines.q0, lines.q1), pair_up(lines.q2, lines.q3));
  store_segment(p.first, q.first, edge.first);
  store_segment(p.second, q.second, edge.second);
}

// Moves p0 and q0 towards each other by delta and lets p1 and q1 follow. Take quantiser 20 at an
// inner edge, with samples of 60 before it and 68 behind: delta is (32 - 8 + 4) >> 3 = 3, within
// its limit of 5, so p0 and q0 become 63 and 65. Then p1 moves by 2 to 62, and q1 by 1 to 67.
struct WeakFilter {
  // Leaves the saturation to the store.
  HWY_INLINE void operator()(Lines& s) const {
    const I16 step = s.q0 - s.p0;
    // A larger step counts as part of the picture and stays. At alpha 13, steps up to 29 are
    // filtered when both sides are level and up to 39 otherwise. The product with alpha is at most
    // 128 * 255 = 32640, which fits in 16 bits.
    const I16 bound = hn::IfThenElse(both, splat16(384), splat16(512));
    const Mask changes = hn::And(hn::AndNot(step == splat16(0), lines), alpha * hn::Abs(step) < bound);
    const I16 outer = hn::IfThenElseZero(both, s.p1 - s.q1);
    const I16 delta =
        clamp_around_zero(hn::ShiftRight<3>(hn::ShiftLeft<2>(step) + outer + splat16(4)), limit);
    const auto second_change = [&](Mask side, I16 near, I16 far, I16 adjustment, I16 side_limit) {
      const I16 amount = clamp_around_zero(hn::ShiftRight<1>(near + far + adjustment), side_limit);
      return hn::IfThenElseZero(hn::AndNot(hn::Abs(far) > beta, hn::And(changes, side)), amount);
    };
    // p1 and q1 go first, since their differences need p0 and q0 as they were before delta.
    s.p1 -= second_change(p_side, s.p1 - s.p0, s.p1 - s.p2, hn::Neg(delta), p_limit);
    s.q1 -= second_change(q_side, s.q1 - s.q0, s.q1 - s.q2, delta, q_limit);
    s.p0 += hn::IfThenElseZero(changes, delta);
    s.q0 -= hn::IfThenElseZero(changes, delta);
  }

  Mask lines, both, p_side, q_side;
  I16 alpha, beta, limit, p_limit, q_limit;
};

// Where each segment begins in the dither tables.
struct Dither {
  HWY_INLINE I16 from(const int16_t* table) const {
    const hn::Full64<int16_t> four;
    return hn::Combine(kI16, hn::LoadU(four, table + second), hn::LoadU(four, table + first));
  }

  int first, second;
};

HWY_INLINE void filter_strongly(Lines& s, Mask lines, I16 alpha, I16 limit, Dither dither, bool luma) {
  const I16 step = s.q0 - s.p0, size = alpha * hn::Abs(step);
  const Mask changes = hn::And(hn::AndNot(step == splat16(0), lines), size < splat16(256));
  // How far a sample may move: freely while alpha * |step| is below 128, by the limit while it is
  // below 256. Elsewhere it is 0, so the clamp returns the old sample and the line stays as it
  // was.
  const I16 reach =
      hn::IfThenElseZero(changes, hn::IfThenElse(size < splat16(128), splat16(UINT8_MAX), limit));
  // The weights are 3 * 26 + 2 * 25 = 128, hence the shift by 7. The largest sum, 128 * 255 + 96,
  // still fits in 16 bits.
  const auto smoothed = [&](I16 old, I16 inner, I16 outer, I16 rounding) {
    return hn::Clamp(hn::ShiftRight<7>(inner * splat16(26) + outer * splat16(25) + rounding), old - reach,
                     old + reach);
  };
  // An addend of 64 would round to nearest; the dither shifts it by up to 32, a quarter of a
  // sample, from line to line.
  const I16 p_dither = dither.from(kDitherP), q_dither = dither.from(kDitherQ);
  // p0 and q0 wait in locals until p1 and q1 are done: p1 is made from the new p0 but the old q0,
  // and q1 from the new q0 but the old p0.
  const I16 p0 = smoothed(s.p0, s.p1 + s.p0 + s.q0, s.p2 + s.q1, p_dither);
  const I16 q0 = smoothed(s.q0, s.p0 + s.q0 + s.q1, s.p1 + s.q2, q_dither);
  s.p1 = smoothed(s.p1, s.p2 + s.p1 + p0, s.p3 + s.q0, p_dither);
  s.q1 = smoothed(s.q1, s.q2 + s.q1 + q0, s.p0 + s.q3, q_dither);
  s.p0 = p0;
  s.q0 = q0;
  if (!luma) return;
  const auto third = [&](I16 x3, I16 x2, I16 x1, I16 x0) {
    const I16 sum = (x3 + x2 + x1) * splat16(26) + (x2 + x0) * splat16(25) + splat16(64);
    return hn::IfThenElse(changes, hn::ShiftRight<7>(sum), x2);
  };
  // These build on the filtered p1, p0, q0 and q1, without dither or limit. At quantiser 20 a line
  // of 60 60 60 60 and 68 68 68 68 ends as 60 61 62 63 and 65 66 67 68.
  s.p2 = third(s.p3, s.p2, s.p1, s.p0);
  s.q2 = third(s.q3, s.q2, s.q1, s.q0);
}

// What a macroblock's quantiser means for one of its planes.
struct Thresholds {
  I16 alpha, beta, limit, smooth;
  bool luma;
};

// Whether the differences, summed over each segment, stay below the bound.
HWY_INLINE Mask is_level(I16 differences, I16 bound) {
  // The two swaps add the four differences into every lane of a segment, so its lines share one
  // verdict. The sum is signed, and differences of opposite sign cancel out.
  const I16 halves =
      differences + hn::BitCast(kI16, hn::Shuffle2301(hn::BitCast(hn::Full128<uint32_t>(), differences)));
  static constexpr Lanes kSwapNeighbours = {{2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13}};
  return hn::Abs(halves + shuffle(halves, kSwapNeighbours)) < bound;
}

HWY_INLINE WeakFilter choose_sides(const Lines& s, const Thresholds& t) {
  // Four times beta, because it is held against a sum over four lines. At quantiser 20, beta is 9
  // and the limit 2: with both sides level, delta may reach 5 and the change of p1 or q1 2; with
  // one side level, 2 and 1. A segment with neither side level is left alone.
  const I16 bound = hn::ShiftLeft<2>(t.beta);
  const Mask p_side = is_level(s.p1 - s.p0, bound), q_side = is_level(s.q1 - s.q0, bound);
  const Mask both = hn::And(p_side, q_side);
  const I16 half = hn::ShiftRight<1>(t.limit);
  const I16 side_limit = hn::IfThenElse(both, t.limit, half);
  const I16 limit = side_limit + hn::IfThenElse(both, splat16(3), splat16(1));
  return {hn::Or(p_side, q_side), both, p_side, q_side, t.alpha, t.beta, limit, side_limit, side_limit};
}

template <class Edge>
HWY_INLINE void filter_inner_edge(Edge edge, const Thresholds& t) {
  Lines lines = load(edge);
  choose_sides(lines, t)(lines);
  store_inner(lines, edge);
}

// The edge of a macroblock, where a smooth segment is filtered strongly.
template <class Edge>
HWY_INLINE void filter_outer_edge(Edge edge, const Thresholds& t, Dither dither) {
  Lines lines = load(edge);
  WeakFilter weak = choose_sides(lines, t);
  const Mask strong = hn::And(
      weak.both, hn::And(is_level(lines.p1 - lines.p2, t.smooth), is_level(lines.q1 - lines.q2, t.smooth)));
  // Strong segments are taken from the weak filter, so a segment passes through one of the two at
  // most.
  weak.lines = hn::AndNot(strong, weak.lines);
  if (!hn::AllFalse(kI16, strong)) filter_strongly(lines, strong, t.alpha, weak.limit, dither, t.luma);
  weak(lines);
  store_all(lines, edge);
}

// Block by block the order is: its lower edge, its left edge unless that is the macroblock's, the
// macroblock's upper edge, the macroblock's left edge. The order here differs only where no sample is shared,
// and keeps steps that wait for each other apart.
void filter_macroblock(const Decoder& decoder, int mb_x, int mb_y, const Thresholds& luma,
                       const Thresholds& chroma) {
  const ptrdiff_t stride = decoder.frame.luma_stride, chroma_stride = decoder.frame.chroma_stride;
  uint8_t* const y = decoder.origin(0, mb_x, mb_y);
  uint8_t* const u = decoder.origin(1, mb_x, mb_y);
  uint8_t* const v = decoder.origin(2, mb_x, mb_y);
  const auto eight_rows = [](uint8_t* at, ptrdiff_t step) { return VerticalEdge{{at, at + 4 * step, step}}; };
  const auto luma_top = [&](int x) {
    if (mb_y > 0) filter_outer_edge(HorizontalEdge{{y + x, y + x, stride}}, luma, {x, x});
  };
  const auto chroma_top = [&](int x) {
    // One call filters u and v, a segment each. The place is doubled because the dither tables
    // span sixteen luma samples.
    if (mb_y > 0) filter_outer_edge(HorizontalEdge{{u + x, v + x, chroma_stride}}, chroma, {2 * x, 2 * x});
  };

  for (int row = 4; row < kMacroblockSize; row += 4) {
    filter_inner_edge(WideEdge{y + row * stride, stride}, luma);
    filter_inner_edge(WideEdge{y + row * stride + kBlockSize, stride}, luma);
  }
  for (uint8_t* plane : {u, v}) filter_inner_edge(WideEdge{plane + 4 * chroma_stride, chroma_stride}, chroma);
  luma_top(0);
  chroma_top(0);
  if (mb_x > 0) {
    filter_outer_edge(eight_rows(y + kBlockSize * stride, stride), luma, {8, 12});
    filter_outer_edge(eight_rows(y, stride), luma, {0, 4});
    for (uint8_t* plane : {u, v}) filter_outer_edge(eight_rows(plane, chroma_stride), chroma, {0, 8});
  }
  for (int x = 4; x < kMacroblockSize; x += 4) {
    filter_inner_edge(eight_rows(y + x, stride), luma);
    filter_inner_edge(eight_rows(y + kBlockSize * stride + x, stride), luma);
    if (x < 12) filter_inner_edge(eight_rows((x == 4 ? u : v) + 4, chroma_stride), chroma);
    // Has to come after the vertical edge at x and before the one at x + 4, as each of them
    // changes two columns of this segment.
    luma_top(x);
  }
  // Covers columns 4 to 7 of both planes, so it waits until the loop has filtered the inner edge
  // of v, at x = 8.
  chroma_top(4);
}

Mask all_or_none(bool all) { return hn::FirstN(kI16, all ? 8 : 0); }

// The one segment fills both halves of the vectors, so it is computed twice and the same result
// stored twice.
template <class Edge>
void filter_one_strongly(uint8_t* q0, int stride, int alpha, int lims, int dither, bool chroma) {
  const Edge edge = {{q0, q0, stride}};
  Lines lines = load(edge);
  filter_strongly(lines, all_or_none(true), splat16(alpha), splat16(lims), {dither, dither}, !chroma);
  store_all(lines, edge);
}

template <class Edge>
HWY_NOINLINE void filter_one_weakly(uint8_t* q0, int stride, int alpha, int beta, int lims, int lim_p1,
                                    int lim_q1, bool both, bool p_side, bool q_side) {
  const Edge edge = {{q0, q0, stride}};
  Lines lines = load(edge);
  WeakFilter{all_or_none(true), all_or_none(both), all_or_none(p_side), all_or_none(q_side), splat16(alpha),
             splat16(beta),     splat16(lims),     splat16(lim_p1),     splat16(lim_q1)}(lines);
  store_inner(lines, edge);
}

}  // namespace
}  // namespace kpix::realvideo

using namespace kpix;
using namespace kpix::realvideo;

// Filters the frame in place, row by row. The left and upper edges of a macroblock change up to
// three samples of neighbours that were filtered before it, so the order of the loops is part of
// the result.
int krvxxtd_deblock_rv9(void* instance) {
  constexpr int kQcifMacroblocks = 99;
  const Decoder* decoder = handle_cast<Decoder>(instance);
  if (!decoder) return KPIXCD_ERR_ARG;
  // This too bounds a sum over four lines: a factor of 4 accepts a mean difference below beta as
  // smooth, 3 one below three quarters of beta. Chroma uses 3 at any frame size.
  const int luma_factor = decoder->mb_count() <= kQcifMacroblocks ? 4 : 3;
  for (int mb_y = 0; mb_y < decoder->mb_h; ++mb_y) {
    for (int mb_x = 0; mb_x < decoder->mb_w; ++mb_x) {
      const int qp = decoder->mb_info[mb_y * decoder->mb_w + mb_x].quantiser, beta = kBetas[qp];
      // With a beta of 0 is_level cannot hold, so filtering would change nothing. The macroblocks
      // to the right and below still filter the edges they share with this one, by their own
      // quantisers.
      if (beta == 0) continue;
      const Thresholds luma = {splat16(kAlphas[qp]), splat16(beta), splat16(kLimits[qp]),
                               splat16(luma_factor * beta), true};
      filter_macroblock(*decoder, mb_x, mb_y, luma,
                        {luma.alpha, luma.beta, luma.limit, splat16(3 * beta), false});
    }
  }
  return KPIXCD_OK;
}

// The dither argument is where to start in tables of 16 entries, of which four are read, so it
// runs from 0 to 12. The limit is used as given, without the 3 that choose_sides adds.
void krvxxt_dbf_4h1(uint8_t* q0, int stride, int alpha, int lims, int dither, int chroma) {
  filter_one_strongly<HorizontalEdge>(q0, stride, alpha, lims, dither, chroma);
}

void krvxxt_dbf_4v1(uint8_t* q0, int stride, int alpha, int lims, int dither, int chroma) {
  filter_one_strongly<VerticalEdge>(q0, stride, alpha, lims, dither, chroma);
}

// Treats both sides as level: the bound on the step is 384, and p1 - q1 enters into delta.
void krvxxt_dbf_4h2(uint8_t* q0, int stride, int alpha, int beta, int lims, int lim_p1, int lim_q1) {
  filter_one_weakly<HorizontalEdge>(q0, stride, alpha, beta, lims, lim_p1, lim_q1, true, true, true);
}

void krvxxt_dbf_4v2(uint8_t* q0, int stride, int alpha, int beta, int lims, int lim_p1, int lim_q1) {
  filter_one_weakly<VerticalEdge>(q0, stride, alpha, beta, lims, lim_p1, lim_q1, true, true, true);
}

// For segments not level on both sides: the bound is 512, delta comes from the step alone, and p1
// or q1 can move only if its flag is set.
void krvxxt_dbf_4h3(uint8_t* q0, int stride, int alpha, int beta, int lims, int lim_p1, int lim_q1,
                    int filter_p1, int filter_q1) {
  filter_one_weakly<HorizontalEdge>(q0, stride, alpha, beta, lims, lim_p1, lim_q1, false, filter_p1,
                                    filter_q1);
}

void krvxxt_dbf_4v3(uint8_t* q0, int stride, int alpha, int beta, int lims, int lim_p1, int lim_q1,
                    int filter_p1, int filter_q1) {
  filter_one_weakly<VerticalEdge>(q0, stride, alpha, beta, lims, lim_p1, lim_q1, false, filter_p1, filter_q1);
}
