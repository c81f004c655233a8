// The lookup tables of RealVideo 3 and 4.
#pragma once

#include "common/code_table.hpp"
#include "vdec/realvideo/rv34_code_lengths.hpp"

namespace kpix::realvideo {

// The value of a code for the four levels of a 2x2 subblock. In each mask the first level is the highest bit.
struct Subblock {
  static constexpr int kNonZeroShift = 0;  // 4 bits
  static constexpr int kFirstIsTwo = 1 << 4;
  static constexpr int kEscapeShift = 5;  // 4 bits
  // In a block's first subblock: which of the other three are coded.
  static constexpr int kTopRight = 1 << 11, kBottomLeft = 1 << 10, kBottomRight = 1 << 9;
};

// The value of a macroblock pattern: 4 bits for the 8x8 luma blocks, the first highest, and above them 2 bits
// for each chroma position, the first lowest: in how many of the two planes it is coded. That of an 8x8
// block is the bits that the first one has in a coded-block pattern.
using CodeSet = std::array<CodeTable<>, kCodesPerSet>;
extern const std::array<CodeSet, kCodeSetCount> kCodeSets;

}  // namespace kpix::realvideo
