// From coefficients and modes to samples (RFC 6386, 12 and 14).
#include "vdec/vp8/decoder.hpp"
#include "vdec/vp8/tables.hpp"

namespace kpix::vp8 {
namespace {

// Loads eight values and leaves zeros behind. The token reader stores only the coefficients that
// are not zero, so whatever stayed here would turn up in a later macroblock.
HWY_INLINE I16 take(int16_t* values) {
  const I16 taken = hn::Load(kI16, values);
  hn::Store(hn::Zero(kI16), kI16, values);
  return taken;
}

// Takes a DC that is already multiplied by its factor. `ends` is the OR of the end positions of
// eight blocks: ends of 0 and 1 give 1, so no block goes past its DC and the other coefficients
// are still zero and need no clearing. Ends of 1 and 2 give 3, and the whole group takes the full
// transform.
void transform_group(Coefficients& in, I16 dc, int16_t ac_factor, int ends, Residuals& out) {
  if (ends <= 1) return spread_dc(dc, out);
  I16 values[kBlockValues];
  values[0] = dc;
  KPIX_UNROLL for (int i = 1; i < kBlockValues; ++i) values[i] = take(in.at[i]) * splat16(ac_factor);
  inverse_dct(values, out);
}

// A subblock whose last row is a quarter of `v`, and one whose last column is the first quarter.
HWY_INLINE U8 as_last_row(U8 v, int quarter) {
  // Quarter 2 gives lanes 8, 9, 10, 11 in each of the four rows, and so in the last.
  static constexpr auto kLanes = [] {
    std::array<Lanes, 4> table{};
    for (int k = 0; k < 4; ++k) table[k] = make_lanes([=](int i) { return 4 * k + i % 4; });
    return table;
  }();
  return shuffle(v, kLanes[quarter]);
}

// A subblock whose last column is the given quarter of `v`.
HWY_INLINE U8 as_last_column(U8 v, int quarter) {
  // Quarter 1 gives four lanes each of 4, 5, 6 and 7, so the last column reads 4, 5, 6, 7
  // downwards.
  static constexpr auto kLanes = [] {
    std::array<Lanes, 4> table{};
    for (int k = 0; k < 4; ++k) table[k] = make_lanes([=](int i) { return 4 * k + i / 4; });
    return table;
  }();
  return shuffle(v, kLanes[quarter]);
}

// Each subblock is a vector, which its neighbours take their edges from without a trip through the picture.
// A subblock waits for the one to its left and the one above and to its right, so they are taken by
// diagonals of x + 2y: those of one diagonal do not wait for each other, and their work overlaps.
void reconstruct_subblocks(kvp8td_mb_work& mb, U8 above_right) {
  const U8 left_column = mb.luma.left, above = mb.luma.above;
  U8 done[4][4];
  // The last subblock has 3 + 2 * 3 = 9, hence ten diagonals. Diagonal 4 takes x = 2 in row 1 and
  // x = 0 in row 2; what they need lies on diagonals 1 to 3.
  KPIX_UNROLL for (int diagonal = 0; diagonal < 10; ++diagonal) {
    KPIX_UNROLL for (int y = 0; y < 4; ++y) {
      const int x = diagonal - 2 * y;
      if (x < 0 || x > 3) continue;
      const U8 left = x > 0 ? done[y][x - 1] : as_last_column(left_column, y);
      // The corner sample is the last lane in each case: for x = 2 in the top row, it is lane 7 of
      // the row above.
      const U8 corner = x > 0   ? (y > 0 ? done[y - 1][x - 1] : as_last_row(above, x - 1))
                        : y > 0 ? as_last_column(left_column, y - 1)
                                : mb.luma.above_left;
      const U8 over = y > 0 ? done[y - 1][x] : as_last_row(above, x);
      // In the last column every row uses the samples from above the macroblock, since the
      // macroblock to the right is not reconstructed yet.
      const U8 over_right = x == 3  ? as_last_row(above_right, 0)
                            : y > 0 ? done[y - 1][x + 1]
                                    : as_last_row(above, x + 1);
      const U8 prediction =
          predict_subblock(mb.modes.b_modes[4 * y + x], edge_between(left, corner, over, over_right));
      // A group of residuals covers two rows of four subblocks. A pair starts at an even block,
      // and the half is chosen by x: for x = 3, y = 2 it is group 1, the pair at block 2, its
      // upper half.
      const Residuals& residuals = mb.residuals[y / 2];
      const auto rows = [&](int first) {
        const I16 a = residuals.pair(first, y % 2 * 4 + x / 2 * 2),
                  b = residuals.pair(first + 1, y % 2 * 4 + x / 2 * 2);
        return x % 2 ? zip_upper<uint64_t>(a, b) : zip_lower<uint64_t>(a, b);
      };
      done[y][x] = add_residual(prediction, rows(0), rows(2));
    }
  }
  KPIX_UNROLL for (int y = 0; y < 4; ++y) {
    // Each vector holds four rows of four samples; exchanging them in units of four bytes gives
    // rows of sixteen.
    U8 rows[] = {done[y][0], done[y][1], done[y][2], done[y][3]};
    interleave<uint32_t, 2>(rows);
    KPIX_UNROLL for (int i = 0; i < 4; ++i) mb.samples.luma[4 * y + i] = rows[i];
  }
}

// The prediction fills all the rows first and is the final result when there are no residuals.
template <int Size>
HWY_INLINE void reconstruct_whole(int mode, const Neighbours& near, const Place& place,
                                  const Residuals* residuals, U8* rows) {
  predict_whole<Size>(mode, near, place.has_above, place.has_left, [=](int y, U8 row) { rows[y] = row; });
  if (!residuals) return;
  KPIX_UNROLL for (int y = 0; y < Size; ++y) {
    const Residuals& group = residuals[y / 8];
    // The first block of each half of the row. Luma row 13 takes blocks 4 and 6 of group 1, each
    // with the block after it. Chroma row 5 takes 2 for Cb and 6 for Cr, as Cr's blocks follow
    // Cb's four.
    const int left = y / 4 % 2 * (Size / 4), right = left + (Size == kLuma ? 2 : 4);
    rows[y] = add_residual(rows[y], group.pair(y % 4, left), group.pair(y % 4, right));
  }
}

// Leaves the edges for later macroblocks: the last column for the one to the right, the last row
// for the one below. The old row above becomes the corner vector of the next macroblock, so it
// must be fetched before it is overwritten.
template <int Size>
HWY_INLINE void pass_on(const U8* rows, Neighbours& near, U8& above) {
  U8 columns[Size];
  transpose<Size>(rows, columns);
  near.left = columns[Size - 1];
  near.above_left = std::exchange(above, rows[Size - 1]);
}

}  // namespace

// 9.6 and 14.1.
void prepare_quantisers(Decoder& decoder) {
  constexpr int kLastIndex = std::size(kDcFactors) - 1, kLeastY2Ac = 8, kLargestChromaDc = 132;
  const kvp8td_frame_hdr& hdr = decoder.hdr;
  for (int segment = 0; segment < kSegments; ++segment) {
    // The index is clamped before a delta is added: a base of 10 with a segment value of -15 gives
    // 0, and a delta of 3 then gives 3, not 0.
    const int index = std::clamp((hdr.seg_abs ? 0 : hdr.base_q) + hdr.seg_q[segment], 0, kLastIndex);
    const auto dc = [=](int delta) { return kDcFactors[std::clamp(index + delta, 0, kLastIndex)]; };
    const auto ac = [=](int delta) { return kAcFactors[std::clamp(index + delta, 0, kLastIndex)]; };
    // The product is divided in whole numbers, then raised to the least value: an AC factor of 4
    // gives 620 / 100 = 6, and so 8.
    decoder.quantisers[segment] = {
        .luma = {dc(hdr.y1dc_delta), ac(0)},
        .y2 = {static_cast<int16_t>(2 * dc(hdr.y2dc_delta)),
               static_cast<int16_t>(std::max(ac(hdr.y2ac_delta) * 155 / 100, kLeastY2Ac))},
        .chroma = {std::min<int16_t>(dc(hdr.uvdc_delta), kLargestChromaDc), ac(hdr.uvac_delta)}};
  }
}

// Needs the tokens and `ends` of this macroblock, and consumes the coefficients that it uses. Luma
// DCs come from the blocks themselves with subblock prediction, and otherwise from the Y2 block,
// which has to be transformed before the luma groups.
void transform_macroblock(Decoder& decoder) {
  kvp8td_mb_work& mb = decoder.mb;
  const auto& [luma, y2, chroma] = decoder.quantisers[mb.modes.segment_id];
  I16 dc[2];
  if (mb.modes.y_mode == KVP8T_B_PRED) {
    KPIX_UNROLL for (int i = 0; i < 2; ++i) dc[i] = take(mb.coefficients[i].at[0]) * splat16(luma.dc);
  } else {
    // Only lane 0 of the first half is the DC of Y2. After the transform, dc[0] serves blocks 0 to
    // 7 and dc[1] blocks 8 to 15, just as the groups are divided.
    dc[0] = take(mb.y2) * hn::InsertLane(splat16(y2.ac), 0, y2.dc);
    dc[1] = take(mb.y2 + kGroupSize) * splat16(y2.ac);
    inverse_wht(dc);
  }
  KPIX_UNROLL for (int i = 0; i < 2; ++i)
      transform_group(mb.coefficients[i], dc[i], luma.ac, mb.ends[i], mb.residuals[i]);
  Coefficients& colour = mb.coefficients[kChromaGroup];
  transform_group(colour, take(colour.at[0]) * splat16(chroma.dc), chroma.ac, mb.ends[kChromaGroup],
                  mb.residuals[kChromaGroup]);
}

// Macroblocks of a row must come from left to right: the left edge is kept in `mb` from one call
// to the next, and column[1] must still hold the row above when subblocks look above and to the
// right.
void reconstruct_macroblock(Decoder& decoder, bool with_residual) {
  kvp8td_mb_work& mb = decoder.mb;
  Column* column = &decoder.columns[mb.x];
  mb.luma.above = column->luma;
  mb.chroma.above = column->chroma;
  if (with_residual && mb.modes.y_mode == KVP8T_B_PRED) {
    // Right of the picture, the last sample above is repeated.
    reconstruct_subblocks(
        mb, mb.x + 1 < decoder.mb_cols ? column[1].luma : spread_lane<kLuma>(column->luma, kLuma - 1));
  } else {
    reconstruct_whole<kLuma>(mb.modes.y_mode, mb.luma, mb.place, with_residual ? mb.residuals : nullptr,
                             mb.samples.luma);
  }
  reconstruct_whole<kChroma>(mb.modes.uv_mode, mb.chroma, mb.place,
                             with_residual ? &mb.residuals[kChromaGroup] : nullptr, mb.samples.chroma);
  // Comes last, because it replaces the edges that the predictions above start from.
  pass_on<kLuma>(mb.samples.luma, mb.luma, column->luma);
  pass_on<kChroma>(mb.samples.chroma, mb.chroma, column->chroma);
}

}  // namespace kpix::vp8
