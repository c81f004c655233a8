// The exported kernels: the decoder's own, on blocks in the caller's memory.
#include <utility>

#include "vdec/vp8/edge_filters.hpp"
#include "vdec/vp8/intra_pred.hpp"
#include "vdec/vp8/transform.hpp"

using namespace kpix;
using namespace kpix::vp8;

namespace {

// Gathers the neighbours from memory in the layout predict_whole expects: one vector per side,
// whose two halves serve the two chroma planes or the upper and lower half of luma. The column
// left of the area, the row above and the corners are read whatever the mode and flags.
template <int Size>
void predict_area(const Area<Size> area, const uint8_t* above, const uint8_t* above_cr, int mode,
                  bool has_above, bool has_left) {
  uint8_t left[16];
  for (int lane = 0; lane < 16; ++lane) left[lane] = area.line(lane)[-1];
  // For luma the second half simply continues the row, so load_halves yields 16 adjacent samples;
  // for chroma it comes from the other plane.
  const uint8_t* second = Size == kLuma ? above + 8 : above_cr;
  // The corner fills its whole half because predict_whole picks it from lane Size - 1: lane 15 for
  // luma, lanes 7 and 15 for chroma.
  const U8 corners = zip_lower<uint64_t>(splat(above[-1]), splat((Size == kLuma ? above : above_cr)[-1]));
  predict_whole<Size>(mode, {load_halves(above, second), load16(left), corners}, has_above, has_left,
                      [&](int y, U8 row) { area.store_row(y, row); });
}

// The edge limit is 2 * flim + lim per line, with saturating sums: flim 100 and lim 63 give 200,
// then 255 instead of wrapping to 7.
Limits limits_of(const uint8_t* flim, const uint8_t* lim, const uint8_t* thr) {
  return {hn::SaturatedAdd(hn::SaturatedAdd(load16(flim), load16(flim)), load16(lim)), load16(lim),
          load16(thr)};
}

}  // namespace

void kvp8t_ipred_16x16_l(const uint8_t* above, uint8_t* dst, int stride, int mode, int above_avail,
                         int left_avail) {
  predict_area<kLuma>({dst, nullptr, stride}, above, nullptr, mode, above_avail, left_avail);
}

void kvp8t_ipred_8x8_c(const uint8_t* above_u, const uint8_t* above_v, uint8_t* dst_u, uint8_t* dst_v,
                       int stride, int mode, int above_avail, int left_avail) {
  predict_area<kChroma>({dst_u, dst_v, stride}, above_u, above_v, mode, above_avail, left_avail);
}

void kvp8t_ipred_4x4_l(uint8_t* dst, int stride, int b_mode) {
  // The mode indexes kSubblockLanes, so one out of range must stop here; `dst` is then left as it
  // was.
  if (b_mode < 0 || b_mode >= KVP8T_B_MODES) return;
  uint8_t edge[16] = {};
  // Starts at -1 to take in the corner: y = -1 fills lane 3, and y = 0 to 3 fill lanes 4 to 7.
  // Lanes 0 to 2 stay zero, and no prediction selects them.
  for (int y = -1; y < 4; ++y) edge[kLeftLane + y] = dst[y * stride - 1];
  // The last 4 of these 8 samples lie above and to the right of the subblock, and must be
  // readable.
  std::copy_n(dst - stride, 8, edge + kAboveLane);
  store_quarters(predict_subblock(b_mode, load16(edge)), dst, stride);
}

void kvp8t_itdq_4x4(int16_t* coef, const int16_t* factors, const int16_t* dc, const int8_t* eob, int n,
                    int own_dc, int16_t* diff) {
  for (int block = 0; block < n; ++block, coef += kBlockValues, diff += kBlockValues) {
    // Skipped blocks keep their coefficients and leave their part of `diff` unwritten; kvp8t_recon
    // uses the same test and takes those from `dc`.
    if (eob[block] <= 1) continue;
    I16 values[kBlockValues];
    // Each vector repeats one coefficient in all its lanes, so one result per row is enough below.
    // The exchange zeroes the block as it is read, ready for the next use.
    for (int i = 0; i < kBlockValues; ++i) values[i] = splat16(std::exchange(coef[i], 0) * factors[i]);
    // Comes after the loop so that coef[0] is cleared too, though its product is discarded.
    if (!own_dc) values[0] = splat16(dc[block]);
    Residuals residuals;
    inverse_dct(values, residuals);
    for (int y = 0; y < 4; ++y) std::ranges::copy(residuals.at[y][0], diff + 4 * y);
  }
}

void kvp8t_itdq_mul16_block(int16_t* dst, const int16_t* coef, const int16_t* factors) {
  // Products keep their low 16 bits. Each half is loaded before it is stored, so `dst` may be
  // `coef` itself.
  for (const int i : {0, 8})
    hn::StoreU(hn::LoadU(kI16, coef + i) * hn::LoadU(kI16, factors + i), kI16, dst + i);
}

void kvp8t_itdq_inv_walsh4x4(const int16_t* in, int16_t* out) {
  I16 block[] = {hn::LoadU(kI16, in), hn::LoadU(kI16, in + 8)};
  inverse_wht(block);
  for (const int i : {0, 1}) hn::StoreU(block[i], kI16, out + 8 * i);
}

void kvp8t_itdq_inv_walsh4x4_short(int dc_value, int16_t* out) {
  // The other 15 values are zero, so this gives exactly what the full transform gives for a lone
  // first value.
  const int16_t block[kBlockValues] = {static_cast<int16_t>(dc_value)};
  kvp8t_itdq_inv_walsh4x4(block, out);
}

void kvp8t_recon(int16_t* coef, const int16_t* diff, const int16_t* dc, uint8_t* dst, const int8_t* eob,
                 int n, int stride, int width) {
  for (int block = 0; block < n * n; ++block, coef += kBlockValues, diff += kBlockValues) {
    // With width equal to 4 * n, a row of blocks is 4 * stride further down: for n = 4 and width
    // 16, block 6 starts at dst + 4 * stride + 8.
    uint8_t* at = dst + block / n * (4 * stride + 4 * n - width) + block % n * 4;
    U8 rows[] = {load4(at), load4(at + stride), load4(at + 2 * stride), load4(at + 3 * stride)};
    // Brings the four rows of 4 samples together in rows[0], in raster order, to match the 16
    // residuals.
    interleave<uint32_t, 2>(rows);
    const bool transformed = eob[block] > 1;
    // Transformed blocks were already cleared by kvp8t_itdq_4x4; here only the first coefficient
    // can remain.
    if (!transformed) coef[0] = 0;
    const auto half = [&](int first) {
      return transformed ? hn::LoadU(kI16, diff + first) : descale(splat16(dc[block]));
    };
    store_quarters(add_residual(rows[0], half(0), half(8)), at, stride);
  }
}

// `threshold` names the parameter that supplies the third limit. The simple filters pass `lim`, so
// `thr` is never loaded for them.
#define KVP8T_LUMA_EDGE(name, filter, threshold)                              \
  void name(uint8_t* y, int stride, const uint8_t* flim, const uint8_t* lim,  \
            [[maybe_unused]] const uint8_t* thr, int) {                       \
    filter(Area<kLuma>{y, nullptr, stride}, limits_of(flim, lim, threshold)); \
  }

#define KVP8T_CHROMA_EDGE(name, filter)                                                          \
  void name(uint8_t* u, int stride, const uint8_t* flim, const uint8_t* lim, const uint8_t* thr, \
            uint8_t* v) {                                                                        \
    filter(Area<kChroma>{u, v, stride}, limits_of(flim, lim, thr));                              \
  }

KVP8T_LUMA_EDGE(kvp8t_loop_filt_hor_edge_luma, filter_top<Filter::kInner>, thr)
KVP8T_LUMA_EDGE(kvp8t_loop_filt_ver_edge_luma, filter_left<Filter::kInner>, thr)
KVP8T_LUMA_EDGE(kvp8t_mbloop_filt_hor_edge_luma, filter_top<Filter::kMacroblock>, thr)
KVP8T_LUMA_EDGE(kvp8t_mbloop_filt_ver_edge_luma, filter_left<Filter::kMacroblock>, thr)
KVP8T_LUMA_EDGE(kvp8t_loop_filt_simple_hor_edge, filter_top<Filter::kSimple>, lim)
KVP8T_LUMA_EDGE(kvp8t_loop_filt_simple_ver_edge, filter_left<Filter::kSimple>, lim)
KVP8T_CHROMA_EDGE(kvp8t_loop_filt_hor_edge_chroma, filter_top<Filter::kInner>)
KVP8T_CHROMA_EDGE(kvp8t_loop_filt_ver_edge_chroma, filter_left<Filter::kInner>)
KVP8T_CHROMA_EDGE(kvp8t_mbloop_filt_hor_edge_chroma, filter_top<Filter::kMacroblock>)
KVP8T_CHROMA_EDGE(kvp8t_mbloop_filt_ver_edge_chroma, filter_left<Filter::kMacroblock>)

void kvp8t_loop_filter_neon(uint8_t samples[8][16], const uint8_t* flim, const uint8_t* lim,
                            const uint8_t* thr) {
  // Row 4 is the first behind the edge, with the four rows before it on the other side; the stride
  // is the 16 bytes of a row.
  kvp8t_loop_filt_hor_edge_luma(samples[4], sizeof samples[0], flim, lim, thr, 0);
}

void kvp8t_mbloop_filter(uint8_t samples[8][16], const uint8_t* flim, const uint8_t* lim,
                         const uint8_t* thr) {
  kvp8t_mbloop_filt_hor_edge_luma(samples[4], sizeof samples[0], flim, lim, thr, 0);
}
