// The deblocking filter over an intra picture (ITU-T H.264, 8.7): strength 4 between macroblocks, 3 inside.
#include "vdec/h264/decoder.hpp"
#include "vdec/h264/edge_filters.hpp"

namespace kpix::h264 {
namespace {

// Alpha, beta and tC0 from the lowest byte up; 0 for an edge that is not filtered.
using Limits = uint32_t;

// The limits of Cb in the lower half and those of Cr in the upper; for luma, the same in both.
using LimitPair = uint64_t;

struct MacroblockLimits {
  bool any() const { return (left | above | inner) != 0; }

  LimitPair left, above, inner;
};

struct Macroblock {
  Samples at;
  MacroblockLimits luma, chroma;
  bool transform_8x8;
};

// Two macroblocks that do not touch each other's samples are filtered at once where vectors hold 256 bits,
// each in one half.
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX2
constexpr bool kPairs = true;
#else
constexpr bool kPairs = false;
#endif

template <size_t K>
using Lines = hn::Vec<hn::FixedTag<uint8_t, 16 * K>>;

template <size_t K>
using Group = const Macroblock* const (&)[K];

// A vector with a 128-bit block for each macroblock of the group.
template <size_t K, class Make>
HWY_INLINE Lines<K> blocks(Make make) {
  if constexpr (K == 1) {
    return make(0);
  } else {
    return hn::Combine(hn::FixedTag<uint8_t, 16 * K>(), make(1), make(0));
  }
}

template <class V>
HWY_INLINE U8 block(V v, size_t index) {
  if constexpr (sizeof(V) == sizeof(U8)) {
    return v;
  } else {
    return index == 0 ? hn::LowerHalf(v) : hn::UpperHalf(kU8, v);
  }
}

// For the two halves of a block, which in chroma are Cb and Cr.
template <class V>
HWY_INLINE ThresholdsOf<V> thresholds(V limits) {
  constexpr auto byte = [](int index) { return make_lanes([=](int i) { return i / 8 * 4 + index; }); };
  static constexpr Lanes kBytes[] = {byte(0), byte(1), byte(2)};
  const auto pick = [&](int index) KPIX_INLINE_LAMBDA {
    return hn::TableLookupBytesOr0(limits, hn::LoadDup128(hn::DFromV<V>(), kBytes[index].data()));
  };
  return {pick(0), pick(1), pick(2)};
}

template <size_t K, class Pick>
HWY_INLINE ThresholdsOf<Lines<K>> thresholds(Group<K> group, Pick pick) {
  return thresholds(blocks<K>([&](size_t i) KPIX_INLINE_LAMBDA { return in_lowest(pick(*group[i])); }));
}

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

// Whether a luma edge of the group is filtered.
template <size_t K>
HWY_INLINE bool any_of(Group<K> group, LimitPair MacroblockLimits::*edge) {
  bool any = false;
  for (const Macroblock* mb : group) any |= mb->luma.*edge != 0;
  return any;
}

template <size_t K>
HWY_INLINE void filter_inner_luma_edges(Lines<K>* lines, Group<K> group) {
  if constexpr (K == 1) {
    const LimitPair limits = group[0]->luma.inner;
    const bool transform_8x8 = group[0]->transform_8x8;
    if (limits == 0) return;
    const auto inner = thresholds(in_lowest(limits));
    if (!transform_8x8) filter_luma(lines + 4, inner);
    filter_luma(lines + 8, inner);
    if (!transform_8x8) filter_luma(lines + 12, inner);
  } else {
    if (!any_of(group, &MacroblockLimits::inner)) return;
    // Limits of 0 leave the edges inside the 8x8 blocks of a macroblock as they are.
    const auto inner = thresholds(group, [](const Macroblock& mb) { return mb.luma.inner; });
    const auto odd =
        thresholds(group, [](const Macroblock& mb) { return mb.transform_8x8 ? 0 : mb.luma.inner; });
    filter_luma(lines + 4, odd);
    filter_luma(lines + 8, inner);
    filter_luma(lines + 12, odd);
  }
}

// The four columns before the macroblocks, and their first ones.
template <size_t K>
HWY_INLINE void filter_left_luma_edge(Group<K> group, Lines<K>* columns) {
  const ptrdiff_t stride = group[0]->at.luma_stride;
  Lines<K> before[4];
  KPIX_UNROLL for (int i = 0; i < 4; ++i) {
    before[i] = blocks<K>([&](size_t index) KPIX_INLINE_LAMBDA {
      const uint8_t* row = group[index]->at.luma - 4 + 4 * i * stride;
      return zip_lower<uint16_t>(zip_lower<uint8_t>(load4(row), load4(row + stride)),
                                 zip_lower<uint8_t>(load4(row + 2 * stride), load4(row + 3 * stride)));
    });
  }
  interleave<uint32_t, 2>(before);
  std::copy_n(before, 4, columns - 4);
  filter_luma_strongly(columns, thresholds(group, [](const Macroblock& mb) { return mb.luma.left; }));
  KPIX_UNROLL for (int i = 0; i < 4; ++i) before[i] = columns[i - 4];
  interleave<uint8_t, 2>(before);
  KPIX_UNROLL for (int i = 0; i < 4; ++i) {
    for (size_t index = 0; index < K; ++index) {
      store_quarters(block(before[i], index), group[index]->at.luma - 4 + 4 * i * stride, stride);
    }
  }
}

// The macroblocks are loaded and stored once, and turned on their side for the vertical edges.
template <size_t K>
void filter_luma_edges(Group<K> group) {
  const ptrdiff_t stride = group[0]->at.luma_stride;
  const auto load = [&](int y) KPIX_INLINE_LAMBDA {
    return blocks<K>([&](size_t i) KPIX_INLINE_LAMBDA { return load16(group[i]->at.luma + y * stride); });
  };
  const auto store = [&](Lines<K> v, int y) KPIX_INLINE_LAMBDA {
    for (size_t i = 0; i < K; ++i) store16(block(v, i), group[i]->at.luma + y * stride);
  };
  Lines<K> with_neighbour[4 + 16], rows[16];
  Lines<K>* const lines = with_neighbour + 4;
  KPIX_UNROLL for (int y = 0; y < 16; ++y) rows[y] = load(y);
  interleave<uint8_t, 4>(rows);
  KPIX_UNROLL for (int i = 0; i < 16; ++i) lines[i] = rows[i];
  if (any_of(group, &MacroblockLimits::left)) filter_left_luma_edge(group, lines);
  filter_inner_luma_edges(lines, group);

  KPIX_UNROLL for (int i = 0; i < 16; ++i) rows[i] = lines[i];
  interleave<uint8_t, 4>(rows);
  KPIX_UNROLL for (int i = 0; i < 16; ++i) lines[i] = rows[i];
  if (any_of(group, &MacroblockLimits::above)) {
    KPIX_UNROLL for (int y = -4; y < 0; ++y) lines[y] = load(y);
    filter_luma_strongly(lines, thresholds(group, [](const Macroblock& mb) { return mb.luma.above; }));
    KPIX_UNROLL for (int y = -3; y < 0; ++y) store(lines[y], y);
  }
  filter_inner_luma_edges(lines, group);
  KPIX_UNROLL for (int y = 0; y < 16; ++y) store(lines[y], y);
}

// Columns -2 to 5 hold all that the two edges need. Limits of 0 change nothing.
template <size_t K>
void filter_vertical_chroma_edges(Group<K> group) {
  const ptrdiff_t stride = group[0]->at.chroma_stride;
  Lines<K> lines[8];
  KPIX_UNROLL for (int y = 0; y < 8; ++y) {
    lines[y] = blocks<K>([&](size_t i) KPIX_INLINE_LAMBDA {
      return zip_lower<uint8_t>(load8(group[i]->at.cb + y * stride - 2),
                                load8(group[i]->at.cr + y * stride - 2));
    });
  }
  interleave<uint8_t, 3>(lines);
  filter_chroma_strongly(lines + 2, thresholds(group, [](const Macroblock& mb) { return mb.chroma.left; }));
  filter_chroma(lines + 6, thresholds(group, [](const Macroblock& mb) { return mb.chroma.inner; }));
  interleave<uint8_t, 3>(lines);
  KPIX_UNROLL for (int i = 0; i < 8; ++i) {
    for (size_t index = 0; index < K; ++index) {
      uint8_t* row = (i < 4 ? group[index]->at.cb : group[index]->at.cr) + i % 4 * 2 * stride - 2;
      store_halves(block(lines[i], index), row, row + stride);
    }
  }
}

template <size_t K>
void filter_horizontal_chroma_edges(Group<K> group) {
  const ptrdiff_t stride = group[0]->at.chroma_stride;
  Lines<K> lines[8];
  KPIX_UNROLL for (int y = -2; y < 6; ++y) {
    lines[y + 2] = blocks<K>([&](size_t i) KPIX_INLINE_LAMBDA {
      return load_halves(group[i]->at.cb + y * stride, group[i]->at.cr + y * stride);
    });
  }
  filter_chroma_strongly(lines + 2, thresholds(group, [](const Macroblock& mb) { return mb.chroma.above; }));
  filter_chroma(lines + 6, thresholds(group, [](const Macroblock& mb) { return mb.chroma.inner; }));
  KPIX_UNROLL for (const int y : {-1, 0, 3, 4}) {
    for (size_t i = 0; i < K; ++i) {
      store_halves(block(lines[y + 2], i), group[i]->at.cb + y * stride, group[i]->at.cr + y * stride);
    }
  }
}

// The picture is filtered after it is decoded, when it has long left the cache: the lines of a macroblock a
// few places further on are fetched while this one is filtered. Each line is asked for once: by the
// macroblock whose first sample lies at a multiple of 64 bytes, every fourth in luma and every eighth in
// chroma.
HWY_INLINE void prefetch_ahead(const Samples& at) {
  constexpr int kAhead = 64;
  constexpr uintptr_t kLuma = (kAhead - 1) & -uintptr_t{kMacroblockSize};
  constexpr uintptr_t kChroma = (kAhead - 1) & -uintptr_t{kChromaSize};
  if ((reinterpret_cast<uintptr_t>(at.luma) & kLuma) == 0) {
    KPIX_UNROLL for (int y = 0; y < 16; ++y) __builtin_prefetch(at.luma + y * at.luma_stride + kAhead);
  }
  if ((reinterpret_cast<uintptr_t>(at.cb) & kChroma) == 0) {
    KPIX_UNROLL for (int y = 0; y < 8; ++y) {
      __builtin_prefetch(at.cb + y * at.chroma_stride + kAhead);
      __builtin_prefetch(at.cr + y * at.chroma_stride + kAhead);
    }
  }
}

// Luma goes between the chroma passes, each of which loads across the other's fresh stores.
template <size_t K>
void filter(Group<K> group) {
  bool luma = false, chroma = false;
  for (const Macroblock* mb : group) {
    prefetch_ahead(mb->at);
    luma |= mb->luma.any();
    chroma |= mb->chroma.any();
  }
  if (chroma) filter_vertical_chroma_edges(group);
  if (luma) filter_luma_edges(group);
  if (chroma) filter_horizontal_chroma_edges(group);
}

}  // namespace

// A macroblock's filter changes its own samples and the last columns and rows of the macroblocks to its left
// and above, after their own filters. So with pairs, two rows are filtered together, the lower one two
// macroblocks behind the upper, and the picture comes out as in raster order.
void deblock(const Picture& picture, const k264td_slice_hdr& slice, const k264td_pps& pps) {
  const LimitTable table(slice, pps);
  const bool within_slices = slice.disable_deblocking_filter_idc == kFilterWithinSlices;
  const auto macroblock = [&](int x, int y) KPIX_INLINE_LAMBDA {
    const k264td_mb_info* info = &picture.info[y * picture.mb_width + x];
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
    return Macroblock{Samples(picture, x, y), luma, chroma, info->mb_class == MbClass::kIntra8x8};
  };
  const auto filter_one = [&](int x, int y) KPIX_INLINE_LAMBDA {
    const Macroblock mb = macroblock(x, y);
    filter<1>({&mb});
  };

  int y = 0;
  if constexpr (kPairs) {
    // Paired macroblocks have neighbours to the left and above inside the picture, so that an edge that is
    // not filtered stores its samples unchanged.
    constexpr int kBehind = 2;
    for (int x = 0; x < picture.mb_width && picture.mb_height > 1; ++x) filter_one(x, 0);
    for (y = picture.mb_height > 1 ? 1 : 0; y + 1 < picture.mb_height; y += 2) {
      for (int x = 0; x < picture.mb_width + kBehind; ++x) {
        const int lower = x - kBehind;
        if (x < picture.mb_width && lower > 0) {
          // A pair pays only where both filter the edges inside their luma; else each goes alone and skips
          // what it leaves as it is.
          const Macroblock pair[] = {macroblock(x, y), macroblock(lower, y + 1)};
          if (pair[0].luma.inner && pair[1].luma.inner) {
            filter<2>({&pair[0], &pair[1]});
          } else {
            filter<1>({&pair[0]});
            filter<1>({&pair[1]});
          }
          continue;
        }
        if (x < picture.mb_width) filter_one(x, y);
        if (lower >= 0) filter_one(lower, y + 1);
      }
    }
  }
  for (; y < picture.mb_height; ++y) {
    for (int x = 0; x < picture.mb_width; ++x) filter_one(x, y);
  }
}

KPIX_ROAD_ENTRY(h264_deblock, deblock);

}  // namespace kpix::h264
