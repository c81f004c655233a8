// The deblocking filter's exported steps, over the decoder's own edge filters.
#include "vdec/h264/edge_filters.hpp"
#include "vdec/h264/exported_table.hpp"
#include "vdec/h264/macroblock.hpp"

namespace kpix::h264 {
namespace {

// Computes how strongly each edge of a 4x4 block grid is to be smoothed, looks up the limits that
// go with it, and filters the samples, for one macroblock and one direction at a time. Three steps
// pass data through the caller's arrays and must run in this order: the strengths, then tc0, alpha
// and beta from those strengths, then the filtering. Arrays of 16 hold four edges of four
// segments, so entry i belongs to edge i / 4 and segment i % 4, and entries 0 to 3 lie on the
// macroblock's own border. One implementation serves both directions, because a Direction carries
// the steps, and a macro at the end stamps out the exported functions for each.
enum Strength { kUnfiltered, kMotionDiffers, kHasLevels, kInsideIntra, kBetweenIntra, kStrengths };

constexpr int tc0_of(int index, int strength) {
  // Strength 0 has no column, and without the early return it would index column -1. Strength 4
  // shares column 2 with strength 3, which does no harm since the strong filters do not read tc0.
  return strength == kUnfiltered ? 0 : kTc0[index][std::min<int>(strength, kInsideIntra) - 1];
}

// The steps across an edge and along it.
struct Direction {
  // For vertical edges of a plane with stride 64, across is 1 and along is 64; for horizontal
  // edges the two change places. The same pair also steps through block indices and bit numbers
  // when the stride is a row's length in those units.
  ptrdiff_t across, along;
};

Direction vertical(int stride) { return {1, stride}; }
Direction horizontal(int stride) { return {stride, 1}; }

struct Filter {
  // `q` points into the middle of an array of vectors, one per distance from the edge, so q[-1]
  // holds the nearest samples on the far side.
  void (*apply)(U8* q, const Thresholds& limits);
  int reach;  // the samples that it reads on each side
  int lines;
};

// The strong luma and chroma filters take a whole macroblock edge in one call, the others one
// segment of it.
constexpr Filter kLuma = {filter_luma, 3, 4}, kStrongLuma = {filter_luma_strongly, 4, 16};
constexpr Filter kChroma = {filter_chroma, 2, 2}, kStrongChroma = {filter_chroma_strongly, 2, 8};

// Gathers the samples into one vector per distance from the edge, filters them, and scatters the
// result, so the same code serves both directions.
void run(const Filter& filter, uint8_t* q0, Direction direction, int tc0, int alpha, int beta) {
  U8 vectors[8];
  // Four vectors on each side are just enough for the largest reach, 4.
  U8* const q = vectors + 4;
  // Vectors are always loaded and stored as 16 bytes. With fewer lines the rest stay zero on
  // loading, and what the filter makes of them is not copied back.
  uint8_t samples[16] = {};
  for (int i = -filter.reach; i < filter.reach; ++i) {
    for (int line = 0; line < filter.lines; ++line) {
      samples[line] = q0[i * direction.across + line * direction.along];
    }
    q[i] = load16(samples);
  }
  filter.apply(q, {splat(alpha), splat(beta), splat(tc0)});
  // The outermost sample on each side is only read, so it is not written back: a reach of 3 reads
  // q[-3] to q[2] but writes q[-2] to q[1].
  for (int i = 1 - filter.reach; i < filter.reach - 1; ++i) {
    store16(q[i], samples);
    for (int line = 0; line < filter.lines; ++line) {
      q0[i * direction.across + line * direction.along] = samples[line];
    }
  }
}

// Chroma has the edges 0 and 2, at half the distances.
void filter_edges(bool luma, uint8_t* at, Direction direction, const uint8_t* strengths, const uint8_t* tc0,
                  const uint8_t* alpha, const uint8_t* beta) {
  const Filter& filter = luma ? kLuma : kChroma;
  const bool strong = strengths[0] == kBetweenIntra;
  // One call covers all 16 luma or 8 chroma lines, so a first strength of 4 must hold for the
  // whole border. The loop then starts behind it.
  if (strong) run(luma ? kStrongLuma : kStrongChroma, at, direction, 0, alpha[0], beta[0]);
  for (int i = strong ? 4 : 0; i < 16; ++i) {
    const int edge = i / 4;
    if (strengths[i] == kUnfiltered || (!luma && edge % 2)) continue;
    // filter.lines is also the distance between neighbouring edges: 4 samples in luma, 2 in
    // chroma. Entry 9 is edge 2, segment 1, which lies 8 samples across and 4 along in luma, but 4
    // and 2 in chroma.
    uint8_t* q0 = at + filter.lines * (edge * direction.across + i % 4 * direction.along);
    // Index 0 of alpha and beta serves the macroblock's border, index 1 the three inner edges.
    run(filter, q0, direction, tc0[i], alpha[edge > 0], beta[edge > 0]);
  }
}

using DirectionOf = Direction (*)(int stride);

// Strengths where neither side is intra. Without `filter_edge` the first four stay 0 and nothing
// of the neighbour is read; with it, `motion` and `refs` must have valid entries before the
// current macroblock's first block.
void inter_strengths(DirectionOf direction_of, int blocks_per_row, bool filter_edge, uint32_t coded,
                     const int16_t* motion, const int8_t* refs, uint8_t* strengths) {
  constexpr int kWholeSample = 4, kNeighbourBits = 16;
  const Direction bits = direction_of(4), blocks = direction_of(blocks_per_row);
  std::fill_n(strengths, 4, kUnfiltered);
  for (int i = filter_edge ? 0 : 4; i < 16; ++i) {
    const int edge = i / 4, segment = i % 4;
    const ptrdiff_t q_bit = edge * bits.across + segment * bits.along;
    // Bits 0 to 15 of `coded` are this macroblock's blocks in raster order, bits 16 to 31 those of
    // the neighbour across the border. For the vertical border and segment 1, q_bit is 4 and p_bit
    // is 16 + 4 + 3 = 23, the last block in the neighbour's second row.
    const ptrdiff_t p_bit = edge > 0 ? q_bit - bits.across : kNeighbourBits + q_bit + 3 * bits.across;
    const ptrdiff_t q = edge * blocks.across + segment * blocks.along, p = q - blocks.across;
    const auto differs = [&](int axis) {
      // Vectors are in quarter samples, two entries per block, so a difference of 4 on either axis
      // is one whole sample.
      return std::abs(motion[2 * p + axis] - motion[2 * q + axis]) >= kWholeSample;
    };
    if ((coded >> p_bit | coded >> q_bit) & 1) {
      strengths[i] = kHasLevels;
    } else {
      strengths[i] = refs[p] != refs[q] || differs(0) || differs(1) ? kMotionDiffers : kUnfiltered;
    }
  }
}

void find_strengths(DirectionOf direction_of, int blocks_per_row, bool filter_edge, int mb_class,
                    int neighbour_class, uint32_t coded, const int16_t* motion, const int8_t* refs,
                    uint8_t* strengths) {
  // Relies on the intra classes coming first in MbClass, with kPcm the last of them.
  const auto is_intra = [](int value) { return value <= static_cast<int>(MbClass::kPcm); };
  if (is_intra(mb_class)) {
    const bool transform_8x8 = mb_class == static_cast<int>(MbClass::kIntra8x8);
    for (int i = 0; i < 16; ++i) {
      // With the 8x8 transform, edges 1 and 3 run through the inside of a transform block and are
      // left alone.
      strengths[i] = i < 4 || (transform_8x8 && i / 4 % 2) ? kUnfiltered : kInsideIntra;
    }
  } else {
    // An intra neighbour makes the border strength 4 whatever the motion, so its motion is not
    // compared here.
    inter_strengths(direction_of, blocks_per_row, filter_edge && !is_intra(neighbour_class), coded, motion,
                    refs, strengths);
  }
  // Has to come last, since both branches above write 0 to the border entries that this replaces.
  if (filter_edge && (is_intra(mb_class) || is_intra(neighbour_class))) {
    std::fill_n(strengths, 4, kBetweenIntra);
  }
}

}  // namespace
}  // namespace kpix::h264

using namespace kpix::h264;

K264T_DEFINE_TABLE(k264t_tbl_df_alpha_w_clip51, kAlpha[unbiased(i)]);
K264T_DEFINE_TABLE(k264t_tbl_df_beta_w_clip51, kBeta[unbiased(i)]);
// Each index has kStrengths entries in a row, so i = 7 is the row at 7 / 5 = 1 and strength 7 % 5
// = 2.
K264T_DEFINE_TABLE(k264t_tbl_df_tc0_w_clip51, tc0_of(unbiased(i / kStrengths), i % kStrengths));

// Without `filter_edge`, entry 0 of alpha and beta and the first four of tc0 are left unwritten;
// the filters do not use them as long as the first four strengths are 0.
void k264t_df_get_tc0_alpha_beta(const uint8_t* strengths, int filter_edge, int qp, int neighbour_qp,
                                 int offset_a, int offset_b, uint8_t* tc0, uint8_t* alpha, uint8_t* beta) {
  for (int i = filter_edge ? 0 : 4; i < 16; ++i) {
    const bool inner = i >= 4;
    // The border uses the mean of both macroblocks' values, rounded up: 27 and 30 give 29. The
    // offset is added afterwards and the sum clipped to the tables' range.
    const int edge_qp = inner ? qp : (qp + neighbour_qp + 1) >> 1;
    alpha[inner] = kAlpha[clip_qp(edge_qp + offset_a)];
    beta[inner] = kBeta[clip_qp(edge_qp + offset_b)];
    tc0[i] = tc0_of(clip_qp(edge_qp + offset_a), strengths[i]);
  }
}

// The `_sub` functions leave out the test for intra macroblocks, so their caller must have made
// it. The `filt` functions filter a single segment, or with the suffix 4 a whole border, without
// looking at strengths.
#define K264T_EDGE_TOOLS(name, direction)                                                                  \
  void k264t_df_get_bs_##name(int blocks_per_row, int filter_edge, int mb_class, int neighbour_class,      \
                              uint32_t coded, const int16_t* motion, const int8_t* refs,                   \
                              uint8_t* strengths) {                                                        \
    find_strengths(direction, blocks_per_row, filter_edge, mb_class, neighbour_class, coded, motion, refs, \
                   strengths);                                                                             \
  }                                                                                                        \
  void k264t_df_get_bs_##name##_sub(int blocks_per_row, int filter_edge, uint32_t coded,                   \
                                    const int16_t* motion, const int8_t* refs, uint8_t* strengths) {       \
    inter_strengths(direction, blocks_per_row, filter_edge, coded, motion, refs, strengths);               \
  }                                                                                                        \
  void k264t_df_##name##_l(uint8_t* y, const uint8_t* strengths, const uint8_t* tc0, const uint8_t* alpha, \
                           const uint8_t* beta, int stride) {                                              \
    filter_edges(true, y, direction(stride), strengths, tc0, alpha, beta);                                 \
  }                                                                                                        \
  void k264t_df_##name##_c(uint8_t* u, uint8_t* v, const uint8_t* strengths, const uint8_t* tc0,           \
                           const uint8_t* alpha, const uint8_t* beta, int stride) {                        \
    for (uint8_t * plane : {u, v})                                                                         \
      filter_edges(false, plane, direction(stride), strengths, tc0, alpha, beta);                          \
  }                                                                                                        \
  void k264t_filt_##name##_l(uint8_t* q0, int tc0, int alpha, int beta, int stride) {                      \
    run(kLuma, q0, direction(stride), tc0, alpha, beta);                                                   \
  }                                                                                                        \
  void k264t_filt_##name##_c(uint8_t* q0, int tc0, int alpha, int beta, int stride) {                      \
    run(kChroma, q0, direction(stride), tc0, alpha, beta);                                                 \
  }                                                                                                        \
  void k264t_filt_##name##_l4(uint8_t* q0, int alpha, int beta, int stride) {                              \
    run(kStrongLuma, q0, direction(stride), 0, alpha, beta);                                               \
  }                                                                                                        \
  void k264t_filt_##name##_c4(uint8_t* q0, int alpha, int beta, int stride) {                              \
    run(kStrongChroma, q0, direction(stride), 0, alpha, beta);                                             \
  }

// The names tell how the edge runs, not the filtering: `ver` changes samples along a row, `hor`
// along a column.
K264T_EDGE_TOOLS(ver, vertical)
K264T_EDGE_TOOLS(hor, horizontal)
