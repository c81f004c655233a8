// The loop filter of a macroblock (RFC 6386, 15).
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

void filter_macroblock(const Decoder& decoder, const Samples& samples, const Place& place, FilterNote note) {
  const int level = decoder.levels[note.segment][note.subblocks];
  const LevelLimits& limits = decoder.limits[level];
  const Area<kLuma> luma = place.luma;
  const Area<kChroma> chroma = place.chroma;
  if (level != 0 && !decoder.hdr.filter_type) {
    filter_area<Filter::kMacroblock, Filter::kInner>(samples.luma, luma, place, limits, note.inner_edges);
    filter_area<Filter::kMacroblock, Filter::kInner>(samples.chroma, chroma, place, limits, note.inner_edges);
    return;
  }
  chroma.store_rows(samples.chroma);
  if (level == 0) return luma.store_rows(samples.luma);
  filter_area<Filter::kSimple, Filter::kSimple>(samples.luma, luma, place, limits, note.inner_edges);
}

}  // namespace kpix::vp8
