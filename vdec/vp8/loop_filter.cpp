// The loop filter of a macroblock (RFC 6386, 15).
#include "platform/targets.hpp"
#include "vdec/vp8/decoder.hpp"

namespace kpix::vp8 {
namespace {

// The edges, with one transposition there and one back: the inner ones only where the macroblock has them.
// Even with the macroblock edges alone, that is no slower than reading their columns from the picture.
template <Filter Outer, Filter Inner, int Size>
HWY_INLINE void filter_area(const U8* rows, const Area<Size> area, const Place& place,
                            const LevelLimits& limits, bool inner_edges) {
  U8 lines[4 + Size];
  U8* q = lines + 4;
  transpose<Size>(rows, q);
  if (place.has_left) {
    area.load_columns(q, -4);
    filter_edge<Outer>(q, limits.macroblock);
    area.store_columns(q, -4);
  }
  if (inner_edges) KPIX_UNROLL for (int x = 4; x < Size; x += 4) filter_edge<Inner>(q + x, limits.inner);
  transpose<Size>(q, q);
  if (place.has_above) {
    area.load_rows(q, -4, 0);
    filter_edge<Outer>(q, limits.macroblock);
    area.store_rows(q, -reach(Outer), 0);
  }
  if (inner_edges) KPIX_UNROLL for (int y = 4; y < Size; y += 4) filter_edge<Inner>(q + y, limits.inner);
  area.store_rows(q);
}

// Where vectors hold 256 bits, a macroblock's luma takes their lower 128-bit blocks and its chroma the upper
// ones, so that one filter serves both planes on the edges they share. The other edges of luma see limits of
// zero in the upper blocks, which leave any samples unchanged.
template <class V>
struct WideLimits {
  V edge, interior, variance;
};

template <class V>
HWY_INLINE V pair(U8 luma, U8 chroma) {
  return hn::Combine(hn::DFromV<V>(), chroma, luma);
}

template <class V>
HWY_INLINE WideLimits<V> shared(const Limits& limits) {
  return {pair<V>(limits.edge, limits.edge), pair<V>(limits.interior, limits.interior),
          pair<V>(limits.variance, limits.variance)};
}

template <class V>
HWY_INLINE WideLimits<V> luma_only(const Limits& limits) {
  const U8 zero = hn::Zero(kU8);
  return {pair<V>(limits.edge, zero), pair<V>(limits.interior, zero), pair<V>(limits.variance, zero)};
}

// The columns that LeftColumns keeps, from the filtered rows of filter_planes, without a trip through the
// picture. The last 4 bytes of a row of luma, Cb or Cr are a 32-bit lane. Such lanes are gathered four rows
// to a block: rows 0 to 3 of luma beside rows 0 to 3 of Cb, 4 to 7 beside 4 to 7 of Cb, 8 to 11 beside 0 to
// 3 of Cr and 12 to 15 beside 4 to 7 of Cr. Then each block's 4 by 4 bytes are transposed, and the columns
// gathered.
template <class V>
HWY_INLINE void keep_last_columns(const V* rows, LeftColumns& left) {
  const hn::DFromV<V> d;
  static constexpr Lanes kTranspose = make_lanes([](int i) { return i % 4 * 4 + i / 4; });
  V last[8], cb[4];  // the upper two 32-bit lanes of each block, of luma and Cr, and of Cb
  KPIX_UNROLL for (int k = 0; k < 8; ++k) last[k] = zip_upper<uint32_t>(rows[2 * k], rows[2 * k + 1]);
  KPIX_UNROLL for (int k = 0; k < 4; ++k) cb[k] = zip_lower<uint32_t>(rows[2 * k], rows[2 * k + 1]);
  V luma_cr[4], upper_cb[2];
  KPIX_UNROLL for (int k = 0; k < 4; ++k) luma_cr[k] = zip_upper<uint64_t>(last[2 * k], last[2 * k + 1]);
  KPIX_UNROLL for (int k = 0; k < 2; ++k) upper_cb[k] = zip_upper<uint64_t>(cb[2 * k], cb[2 * k + 1]);
  V v[] = {hn::ConcatUpperLower(d, upper_cb[0], luma_cr[0]), hn::ConcatUpperLower(d, upper_cb[1], luma_cr[1]),
           hn::ConcatUpperLower(d, luma_cr[0], luma_cr[2]), hn::ConcatUpperLower(d, luma_cr[1], luma_cr[3])};
  const V transpose = hn::LoadDup128(d, kTranspose.data());
  KPIX_UNROLL for (V& lanes : v) lanes = hn::TableLookupBytes(lanes, transpose);
  interleave<uint32_t, 2>(v);
  KPIX_UNROLL for (int i = 0; i < 4; ++i) hn::Store(v[i], d, left.at[i]);
}

// Cr's rows also stand alone in the upper blocks of the lower half of the rows, so that one transposition of
// 16 rows gives the columns of Cb and Cr side by side. Back in rows, the filtered Cr is found there.
template <class V>
HWY_INLINE void filter_planes(const Samples& samples, const Place& place, const LevelLimits& limits,
                              bool inner_edges, LeftColumns& left) {
  const hn::DFromV<V> d;
  // Copies, which the stores into the picture cannot be taken to change.
  const Area<kLuma> luma = place.luma;
  const Area<kChroma> chroma = place.chroma;
  const bool has_left = place.has_left, has_above = place.has_above;
  const WideLimits<V> outer = shared<V>(limits.macroblock), inner = shared<V>(limits.inner),
                      luma_inner = luma_only<V>(limits.inner);
  V lines[4 + kLuma];
  V* q = lines + 4;
  V v[kLuma];
  KPIX_UNROLL for (int i = 0; i < kLuma; ++i) {
    const U8 row = samples.chroma[i % kChroma];
    v[i] = pair<V>(samples.luma[i], i < kChroma ? row : hn::ShiftRightBytes<kChroma>(kU8, row));
  }
  interleave<uint8_t, 4>(v);
  KPIX_UNROLL for (int i = 0; i < kLuma; ++i) q[i] = v[i];

  U8 luma_columns[8], chroma_columns[8];
  if (has_left) {
    if (left.right == luma.first) {
      KPIX_UNROLL for (int i = 0; i < 4; ++i) q[i - 4] = hn::Load(d, left.at[i]);
    } else {
      luma.load_columns(luma_columns + 4, -4);
      chroma.load_columns(chroma_columns + 4, -4);
      KPIX_UNROLL for (int i = 0; i < 4; ++i) q[i - 4] = pair<V>(luma_columns[i], chroma_columns[i]);
    }
    filter_edge<Filter::kMacroblock>(q, outer);
    KPIX_UNROLL for (int i = 0; i < 4; ++i) {
      luma_columns[i] = hn::LowerHalf(q[i - 4]);
      chroma_columns[i] = hn::UpperHalf(hn::Half<decltype(d)>(), q[i - 4]);
    }
    luma.store_columns(luma_columns + 4, -4);
    chroma.store_columns(chroma_columns + 4, -4);
  }
  if (inner_edges) {
    filter_edge<Filter::kInner>(q + 4, inner);
    filter_edge<Filter::kInner>(q + 8, luma_inner);
    filter_edge<Filter::kInner>(q + 12, luma_inner);
  }
  KPIX_UNROLL for (int i = 0; i < kLuma; ++i) v[i] = q[i];
  interleave<uint8_t, 4>(v);
  KPIX_UNROLL for (int i = 0; i < kLuma; ++i) q[i] = v[i];
  KPIX_UNROLL for (int i = 0; i < kChroma; ++i) q[i] =
      hn::ConcatUpperLower(d, zip_lower<uint64_t>(q[i], q[i + kChroma]), q[i]);

  if (has_above) {
    KPIX_UNROLL for (int y = -4; y < 0; ++y) q[y] = pair<V>(luma.load_row(y), chroma.load_row(y));
    filter_edge<Filter::kMacroblock>(q, outer);
    KPIX_UNROLL for (int y = -reach(Filter::kMacroblock); y < 0; ++y) {
      luma.store_row(y, hn::LowerHalf(q[y]));
      chroma.store_row(y, hn::UpperHalf(hn::Half<decltype(d)>(), q[y]));
    }
  }
  if (inner_edges) {
    filter_edge<Filter::kInner>(q + 4, inner);
    filter_edge<Filter::kInner>(q + 8, luma_inner);
    filter_edge<Filter::kInner>(q + 12, luma_inner);
  }
  KPIX_UNROLL for (int y = 0; y < kLuma; ++y) luma.store_row(y, hn::LowerHalf(q[y]));
  KPIX_UNROLL for (int y = 0; y < kChroma; ++y)
      chroma.store_row(y, hn::UpperHalf(hn::Half<decltype(d)>(), q[y]));
  keep_last_columns(q, left);
  left.right = luma.first + kLuma;
}

// Whether filter_planes serves this build.
constexpr bool kKeepsColumns = hn::MaxLanes(hn::ScalableTag<uint8_t>()) == 2 * kLuma;

template <class D>
HWY_INLINE void filter_normal(const Samples& samples, const Place& place, const LevelLimits& limits,
                              bool inner_edges, LeftColumns& left) {
  if constexpr (hn::MaxLanes(D()) == 2 * kLuma) {
    filter_planes<hn::Vec<D>>(samples, place, limits, inner_edges, left);
  } else {
    filter_area<Filter::kMacroblock, Filter::kInner>(samples.luma, place.luma, place, limits, inner_edges);
    filter_area<Filter::kMacroblock, Filter::kInner>(samples.chroma, place.chroma, place, limits,
                                                     inner_edges);
  }
}

}  // namespace

// 15.2 and 15.3.
void prepare_limits(Decoder& decoder) {
  const int sharpness = decoder.hdr.sharpness;
  for (int level = 0; level <= kMaxLevel; ++level) {
    const int interior =
        std::max(sharpness ? std::min(level >> (sharpness > 4 ? 2 : 1), 9 - sharpness) : level, 1);
    const U8 variance = splat((level >= 40) + (level >= 15));
    decoder.limits[level] = {.macroblock = {splat(2 * (level + 2) + interior), splat(interior), variance},
                             .inner = {splat(2 * level + interior), splat(interior), variance}};
  }
}

// 9.3 and 9.6. The first deltas are those of intra macroblocks, and of subblock modes.
void prepare_levels(Decoder& decoder, int frame_level) {
  const kvp8td_frame_hdr& hdr = decoder.hdr;
  for (int segment = 0; segment < kSegments; ++segment) {
    const int level = std::clamp((hdr.seg_abs ? 0 : frame_level) + hdr.seg_lf[segment], 0, kMaxLevel);
    for (const int subblocks : {0, 1}) {
      const int adjusted =
          std::clamp(level + hdr.ref_lf_delta[0] + subblocks * hdr.mode_lf_delta[0], 0, kMaxLevel);
      decoder.levels[segment][subblocks] = static_cast<uint8_t>(frame_level == 0 ? 0 : adjusted);
    }
  }
}

void filter_macroblock(Decoder& decoder, const Samples& samples, const Place& place, FilterNote note) {
  const int level = decoder.levels[note.segment][note.subblocks];
  const LevelLimits& limits = decoder.limits[level];
  const Area<kLuma> luma = place.luma;
  const Area<kChroma> chroma = place.chroma;
  if (level != 0 && !decoder.hdr.filter_type)
    return filter_normal<hn::ScalableTag<uint8_t>>(samples, place, limits, note.inner_edges,
                                                   decoder.left_columns);
  if constexpr (kKeepsColumns) decoder.left_columns.right = nullptr;
  chroma.store_rows(samples.chroma);
  if (level == 0) return luma.store_rows(samples.luma);
  filter_area<Filter::kSimple, Filter::kSimple>(samples.luma, luma, place, limits, note.inner_edges);
}

void filter_frame(Decoder& decoder) {
  for (int i = 0; i < decoder.mb_cols * decoder.mb_rows; ++i) {
    const Place place = place_of(decoder, i % decoder.mb_cols, i / decoder.mb_cols);
    Samples samples;
    place.luma.load_rows(samples.luma);
    place.chroma.load_rows(samples.chroma);
    filter_macroblock(decoder, samples, place, decoder.notes[i]);
  }
}

KPIX_ROAD_ENTRY(vp8_filter_frame, filter_frame);

}  // namespace kpix::vp8
