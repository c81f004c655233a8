// The macroblock in progress: what the entropy decoders hand to reconstruction.
#pragma once

#include <array>
#include <cstdint>

#include "vdec/h264/k264t.h"
#include "vdec/h264/k264td_tools.h"
#include "vdec/h264/tables.hpp"

namespace kpix::h264 {

enum class MbClass : uint8_t { kIntra4x4, kIntra8x8, kIntra16x16, kPcm };

// The chroma part of coded_block_pattern.
enum ChromaPattern { kNoChroma, kChromaDcOnly, kChromaAc };

// Table 8-2.
enum BlockMode {
  kVertical,
  kHorizontal,
  kDc,
  kDownLeft,
  kDownRight,
  kVerticalRight,
  kHorizontalDown,
  kVerticalLeft,
  kHorizontalUp,
  kBlockModes
};

inline constexpr int kChromaSize = 8;
inline constexpr int kPcmBytes = 384;
inline constexpr int kAllQuadrants = 0xF;

// Coefficients are kept column by column, so that a transform needs one transposition. Two 4x4 blocks that
// lie side by side form a pair, whose columns are interleaved to fill a vector.
inline constexpr int kPairSize = 32;
inline constexpr int kChromaCoefficients = 256;  // where they start; Cr follows Cb

constexpr int place_in_pair(int row, int column) { return column * 8 + row; }
constexpr int place_in_8x8(int row, int column) { return column * 8 + row; }

// Where a 4x4 block starts, by its raster index in the plane.
constexpr int block_start(int index) { return index / 2 * kPairSize + index % 2 * 4; }

// What a macroblock shows to the one below it or to the right of it. While a macroblock is parsed, its
// neighbours' borders are overwritten block by block and so become its own.
struct Border {
  static constexpr uint8_t kAbsentCount = 64;
  static constexpr int kChromaCounts = 4;

  std::array<uint8_t, 8> counts;  // TotalCoeff of 4 luma, 2 Cb and 2 Cr blocks
  std::array<int8_t, 4> modes;    // negative when absent
  uint8_t pattern;                // coded_block_pattern
  uint8_t coded_dc;               // a bit for each plane
  MbClass mb_class;
  uint8_t chroma_mode;
};

}  // namespace kpix::h264

struct k264td_mb_info {
  uint32_t slice;  // counted from 1; 0 until the macroblock is decoded
  uint8_t qp;      // as the deblocking filter counts it
  kpix::h264::MbClass mb_class;
  uint8_t available;
};

struct k264td_mb_ctx {
  // Scaled levels. Reconstruction clears what it uses, so that a parser finds zeros.
  alignas(16) int16_t coefficients[384];
  // The DC coefficients of Intra16x16 and of chroma blocks, in raster order.
  alignas(16) int16_t luma_dc[16];
  alignas(16) int16_t chroma_dc[8];
  kpix::h264::Border left;

  // By block in raster order: 16 of them, or 4 with the 8x8 transform.
  uint8_t modes[16];
  std::array<uint8_t, 16> block_available;

  int address, x, y;
  uint32_t slice;
  int available;  // k264t_avail bits
  int qp;
  kpix::h264::MbClass mb_class;
  int luma_pattern, chroma_pattern;
  bool has_luma_dc;
  int luma_mode, chroma_mode;
  const uint8_t* pcm_samples;
};

namespace kpix::h264 {

// The k264t_avail bits of the macroblock at `mb`'s place: the neighbours of its own slice (6.4.9). Every
// macroblock is intra, so constrained prediction excludes none.
inline int macroblock_neighbours(const k264td_mb_ctx& mb, const k264td_mb_info* mb_info, int mb_width) {
  const k264td_mb_info* info = mb_info + mb.address;
  int available = mb.x > 0 && info[-1].slice == mb.slice ? K264T_LEFT : 0;
  if (mb.y > 0) {
    const k264td_mb_info* above = info - mb_width;
    if (above[0].slice == mb.slice) available |= K264T_ABOVE;
    if (mb.x > 0 && above[-1].slice == mb.slice) available |= K264T_ABOVE_LEFT;
    if (mb.x + 1 < mb_width && above[1].slice == mb.slice) available |= K264T_ABOVE_RIGHT;
  }
  return available;
}

}  // namespace kpix::h264
