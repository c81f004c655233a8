/*
 * Smooths the edges between 8x8 blocks by changing two samples on either side, called A, B, C and
 * D across the edge. Sixteen lines are loaded into four vectors, filtered together and written
 * back, with columns transposed on the way in and out. There are two ways in: `filter_row` walks
 * the macroblocks of a picture and derives strengths from their quantisers, while the two free
 * functions take one macroblock with its strengths already packed. Both end in `filter_edges`,
 * where a strength of 0 means that the edge's memory is not touched.
 */
#include "vdec/h263/deblock.hpp"

#include "vdec/h263/macroblock.hpp"
#include "vdec/support/decoder.hpp"
#include "vdec/support/vectors.hpp"

namespace kpix::h263 {
namespace {

constexpr hn::Full128<int8_t> kSigned;

// Two samples on either side of an edge, for 16 lines.
struct Lines {
  U8 a, b, c, d;
};

// Eight lines from `first` and eight from `second`. The two are the same where there are only eight.
struct Edge {
  uint8_t* first;
  uint8_t* second;
  ptrdiff_t stride;
  int strength;  // 0 for an edge that is left alone, or does not exist
};

// H.263, J.3, in 8 bits: (A - 4B + 4C - D) >> 3 is (((A - D) >> 2) + C - B) >> 1, and wherever that saturates
// it is beyond twice the largest strength, where the filter does nothing.
HWY_INLINE Lines filter(const Lines& in, int strength) {
  const U8 bias = splat(128);
  const auto centred = [&](U8 v) { return hn::BitCast(kSigned, v ^ bias); };
  const auto biased = [&](auto v) { return hn::BitCast(kU8, v) ^ bias; };
  const auto halved = [&](U8 v) { return hn::AverageRound(v, splat(127)); };

  // Averaging A with the complement of D gives 128 + ((A - D) >> 1) without leaving 8 bits;
  // halving once more makes it (A - D) >> 2.
  const auto outer = centred(halved(hn::AverageRound(in.a, hn::Not(in.d))));
  const auto b = centred(in.b), c = centred(in.c);
  const auto step = centred(halved(biased(hn::SaturatedAdd(hn::SaturatedSub(c, b), outer))));
  const U8 size = hn::BitCast(kU8, hn::Abs(step));
  // The change follows the step up to the strength, then falls back to nothing at twice the
  // strength. For 100, 100 | 108, 108 the step is 3: strength 2 leaves a ramp of 1 and gives 100,
  // 101 | 107, 108, while strength 4 leaves 5 and gives 101, 103 | 105, 107.
  const U8 ramp = hn::SaturatedSub(splat(2 * strength), size);
  const auto inner_change = clamp_around_zero(step, hn::BitCast(kSigned, ramp));
  const auto limit = hn::BitCast(kSigned, hn::ShiftRight<1>(hn::Min(size, ramp)));
  const U8 outer_change = hn::BitCast(kU8, clamp_around_zero(outer, limit));
  // Plain wrapping arithmetic is enough for the outer pair: they move towards each other by no
  // more than a quarter of their difference, rounded up, so neither can pass 0 or 255.
  return {in.a - outer_change, biased(hn::SaturatedAdd(b, inner_change)),
          biased(hn::SaturatedSub(c, inner_change)), in.d + outer_change};
}

HWY_INLINE Lines load_rows(Edge edge) {
  const auto load = [&](int row) {
    return load_halves(edge.first + row * edge.stride, edge.second + row * edge.stride);
  };
  return {load(-2), load(-1), load(0), load(1)};
}

HWY_INLINE void store_rows(const Lines& lines, Edge edge) {
  const auto store = [&](int row, U8 samples) {
    store_halves(samples, edge.first + row * edge.stride, edge.second + row * edge.stride);
  };
  store(-2, lines.a);
  store(-1, lines.b);
  store(0, lines.c);
  store(1, lines.d);
}

// Four rows across a vertical edge: their A samples, then B, C and D.
HWY_INLINE U8 load_four_rows(const uint8_t* edge, ptrdiff_t stride) {
  // Eight bytes are loaded where four are wanted. The zip below keeps the lower half, which drops
  // the four beyond D, but they must be readable.
  const auto two_rows = [&](const uint8_t* at) {
    return zip_lower<uint8_t>(load8(at - 2), load8(at + stride - 2));
  };
  return zip<uint16_t>(two_rows(edge), two_rows(edge + 2 * stride)).first;
}

HWY_INLINE void store_eight_rows(U8 ab, U8 cd, uint8_t* edge, ptrdiff_t stride) {
  alignas(16) uint8_t rows[kBlockSize][4];
  const auto [upper, lower] = zip<uint16_t>(ab, cd);
  hn::Store(upper, kU8, &rows[0][0]);
  hn::Store(lower, kU8, &rows[4][0]);
#pragma GCC unroll 8
  for (int row = 0; row < kBlockSize; ++row) {
    std::memcpy(edge + row * stride - 2, rows[row], sizeof rows[row]);
  }
}

HWY_INLINE Lines load_columns(Edge edge) {
  const auto load_eight_rows = [&](const uint8_t* at) {
    return zip<uint32_t>(load_four_rows(at, edge.stride), load_four_rows(at + 4 * edge.stride, edge.stride));
  };
  const auto [first_ab, first_cd] = load_eight_rows(edge.first);
  const auto [second_ab, second_cd] = load_eight_rows(edge.second);
  const auto [a, b] = zip<uint64_t>(first_ab, second_ab);
  const auto [c, d] = zip<uint64_t>(first_cd, second_cd);
  return {a, b, c, d};
}

HWY_INLINE void store_columns(const Lines& lines, Edge edge) {
  const auto ab = zip<uint8_t>(lines.a, lines.b), cd = zip<uint8_t>(lines.c, lines.d);
  store_eight_rows(ab.first, cd.first, edge.first, edge.stride);
  store_eight_rows(ab.second, cd.second, edge.second, edge.stride);
}

enum class Edges { kHorizontal, kVertical };

// The outer and inner luma edges of a macroblock and its chroma edge.
using EdgeSet = std::array<Edge, 3>;

// Stage by stage: the filter is one long chain of dependent steps, and this lets the three overlap.
template <Edges kEdges>
HWY_NOINLINE void filter_edges(const EdgeSet& edges) {
  constexpr bool kHorizontal = kEdges == Edges::kHorizontal;
  Lines lines[std::tuple_size_v<EdgeSet>];
  // Loading all edges before storing any works because none changes what another uses: the outer
  // luma edge has samples -2 to 1 and the inner one 6 to 9.
  for (size_t i = 0; i < edges.size(); ++i) {
    if (edges[i].strength) lines[i] = kHorizontal ? load_rows(edges[i]) : load_columns(edges[i]);
  }
  for (size_t i = 0; i < edges.size(); ++i) {
    if (edges[i].strength) lines[i] = filter(lines[i], edges[i].strength);
  }
  for (size_t i = 0; i < edges.size(); ++i) {
    if (edges[i].strength) kHorizontal ? store_rows(lines[i], edges[i]) : store_columns(lines[i], edges[i]);
  }
}

template <Edges kEdges>
HWY_INLINE Edge luma_edge(uint8_t* macroblock, ptrdiff_t stride, int offset, int strength) {
  constexpr bool kHorizontal = kEdges == Edges::kHorizontal;
  uint8_t* const first = macroblock + offset * (kHorizontal ? stride : 1);
  return {first, first + kBlockSize * (kHorizontal ? 1 : stride), stride, strength};
}

template <Edges kEdges>
void filter_macroblock(uint8_t* at, unsigned strengths, ptrdiff_t stride, bool luma) {
  // The outer strength is in the low byte and the inner one in the next: 0x0503 means 3 and 5.
  const uint8_t outer = strengths, inner = strengths >> 8;
  // For chroma both halves are the same eight lines, stored twice with the same result; the other
  // two edges are zero-initialised, and so skipped.
  filter_edges<kEdges>(luma ? EdgeSet{luma_edge<kEdges>(at, stride, 0, outer),
                                      luma_edge<kEdges>(at, stride, kBlockSize, inner)}
                            : EdgeSet{Edge{at, at, stride, outer}});
}

template <Edges kEdges>
void filter_edges_of_row(const Deblocker& picture, int mb_y) {
  const kpixc_frmbuf frame = picture.frame;
  const int mb_width = frame.width / kMacroblockSize;
  const MacroblockInfo* info = picture.macroblocks + mb_y * mb_width;
  uint8_t* luma = frame.plane[0] + ptrdiff_t{mb_y} * kMacroblockSize * frame.luma_stride;
  ptrdiff_t chroma = ptrdiff_t{mb_y} * kBlockSize * frame.chroma_stride;
  for (int mb_x = 0; mb_x < mb_width; ++mb_x, ++info, luma += kMacroblockSize, chroma += kBlockSize) {
    int outer = 0;
    if (kEdges == Edges::kHorizontal ? mb_y > 0 : mb_x > 0) {
      const MacroblockInfo neighbour = info[kEdges == Edges::kHorizontal ? -mb_width : -1];
      // A macroblock that is not coded has quantiser 0, so the neighbour's decides. If both are 0,
      // or the segments differ, the edge gets strength 0.
      if (neighbour.segment == info->segment) outer = info->quantiser ? info->quantiser : neighbour.quantiser;
    }
    const int chroma_strength = kStrengths[picture.modified_quantisation ? kChromaQuantisers[outer] : outer];
    filter_edges<kEdges>(
        {luma_edge<kEdges>(luma, frame.luma_stride, 0, kStrengths[outer]),
         luma_edge<kEdges>(luma, frame.luma_stride, kBlockSize, kStrengths[info->quantiser]),
         Edge{frame.plane[1] + chroma, frame.plane[2] + chroma, frame.chroma_stride, chroma_strength}});
  }
}

}  // namespace

// Vertical edges come second, so they wait for the horizontal edge below their row.
void Deblocker::filter_row(int mb_y) const {
  // The horizontal edge on top of this row changes the last two lines of the row above, whose
  // vertical edges can be filtered only after that. In a picture of nine rows, the call for row 8
  // does horizontal 8, then vertical 7 and 8.
  filter_edges_of_row<Edges::kHorizontal>(*this, mb_y);
  if (mb_y > 0) filter_edges_of_row<Edges::kVertical>(*this, mb_y - 1);
  if (mb_y == frame.height / kMacroblockSize - 1) filter_edges_of_row<Edges::kVertical>(*this, mb_y);
}

void filter_horizontal_edges(uint8_t* macroblock, unsigned strengths, ptrdiff_t stride, bool luma) {
  filter_macroblock<Edges::kHorizontal>(macroblock, strengths, stride, luma);
}

void filter_vertical_edges(uint8_t* macroblock, unsigned strengths, ptrdiff_t stride, bool luma) {
  filter_macroblock<Edges::kVertical>(macroblock, strengths, stride, luma);
}

}  // namespace kpix::h263
