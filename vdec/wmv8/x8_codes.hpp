// The codes of the X8 mode and what their symbols mean.
#pragma once

#include "common/code_table.hpp"

namespace kpix::wmv8 {

// Quantisers below this have lists of their own, which follow the others.
inline constexpr int kFirstHighQuant = 13;
inline constexpr int kSelects = 8;

// All lists are complete prefix codes.
inline constexpr int kOrientations = 12;
inline constexpr int kOrientationTables = 2 + 4;
extern const std::array<CodeTable<>, kOrientationTables> kOrientationCodes;

// A symbol is a class, plus kDcClasses for a block without AC codes.
inline constexpr int kDcClasses = 17;
extern const std::array<CodeTable<>, 2 * kSelects> kDcCodes;

// Each range of quantisers has two families.
inline constexpr int kAcSymbolCount = 77;
extern const std::array<CodeTable<>, 4 * kSelects> kAcCodes;

// The extra bits are an offset from the base, then the sign.
struct DcClass {
  uint8_t extra_bits;
  uint8_t base;
};

// What the extra bits of an AC symbol are: more run, more level, an index into kAcPairs, or more level that a
// run and a last flag follow.
enum AcExtra : uint8_t { kToRun, kToLevel, kPair, kExplicit };

struct AcPair {
  uint8_t run;
  uint8_t level;
};

struct AcSymbol {
  AcExtra extra;
  uint8_t extra_bits;
  uint8_t last;
  AcPair base;
};

// clang-format off
inline constexpr DcClass kDcLevels[kDcClasses] = {
    {0, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 5}, {2, 7}, {3, 9}, {3, 13}, {4, 17}, {4, 25}, {5, 33},
    {5, 49}, {6, 65}, {6, 97}, {7, 129}, {7, 193},
};

inline constexpr AcSymbol kAcSymbols[kAcSymbolCount] = {
    {kToRun, 0, 0, {0, 1}}, {kToRun, 0, 0, {1, 1}}, {kToRun, 0, 0, {2, 1}}, {kToRun, 0, 0, {3, 1}},
    {kToRun, 0, 0, {4, 1}}, {kToRun, 0, 0, {5, 1}}, {kToRun, 0, 0, {6, 1}}, {kToRun, 0, 0, {7, 1}},
    {kToRun, 0, 0, {8, 1}}, {kToRun, 0, 0, {9, 1}}, {kToRun, 0, 0, {10, 1}}, {kToRun, 0, 0, {11, 1}},
    {kToRun, 0, 0, {12, 1}}, {kToRun, 0, 0, {13, 1}}, {kToRun, 0, 0, {14, 1}}, {kToRun, 0, 0, {15, 1}},
    {kToRun, 0, 0, {0, 2}}, {kToRun, 0, 0, {1, 2}}, {kToRun, 0, 0, {2, 2}}, {kToRun, 0, 0, {3, 2}},
    {kToRun, 0, 0, {0, 3}}, {kToRun, 0, 0, {1, 3}}, {kToRun, 0, 0, {0, 4}}, {kToRun, 0, 1, {0, 1}},
    {kToRun, 0, 1, {1, 1}}, {kToRun, 0, 1, {2, 1}}, {kToRun, 0, 1, {3, 1}}, {kToRun, 0, 1, {4, 1}},
    {kToRun, 0, 1, {5, 1}}, {kToRun, 0, 1, {6, 1}}, {kToRun, 0, 1, {7, 1}}, {kToRun, 0, 1, {8, 1}},
    {kToRun, 0, 1, {9, 1}}, {kToRun, 0, 1, {10, 1}}, {kToRun, 0, 1, {11, 1}}, {kToRun, 0, 1, {12, 1}},
    {kToRun, 0, 1, {13, 1}}, {kToRun, 0, 1, {14, 1}}, {kToRun, 0, 1, {15, 1}}, {kToRun, 0, 1, {0, 2}},
    {kToRun, 0, 1, {1, 2}}, {kToRun, 0, 1, {2, 2}}, {kToRun, 0, 1, {3, 2}}, {kToRun, 0, 1, {0, 3}},
    {kToRun, 0, 1, {1, 3}}, {kToRun, 0, 1, {0, 4}}, {kToRun, 3, 0, {16, 1}}, {kToRun, 3, 0, {24, 1}},
    {kToRun, 2, 0, {4, 2}}, {kToRun, 3, 0, {8, 2}}, {kToRun, 5, 0, {32, 1}}, {kToRun, 4, 0, {16, 2}},
    {kToLevel, 2, 0, {0, 5}}, {kToLevel, 2, 0, {0, 9}}, {kToLevel, 2, 0, {0, 13}}, {kToLevel, 3, 0, {0, 17}},
    {kToLevel, 3, 0, {0, 25}}, {kToLevel, 2, 0, {1, 4}}, {kToLevel, 3, 0, {1, 8}}, {kToRun, 2, 1, {16, 1}},
    {kToRun, 2, 1, {20, 1}}, {kToRun, 2, 1, {24, 1}}, {kToRun, 2, 1, {28, 1}}, {kToRun, 4, 1, {32, 1}},
    {kToRun, 4, 1, {48, 1}}, {kToRun, 2, 1, {4, 2}}, {kToRun, 3, 1, {8, 2}}, {kToRun, 4, 1, {16, 2}},
    {kToLevel, 2, 1, {0, 5}}, {kToLevel, 3, 1, {0, 9}}, {kToLevel, 4, 1, {0, 17}}, {kToLevel, 2, 1, {1, 4}},
    {kToLevel, 3, 1, {1, 8}}, {kPair, 5, 0, {0, 0}}, {kPair, 5, 1, {0, 0}}, {kExplicit, 4, 0, {0, 1}},
    {kExplicit, 7, 0, {0, 1}},
};

inline constexpr AcPair kAcPairs[32] = {
    {2, 3}, {3, 3}, {3, 4}, {5, 4}, {2, 4}, {4, 3}, {4, 4}, {6, 4}, {2, 5}, {5, 3}, {3, 5}, {7, 4}, {2, 6},
    {6, 3}, {4, 5}, {8, 4}, {2, 7}, {7, 3}, {3, 6}, {5, 5}, {2, 8}, {8, 3}, {4, 6}, {6, 5}, {2, 9}, {9, 3},
    {3, 7}, {7, 5}, {2, 10}, {10, 3}, {4, 7}, {8, 5},
};

// The optional weights of AC values in 256ths, in reading order.
inline constexpr uint16_t kAcWeights[64] = {
    256, 256, 256, 256, 256, 256, 259, 262, 265, 269, 272, 275, 278, 282, 285, 288, 292, 295, 299, 303, 306,
    310, 314, 317, 321, 325, 329, 333, 337, 341, 345, 349, 353, 358, 362, 366, 371, 375, 379, 384, 389, 393,
    398, 403, 408, 413, 417, 422, 428, 433, 438, 443, 448, 454, 459, 465, 470, 476, 482, 488, 493, 499, 505,
    511,
};
// clang-format on

}  // namespace kpix::wmv8
