// How an X8 block's prediction mode is chosen, and what it implies.
#pragma once

#include "vdec/support/macroblock.hpp"

namespace kpix::wmv8 {

// Those with a part in the rules; the others copy along a direction.
enum Mode { kSmooth = 0, kFromAbove = 4, kFromLeft = 8, kBlendAcross = 10, kBlendDown = 11, kModes };

// What a luma block's mode tells its neighbours, and what they make of that.
enum Lean { kNoLean, kLeansAbove, kLeansLeft, kLeans };

enum Correction : uint8_t { kBothWays, kDown, kAcross, kNoCorrection };

struct ModeRules {
  uint8_t scan;  // 0 normal, 1 horizontal, 2 vertical
  Correction correction;
};

// A share of the DC, in 65536ths, that goes to the coefficient at 8 * row + column.
struct DcShare {
  uint8_t position;
  int8_t sign;
  uint16_t factor;
};

// clang-format off
// By low quantiser, then the leans of the blocks to the left, above and above left.
inline constexpr uint8_t kContextLeans[2][kLeans][kLeans][kLeans] = {
    {{{0, 0, 0}, {1, 1, 1}, {0, 0, 0}}, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}}},
    {{{0, 0, 0}, {1, 1, 1}, {0, 0, 0}}, {{0, 0, 0}, {1, 1, 1}, {0, 2, 1}}, {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}}},
};

inline constexpr uint8_t kOrientationModes[kLeans][kModes] = {
    {0, 8, 4, 10, 11, 2, 6, 9, 1, 3, 5, 7},
    {4, 0, 8, 11, 10, 3, 5, 2, 6, 9, 1, 7},
    {8, 0, 4, 10, 11, 1, 7, 2, 6, 9, 3, 5},
};

inline constexpr ModeRules kModeRules[kModes] = {
    {0, kBothWays}, {2, kNoCorrection}, {0, kNoCorrection}, {1, kDown}, {1, kDown}, {1, kBothWays},
    {0, kBothWays}, {2, kBothWays}, {2, kAcross}, {0, kAcross}, {1, kAcross}, {2, kDown},
};

inline constexpr Scan kNormalOrder = {
    0, 8, 1, 2, 9, 16, 24, 17, 10, 3, 4, 11, 18, 25, 32, 40, 48, 56, 41, 33, 26, 19, 12, 5, 6, 13, 20, 27, 34,
    49, 57, 58, 50, 42, 35, 28, 21, 14, 7, 15, 22, 29, 36, 43, 51, 59, 60, 52, 44, 37, 30, 23, 31, 38, 45, 53,
    61, 62, 54, 46, 39, 47, 55, 63,
};

inline constexpr DcShare kSharesBothWays[] = {
    {1, -1, 3811}, {2, -1, 487}, {3, -1, 506}, {4, -1, 135}, {5, -1, 173}, {6, -1, 61}, {7, -1, 42},
    {8, -1, 3811}, {9, 1, 1084}, {10, 1, 135}, {11, 1, 135}, {12, 1, 42}, {13, 1, 61}, {16, -1, 487},
    {17, 1, 135}, {24, -1, 506}, {25, 1, 135}, {32, -1, 135}, {33, 1, 42}, {36, 1, 42}, {40, -1, 173},
    {41, 1, 61}, {48, -1, 61}, {56, -1, 42},
};
inline constexpr DcShare kSharesDown[] = {{8, -1, 6269}, {24, -1, 708}, {40, -1, 172}, {56, -1, 73}};
inline constexpr DcShare kSharesAcross[] = {{1, -1, 6269}, {3, -1, 708}, {5, -1, 172}, {7, -1, 73}};

// For each sample of kSmooth, the weights of its column's and its row's sum, in 65536ths.
inline constexpr int16_t kSmoothWeights[kBlockCoefficients][2] = {
    {640, 640}, {669, 480}, {708, 354}, {748, 257}, {792, 198}, {760, 143}, {808, 101}, {772, 72},
    {480, 669}, {537, 537}, {598, 416}, {661, 316}, {719, 250}, {707, 185}, {768, 134}, {745, 97},
    {354, 708}, {416, 598}, {488, 488}, {564, 388}, {634, 317}, {642, 241}, {716, 179}, {706, 132},
    {257, 748}, {316, 661}, {388, 564}, {469, 469}, {543, 395}, {571, 311}, {655, 238}, {660, 180},
    {198, 792}, {250, 719}, {317, 634}, {395, 543}, {469, 469}, {507, 380}, {597, 299}, {616, 231},
    {161, 855}, {206, 788}, {266, 710}, {340, 623}, {411, 548}, {455, 455}, {548, 366}, {576, 288},
    {122, 972}, {159, 914}, {211, 842}, {276, 758}, {341, 682}, {389, 584}, {483, 483}, {520, 390},
    {110, 1172}, {144, 1107}, {193, 1028}, {254, 932}, {317, 846}, {366, 731}, {458, 611}, {499, 499},
};
// clang-format on

}  // namespace kpix::wmv8
