// The syntax of an intra macroblock (ITU-T H.264, 7.3.5), for both entropy decoders.
#pragma once

#include <cstring>

#include "vdec/h264/decoder.hpp"

namespace kpix::h264 {

// ctxBlockCat.
enum Category { kLumaDc, kLumaAc, kLuma4x4, kChromaDc, kChromaAcBlock, kLuma8x8 };

constexpr int max_levels(Category category) {
  constexpr int kCounts[] = {16, 15, 16, 4, 15, 64};
  return kCounts[category];
}

// Table 7-11.
inline constexpr uint32_t kTypeNxN = 0;
inline constexpr uint32_t kTypePcm = 25;

// Where each level of a block goes.
template <Category Kind>
inline constexpr auto kPlaces = [] {
  std::array<uint8_t, max_levels(Kind)> places{};
  for (int i = 0; i < max_levels(Kind); ++i) {
    if (Kind == kLuma8x8) {
      places[i] = place_in_8x8(kZigZag8x8[i] / 8, kZigZag8x8[i] % 8);
    } else if (Kind == kChromaDc) {
      places[i] = i;
    } else {
      // Blocks of 15 levels leave out the DC coefficient, so their scan starts at entry 1 of the
      // zigzag.
      const int at = kZigZag4x4[i + 16 - max_levels(Kind)];
      // DC levels are stored transposed: raster index 1 goes to place 4. In a pair the same index,
      // row 0 and column 1, goes to place 8.
      places[i] = Kind == kLumaDc ? at % 4 * 4 + at / 4 : place_in_pair(at / 4, at % 4);
    }
  }
  return places;
}();

// Takes the levels of a block. DC levels are scaled later, after their transform.
template <Category Kind>
struct Block {
  [[gnu::always_inline]] void put(size_t index, int level) const {
    if constexpr (Kind == kLumaDc || Kind == kChromaDc) {
      coefficients[kPlaces<Kind>[index]] = static_cast<int16_t>(level);
    } else {
      // The factors follow the scan and include DC. 15 % 2 adds one to step over the DC factor for
      // an AC block; 16 and 64 add nothing.
      coefficients[kPlaces<Kind>[index]] = scale_level(level, factors[index + max_levels(Kind) % 2]);
    }
  }

  int16_t* coefficients;
  const uint32_t* factors;
};

// `Entropy` reads single syntax elements, given the neighbours that choose their codes. It is a member, and
// everything here is inlined, so that its state stays in registers.
template <class Entropy>
class MacroblockLayer {
 public:
  // above_ is bound to the column of mb.x here and does not follow later changes of it, so mb.x
  // must be set first.
  MacroblockLayer(k264td_handle& decoder, k264td_mb_ctx& mb)
      : entropy_(decoder), decoder_(decoder), mb_(mb), above_(decoder.picture.borders[mb.x]) {}

  Entropy& entropy() { return entropy_; }

  // Up to mb_qp_delta: 1 when a residual follows, 0 when none does, or kRefused.
  [[gnu::always_inline]] int read_head() {
    // The borders still hold what was last decoded there, even from another slice. Once kAbsent
    // replaces them, the reads below need no check of availability.
    mb_.available = macroblock_neighbours(mb_, decoder_.picture.info.data(), decoder_.picture.mb_width);
    if (!(mb_.available & K264T_LEFT)) left() = kAbsent;
    if (!(mb_.available & K264T_ABOVE)) above_ = kAbsent;

    const uint32_t type = entropy_.mb_type(left(), above_);
    // read_pcm runs for type 25 alone; a larger type makes the condition false and is refused.
    if (type >= kTypePcm) [[unlikely]] {
      return result_of(type == kTypePcm && read_pcm());
    }
    if (type == kTypeNxN) {
      read_block_modes();
    } else {
      set_16x16_type(type - 1);
    }
    const uint32_t chroma_mode = entropy_.chroma_mode(left(), above_);
    if (chroma_mode > kMaxChromaMode) return kRefused;
    mb_.chroma_mode = static_cast<int>(chroma_mode);
    // Intra16x16 has its pattern in the type, so set_16x16_type has set both parts already.
    if (type == kTypeNxN) {
      const int pattern = entropy_.pattern(left(), above_);
      if (pattern < 0) return kRefused;
      mb_.luma_pattern = pattern & kAllQuadrants;
      mb_.chroma_pattern = pattern >> 4;
    }
    const int pattern = mb_.luma_pattern | mb_.chroma_pattern << 4;
    // These are published only now, because the reads above took the neighbours' values from the
    // same two borders.
    left().pattern = above_.pattern = pattern;
    left().mb_class = above_.mb_class = mb_.mb_class;
    left().chroma_mode = above_.chroma_mode = chroma_mode;

    // Intra16x16 carries a QP delta even with an empty pattern, as its DC levels are coded
    // regardless. Here neither delta nor residual follows, and mb_.qp stays.
    if (type == kTypeNxN && pattern == 0) {
      entropy_.no_qp_delta();
      left().counts = above_.counts = {};
      left().coded_dc = above_.coded_dc = 0;
      return 0;
    }
    const int delta = entropy_.qp_delta();
    if (delta < -kMiddleQp || delta >= kMiddleQp) return kRefused;
    const int qp = mb_.qp + delta;
    // QP wraps around its 52 values: 50 + 5 = 55 becomes 3, and 2 - 5 becomes 49. As delta spans
    // -26 to 25, one correction is enough.
    mb_.qp = qp < 0 ? qp + kQpCount : qp > kMaxQp ? qp - kQpCount : qp;
    return 1;
  }

  // 7.3.5.3. Faults are the entropy decoder's to report.
  [[gnu::always_inline]] void read_residual() {
    const Factors& factors = decoder_.scaling.factors(mb_.qp);
    int coded_dc = 0;
    if (mb_.mb_class == MbClass::kIntra16x16) {
      std::memset(mb_.luma_dc, 0, sizeof mb_.luma_dc);
      mb_.has_luma_dc = entropy_.dc_block(Block<kLumaDc>{mb_.luma_dc}, 0, left(), above_);
      if (mb_.has_luma_dc) scale_luma_dc(mb_.luma_dc, factors.blocks_4x4[0][0]);
      coded_dc = mb_.has_luma_dc;
      read_luma<kLumaAc>(factors.blocks_4x4[0]);
    } else if (mb_.mb_class == MbClass::kIntra8x8) {
      read_luma<kLuma8x8>(factors.luma_8x8);
    } else {
      read_luma<kLuma4x4>(factors.blocks_4x4[0]);
    }
    if (mb_.chroma_pattern != kNoChroma) coded_dc |= read_chroma_dc(factors);
    // Until now the borders held the neighbours' bits, which dc_block is given for each plane. Bit
    // 0 is luma, bits 1 and 2 are Cb and Cr.
    left().coded_dc = above_.coded_dc = coded_dc;
    if (mb_.chroma_pattern == kChromaAc) {
      read_chroma_ac(factors);
    } else {
      // Without this the neighbours' old counts would remain and pass for this macroblock's own.
      std::memset(&left().counts[Border::kChromaCounts], 0, 4);
      std::memset(&above_.counts[Border::kChromaCounts], 0, 4);
    }
  }

 private:
  static constexpr uint32_t kMaxChromaMode = 3;
  static constexpr uint8_t kAllPlanes = 7;
  static constexpr std::array<int8_t, 4> kDcModes = {kDc, kDc, kDc, kDc};

  static constexpr std::array<uint8_t, 8> counts_of(uint8_t n) { return {n, n, n, n, n, n, n, n}; }

  // 9.2.1 and 9.3.3.1.1 say how these two count as neighbours.
  static constexpr Border kAbsent = {
      counts_of(Border::kAbsentCount), {-1, -1, -1, -1}, kAllQuadrants, kAllPlanes, MbClass::kIntra4x4, 0};
  // Counts as fully coded: 16 levels in each block, and a pattern of 15 | 2 << 4 = 47.
  static constexpr Border kPcm = {counts_of(16), kDcModes,      kAllQuadrants | kChromaAc << 4,
                                  kAllPlanes,    MbClass::kPcm, 0};

  Border& left() { return mb_.left; }

  [[gnu::always_inline]] bool read_pcm() {
    mb_.mb_class = MbClass::kPcm;
    left() = above_ = kPcm;
    entropy_.no_qp_delta();
    mb_.pcm_samples = entropy_.pcm_samples();
    return mb_.pcm_samples != nullptr;
  }

  [[gnu::always_inline]] void set_16x16_type(uint32_t index) {
    // For type 18 the index is 17: luma mode 17 % 4 = 1, chroma 17 / 4 % 3 = 1 for DC only, and
    // luma pattern 15 because 17 is not below 12.
    mb_.mb_class = MbClass::kIntra16x16;
    mb_.luma_mode = static_cast<int>(index % 4);
    mb_.chroma_pattern = static_cast<int>(index / 4 % 3);
    mb_.luma_pattern = index < 12 ? 0 : kAllQuadrants;
    // Later 4x4 and 8x8 blocks take a 16x16 neighbour as DC when they predict their modes.
    left().modes = above_.modes = kDcModes;
  }

  // 8.3.1.1.
  [[gnu::always_inline]] int read_mode(int left_mode, int above_mode) {
    // An absent neighbour is -1 and wins the minimum, so one absent side is enough to give DC: -1
    // and 0 predict 2, not 0.
    const int lower = std::min(left_mode, above_mode);
    return entropy_.block_mode(lower < 0 ? kDc : lower);
  }

  // An entropy decoder may hold what the modes share while they are read.
  [[gnu::always_inline]] void read_block_modes() {
    constexpr bool kHolds = requires { entropy_.hold_modes(); };
    if constexpr (kHolds) entropy_.hold_modes();
    read_each_block_mode();
    if constexpr (kHolds) entropy_.release_modes();
  }

  [[gnu::always_inline]] void read_each_block_mode() {
    auto& left_modes = left().modes;
    auto& above_modes = above_.modes;
    // The flag is in the stream only when the picture parameter set allows it, so the order of the
    // two tests matters.
    if (decoder_.pps->transform_8x8_mode_flag && entropy_.transform_8x8(left(), above_)) {
      mb_.mb_class = MbClass::kIntra8x8;
      for (int i = 0; i < 4; ++i) {
        const int x = i % 2 * 2, y = i & 2;
        const int mode = mb_.modes[i] = read_mode(left_modes[y], above_modes[x]);
        // One 8x8 mode covers two border entries, since a neighbour with 4x4 blocks reads both.
        left_modes[y] = left_modes[y + 1] = mode;
        above_modes[x] = above_modes[x + 1] = mode;
      }
      return;
    }
    mb_.mb_class = MbClass::kIntra4x4;
    // Decoding order to raster order: the third block read is raster 4. In this order the borders
    // hold the right left and above modes when a block is reached.
    static constexpr uint8_t kRaster[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};
    for (const unsigned at : kRaster) {
      const int mode = mb_.modes[at] = read_mode(left_modes[at / 4], above_modes[at % 4]);
      left_modes[at / 4] = above_modes[at % 4] = mode;
    }
  }

  // Four 4x4 blocks: two pairs, `lower_pair` coefficients apart.
  template <Category Kind>
  [[gnu::always_inline]] void read_quadrant(Block<Kind> first, int lower_pair, uint8_t* left_counts,
                                            uint8_t* above_counts) {
    for (int y = 0; y < 2; ++y, first.coefficients += lower_pair) {
      // count passes from block to block as the left neighbour's. What is left after the second
      // block becomes the border for whatever lies to the right.
      int count = left_counts[y];
#pragma GCC unroll 2
      for (int x = 0; x < 2; ++x) {
        count = entropy_.block(Block<Kind>{first.coefficients + block_start(x), first.factors}, count,
                               above_counts[x]);
        above_counts[x] = count;
      }
      left_counts[y] = count;
    }
  }

  template <Category Kind>
  [[gnu::always_inline]] void read_luma(const uint32_t* factors) {
    if (mb_.luma_pattern == 0) {
      std::memset(left().counts.data(), 0, 4);
      std::memset(above_.counts.data(), 0, 4);
      return;
    }
    for (int i = 0; i < 4; ++i) {
      uint8_t* left_counts = &left().counts[i & 2];
      uint8_t* above_counts = &above_.counts[i % 2 * 2];
      // The coefficients need no clearing here, since reconstruction leaves zeros behind; the
      // counts do.
      if (!(mb_.luma_pattern >> i & 1)) {
        std::memset(left_counts, 0, 2);
        std::memset(above_counts, 0, 2);
      } else if constexpr (Kind == kLuma8x8) {
        entropy_.block_8x8({mb_.coefficients + 64 * i, factors}, left_counts, above_counts);
      } else {
        // The luma plane has two pairs to a row, so the quadrants start at pairs 0, 1, 4 and 5, or
        // coefficients 0, 32, 128 and 160, and the lower pair lies 64 further on.
        read_quadrant<Kind>({mb_.coefficients + (i + (i & 2)) * kPairSize, factors}, 2 * kPairSize,
                            left_counts, above_counts);
      }
    }
  }

  [[gnu::always_inline]] int read_chroma_dc(const Factors& factors) {
    int coded = 0;
    std::memset(mb_.chroma_dc, 0, sizeof mb_.chroma_dc);
    for (int plane = 1; plane < 3; ++plane) {
      int16_t* dc = mb_.chroma_dc + 4 * (plane - 1);
      if (!entropy_.dc_block(Block<kChromaDc>{dc}, plane, left(), above_)) continue;
      scale_chroma_dc(dc, factors.blocks_4x4[plane][0]);
      coded |= 1 << plane;
    }
    return coded;
  }

  [[gnu::always_inline]] void read_chroma_ac(const Factors& factors) {
    for (int i = 0; i < 2; ++i) {
      const int counts = Border::kChromaCounts + 2 * i;
      // A chroma plane is one pair wide, so its lower pair lies 32 further on. Cb starts at 256
      // and Cr at 320.
      read_quadrant<kChromaAcBlock>(
          {mb_.coefficients + kChromaCoefficients + 64 * i, factors.blocks_4x4[1 + i]}, kPairSize,
          &left().counts[counts], &above_.counts[counts]);
    }
  }

  Entropy entropy_;
  k264td_handle& decoder_;
  k264td_mb_ctx& mb_;
  Border& above_;
};

// The samples at the reader's next byte boundary, which it passes; null when the data ends before they do.
inline const uint8_t* take_pcm_samples(BitReader& bits) {
  bits.align();
  // Taken before the skip moves on. The 384 bytes are 256 luma and 2 * 64 chroma samples. They are
  // not copied here, so the data must last until they are used.
  const uint8_t* samples = bits.rest().data();
  bits.skip(8 * kPcmBytes);
  return bits.ok() ? samples : nullptr;
}

}  // namespace kpix::h264
