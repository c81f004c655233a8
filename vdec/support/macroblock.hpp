// The macroblock of the 8x8 DCT codecs: its coefficient raster and the scans into it.
#pragma once

#include <array>
#include <cstdint>

namespace kpix {

// A raster holds 24 rows of 16 values: luma in the first 16 rows, then Cb and Cr side by side.
inline constexpr int kRasterStride = 16;
inline constexpr int kRasterSize = kRasterStride * 24;
inline constexpr int kBlockSize = 8;
inline constexpr int kBlockCoefficients = kBlockSize * kBlockSize;
inline constexpr int kLumaBlocks = 4;
inline constexpr int kBlocks = 6;
inline constexpr int kBlockOrigins[kBlocks] = {0, 8, 128, 136, 256, 264};

inline constexpr int kMinQuantiser = 1;
inline constexpr int kMaxQuantiser = 31;
inline constexpr int kMinCoefficient = -2048;
inline constexpr int kMaxCoefficient = 2047;

// A block's bit in a coded block pattern.
constexpr unsigned pattern_bit(int block) { return 32u >> block; }

// The same bits as in the decoders' exported records.
enum MacroblockNeighbour { kMbAbove = 1, kMbLeft = 2, kMbAboveLeft = 4, kMbAboveRight = 8 };

// The neighbours that lie in a macroblock's own slice, GOB or packet, which has `before` macroblocks before
// it.
constexpr int neighbours_in_segment(int before, int mb_x, int mb_width) {
  return (before >= mb_width ? kMbAbove : 0) | (mb_x > 0 && before > 0 ? kMbLeft : 0) |
         (mb_x > 0 && before > mb_width ? kMbAboveLeft : 0) |
         (mb_x + 1 < mb_width && before + 1 >= mb_width ? kMbAboveRight : 0);
}

// For each position in reading order, the coefficient's offset from its block's origin in the raster.
using Scan = std::array<uint8_t, kBlockCoefficients>;

// From a list of 8 * row + column.
constexpr Scan raster_scan(Scan order) {
  for (uint8_t& at : order) at = static_cast<uint8_t>(at / kBlockSize * kRasterStride + at % kBlockSize);
  return order;
}

// ISO/IEC 14496-2, 7.4.2; H.263, 5.4.2 and Figure I.2.
inline constexpr Scan kZigzagOrder = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                      12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                      35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                      58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
inline constexpr Scan kZigzagScan = raster_scan(kZigzagOrder);
inline constexpr Scan kAlternateHorizontalScan =
    raster_scan({0,  1,  2,  3,  8,  9,  16, 17, 10, 11, 4,  5,  6,  7,  15, 14, 13, 12, 19, 18, 24, 25,
                 32, 33, 26, 27, 20, 21, 22, 23, 28, 29, 30, 31, 34, 35, 40, 41, 48, 49, 42, 43, 36, 37,
                 38, 39, 44, 45, 46, 47, 50, 51, 56, 57, 58, 59, 52, 53, 54, 55, 60, 61, 62, 63});
inline constexpr Scan kAlternateVerticalScan =
    raster_scan({0,  8,  16, 24, 1,  9,  2,  10, 17, 25, 32, 40, 48, 56, 57, 49, 41, 33, 26, 18, 3,  11,
                 4,  12, 19, 27, 34, 42, 50, 58, 35, 43, 51, 59, 20, 28, 5,  13, 6,  14, 21, 29, 36, 44,
                 52, 60, 37, 45, 53, 61, 22, 30, 7,  15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63});

// ISO/IEC 14496-2, Table 7-1.
constexpr int dc_scaler(int quantiser, bool luma) {
  if (quantiser <= 4) return 8;
  if (!luma) return quantiser <= 24 ? (quantiser + 13) / 2 : quantiser - 6;
  if (quantiser <= 8) return 2 * quantiser;
  return quantiser <= 24 ? quantiser + 8 : 2 * quantiser - 16;
}

// What a level's magnitude stands for: magnitude * step + offset. The default leaves levels quantised.
struct LevelScale {
  int step = 1;
  int offset = 0;

  // H.263, 6.2.1.
  static constexpr LevelScale h263(int quantiser) { return {2 * quantiser, (quantiser - 1) | 1}; }

  constexpr int operator()(int level) const {
    return level * step + (level > 0 ? offset : level < 0 ? -offset : 0);
  }
};

}  // namespace kpix
