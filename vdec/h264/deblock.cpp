// The deblocking filter over an intra picture (ITU-T H.264, 8.7): strength 4 between macroblocks, 3 inside.
#include "vdec/h264/decoder.hpp"
#include "vdec/h264/edge_filters.hpp"

namespace kpix::h264 {
namespace {

// Alpha, beta and tC0 from the lowest byte up; 0 for an edge that is not filtered.
using Limits = uint32_t;

// For the two halves of a vector, which in chroma are Cb and Cr.
HWY_INLINE Thresholds thresholds(U8 limits) {
  constexpr auto byte = [](int index) { return make_lanes([=](int i) { return i / 8 * 4 + index; }); };
  static constexpr Lanes kBytes[] = {byte(0), byte(1), byte(2)};
  return {shuffle(limits, kBytes[0]), shuffle(limits, kBytes[1]), shuffle(limits, kBytes[2])};
}

// The limits of Cb in the lower half and those of Cr in the upper; for luma, the same in both.
using LimitPair = uint64_t;

struct MacroblockLimits {
  bool any() const { return (left | above | inner) != 0; }

  LimitPair left, above, inner;
};

HWY_INLINE Thresholds thresholds(LimitPair limits) { return thresholds(in_lowest(limits)); }

class LimitTable {
 public:
  LimitTable(const k264td_slice_hdr& slice, const k264td_pps& pps) {
    for (int qp = 0; qp < kQpCount; ++qp) {
      const int index_a = clip_qp(qp + slice.filter_offset_a);
      const Limits alpha = kAlpha[index_a], beta = kBeta[clip_qp(qp + slice.filter_offset_b)];
      limits_[qp] = alpha && beta ? alpha | beta << 8 | kTc0[index_a][2] << 16 : 0;
      cb_qp_[qp] = chroma_qp(qp, pps.chroma_qp_index_offset);
      cr_qp_[qp] = chroma_qp(qp, pps.second_chroma_qp_index_offset);
    }
  }

  LimitPair luma(int qp, int other) const { return pair(between(qp, other), between(qp, other)); }

  LimitPair chroma(int qp, int other) const {
    return pair(between(cb_qp_[qp], cb_qp_[other]), between(cr_qp_[qp], cr_qp_[other]));
  }

 private:
  static LimitPair pair(Limits lower, Limits upper) { return lower | LimitPair{upper} << 32; }
  Limits between(int qp, int other) const { return limits_[(qp + other + 1) >> 1]; }

  Limits limits_[kQpCount];
  uint8_t cb_qp_[kQpCount], cr_qp_[kQpCount];
};

HWY_INLINE void filter_inner_luma_edges(U8* lines, LimitPair limits, bool transform_8x8) {
  if (limits == 0) return;
  const Thresholds inner = thresholds(limits);
  if (!transform_8x8) filter_luma(lines + 4, inner);
  filter_luma(lines + 8, inner);
  if (!transform_8x8) filter_luma(lines + 12, inner);
}

// The four columns before `at`, and the macroblock's first ones.
HWY_INLINE void filter_left_luma_edge(uint8_t* at, ptrdiff_t stride, U8* columns, LimitPair limits) {
  U8 before[4];
  KPIX_UNROLL for (int i = 0; i < 4; ++i) {
    const uint8_t* row = at - 4 + 4 * i * stride;
    before[i] = zip_lower<uint16_t>(zip_lower<uint8_t>(load4(row), load4(row + stride)),
                                    zip_lower<uint8_t>(load4(row + 2 * stride), load4(row + 3 * stride)));
  }
  interleave<uint32_t, 2>(before);
  std::copy_n(before, 4, columns - 4);
  filter_luma_strongly(columns, thresholds(limits));
  KPIX_UNROLL for (int i = 0; i < 4; ++i) before[i] = columns[i - 4];
  interleave<uint8_t, 2>(before);
  KPIX_UNROLL for (int i = 0; i < 4; ++i) store_quarters(before[i], at - 4 + 4 * i * stride, stride);
}

// The macroblock is loaded and stored once, and turned on its side for the vertical edges.
void filter_luma_edges(uint8_t* at, ptrdiff_t stride, const MacroblockLimits& limits, bool transform_8x8) {
  U8 with_neighbour[4 + 16], block[16];
  U8* const lines = with_neighbour + 4;
  KPIX_UNROLL for (int y = 0; y < 16; ++y) block[y] = load16(at + y * stride);
  interleave<uint8_t, 4>(block);
  KPIX_UNROLL for (int i = 0; i < 16; ++i) lines[i] = block[i];
  if (limits.left) filter_left_luma_edge(at, stride, lines, limits.left);
  filter_inner_luma_edges(lines, limits.inner, transform_8x8);

  KPIX_UNROLL for (int i = 0; i < 16; ++i) block[i] = lines[i];
  interleave<uint8_t, 4>(block);
  KPIX_UNROLL for (int i = 0; i < 16; ++i) lines[i] = block[i];
  if (limits.above) {
    KPIX_UNROLL for (int y = -4; y < 0; ++y) lines[y] = load16(at + y * stride);
    filter_luma_strongly(lines, thresholds(limits.above));
    KPIX_UNROLL for (int y = -3; y < 0; ++y) store16(lines[y], at + y * stride);
  }
  filter_inner_luma_edges(lines, limits.inner, transform_8x8);
  KPIX_UNROLL for (int y = 0; y < 16; ++y) store16(lines[y], at + y * stride);
}

// Columns -2 to 5 hold all that the two edges need. Limits of 0 change nothing.
void filter_vertical_chroma_edges(uint8_t* cb, uint8_t* cr, ptrdiff_t stride,
                                  const MacroblockLimits& limits) {
  U8 lines[8];
  KPIX_UNROLL for (int y = 0; y < 8; ++y) {
    lines[y] = zip_lower<uint8_t>(load8(cb + y * stride - 2), load8(cr + y * stride - 2));
  }
  interleave<uint8_t, 3>(lines);
  filter_chroma_strongly(lines + 2, thresholds(limits.left));
  filter_chroma(lines + 6, thresholds(limits.inner));
  interleave<uint8_t, 3>(lines);
  KPIX_UNROLL for (int i = 0; i < 8; ++i) {
    uint8_t* row = (i < 4 ? cb : cr) + i % 4 * 2 * stride - 2;
    store_halves(lines[i], row, row + stride);
  }
}

void filter_horizontal_chroma_edges(uint8_t* cb, uint8_t* cr, ptrdiff_t stride,
                                    const MacroblockLimits& limits) {
  U8 lines[8];
  KPIX_UNROLL for (int y = -2; y < 6; ++y) lines[y + 2] = load_halves(cb + y * stride, cr + y * stride);
  filter_chroma_strongly(lines + 2, thresholds(limits.above));
  filter_chroma(lines + 6, thresholds(limits.inner));
  KPIX_UNROLL for (const int y : {-1, 0, 3, 4}) store_halves(lines[y + 2], cb + y * stride, cr + y * stride);
}

// The picture is filtered after it is decoded, when it has long left the cache: the lines of a macroblock a
// few places further on are fetched while this one is filtered.
HWY_INLINE void prefetch_ahead(const Samples& at) {
  constexpr int kAhead = 64;
  KPIX_UNROLL for (int y = 0; y < 16; ++y) __builtin_prefetch(at.luma + y * at.luma_stride + kAhead);
  KPIX_UNROLL for (int y = 0; y < 8; ++y) {
    __builtin_prefetch(at.cb + y * at.chroma_stride + kAhead);
    __builtin_prefetch(at.cr + y * at.chroma_stride + kAhead);
  }
}

}  // namespace

void deblock(const Picture& picture, const k264td_slice_hdr& slice, const k264td_pps& pps) {
  const LimitTable table(slice, pps);
  const bool within_slices = slice.disable_deblocking_filter_idc == kFilterWithinSlices;
  const k264td_mb_info* info = picture.info.data();
  for (int y = 0; y < picture.mb_height; ++y) {
    for (int x = 0; x < picture.mb_width; ++x, ++info) {
      const int qp = info->qp;
      MacroblockLimits luma = {.inner = table.luma(qp, qp)}, chroma = {.inner = table.chroma(qp, qp)};
      if (within_slices ? info->available & K264T_LEFT : x > 0) {
        luma.left = table.luma(qp, info[-1].qp);
        chroma.left = table.chroma(qp, info[-1].qp);
      }
      if (within_slices ? info->available & K264T_ABOVE : y > 0) {
        luma.above = table.luma(qp, info[-picture.mb_width].qp);
        chroma.above = table.chroma(qp, info[-picture.mb_width].qp);
      }
      // Luma goes between the chroma passes, each of which loads across the other's fresh stores.
      const Samples at(picture, x, y);
      prefetch_ahead(at);
      if (chroma.any()) filter_vertical_chroma_edges(at.cb, at.cr, at.chroma_stride, chroma);
      if (luma.any()) filter_luma_edges(at.luma, at.luma_stride, luma, info->mb_class == MbClass::kIntra8x8);
      if (chroma.any()) filter_horizontal_chroma_edges(at.cb, at.cr, at.chroma_stride, chroma);
    }
  }
}

KPIX_ROAD_ENTRY(h264_deblock, deblock);

}  // namespace kpix::h264
