// The intra block codes that VC-1 (SMPTE 421M) has in common with MS-MPEG4 v3, WMV7 and WMV8.
#pragma once

#include "vdec/support/run_level.hpp"

namespace kpix::wmv {

// Bit 5 - i of a pattern says that block i has AC codes.
extern const CodeTable<> kIntraPatterns;

// The pattern of a macroblock from its coded value and its neighbours' patterns, 0 for a missing one.
constexpr int predict_pattern(int coded, int left, int corner, int above) {
  const auto predict = [](int a, int b, int c) { return ((b ^ c) & 1 ? c : a) & 1; };
  const int y0 = (coded >> 5 & 1) ^ predict(left >> 4, corner >> 2, above >> 3);
  const int y1 = (coded >> 4 & 1) ^ predict(y0, above >> 3, above >> 2);
  const int y2 = (coded >> 3 & 1) ^ predict(left >> 2, left >> 4, y0);
  const int y3 = (coded >> 2 & 1) ^ predict(y2, y0, y1);
  return y0 << 5 | y1 << 4 | y2 << 3 | y3 << 2 | (coded & 3);
}

// The size of a DC differential, by the picture's DC table bit and then luma or chroma. All are complete.
extern const CodeTable<> kDcCodes[2][2];
inline constexpr int kDcEscape = 119;

// `fine` more bits follow each size but 0.
[[gnu::always_inline]] inline int read_dc_difference(BitReader& bits, CodeTable<> table, int fine = 0) {
  const uint64_t window = bits.window();
  auto [size, length] = table.match(static_cast<uint32_t>(window >> 32));
  if (__builtin_expect(size == kDcEscape || (fine && size), 0)) {
    const int count = size == kDcEscape ? 8 + fine : fine;
    const int more = static_cast<int>(window << length >> (64 - count));
    size = size == kDcEscape ? more : ((size - 1) << fine) + more + 1;
    length += count;
    bits.skip(size == 0);  // only a code for 0 goes without a sign
  }
  const int sign = static_cast<int>(static_cast<int64_t>(window << length) >> 63);
  bits.skip(length + (size != 0));
  return (size ^ sign) - sign;
}

constexpr int dc_scale(int quant) { return std::max(8, quant / 2 + 6); }

// Positions are 8 x row + column. The vertical scan goes with AC prediction from the left.
enum ScanKind { kNormalScan, kVerticalScan, kHorizontalScan };
inline constexpr Scan kIntraScans[3] = {
    {0,  8,  1,  2,  9,  16, 24, 17, 10, 3,  4,  11, 18, 25, 32, 40, 33, 48, 26, 19, 12, 5,
     6,  13, 20, 27, 34, 41, 56, 49, 57, 42, 35, 28, 21, 14, 7,  15, 22, 29, 36, 43, 50, 58,
     51, 59, 44, 37, 30, 23, 31, 38, 45, 52, 60, 53, 61, 46, 39, 47, 54, 62, 55, 63},
    {0,  8,  16, 1,  24, 32, 40, 9,  2,  3,  10, 17, 25, 48, 56, 41, 33, 26, 18, 11, 4,  5,
     12, 19, 27, 34, 49, 57, 50, 42, 35, 28, 20, 13, 6,  7,  14, 21, 29, 36, 43, 51, 58, 59,
     52, 44, 37, 30, 22, 15, 23, 31, 38, 45, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63},
    {0,  1,  8,  2,  3,  9,  16, 24, 17, 10, 4,  5,  11, 18, 25, 32, 40, 48, 33, 26, 19, 12,
     6,  7,  13, 20, 27, 34, 41, 56, 49, 57, 42, 35, 28, 21, 14, 15, 22, 29, 36, 43, 50, 58,
     51, 44, 37, 30, 23, 31, 38, 45, 52, 59, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63},
};

struct AcSet {
  static constexpr int kRootBits = 10;

  CodeTable<uint32_t> codes() const { return {entries, kRootBits}; }

  const uint32_t* entries;
  EscapeLimits limits;
};

// By the picture's table choice, then luma or chroma. VC-1 takes kHighRate for kLowMotion at fine quantisers.
enum AcChoice { kLowMotion, kHighMotion, kMidRate, kHighRate };
extern const AcSet kAcSets[4][2];

inline constexpr int kFirstCoarseQuant = 8;

// Escape mode 3, whose first use in a picture states the sizes of its fields.
class EscapeSizes {
 public:
  // With `fine` the level's size is a plain number, which `extension_bits` more bits follow when it is 0.
  RunLevel read_event(BitReader& bits, bool fine, int extension_bits) {
    constexpr int kMaxUnaryBits = 8;
    const bool last = bits.flag();
    if (level_bits_ == 0) {
      if (fine) {
        level_bits_ = static_cast<int>(bits.read(3));
        if (level_bits_ == 0) level_bits_ = 8 + static_cast<int>(bits.read(extension_bits));
      } else {
        for (level_bits_ = 2; level_bits_ < kMaxUnaryBits && !bits.flag();) ++level_bits_;
      }
      run_bits_ = 3 + static_cast<int>(bits.read(2));
    }
    const int run = static_cast<int>(bits.read(run_bits_));
    const bool negative = bits.flag();
    const int level = static_cast<int>(bits.read(level_bits_));
    return {last, run, negative ? -level : level};
  }

 private:
  int level_bits_ = 0;
  int run_bits_ = 0;
};

// What follows the escape code. `run_bias` is what mode 2 adds beside the set's largest run; read_fixed(bits)
// gives the event of mode 3.
template <class ReadFixed>
RunLevel read_escape(BitReader& bits, const AcSet& set, int run_bias, ReadFixed read_fixed) {
  const bool extends_level = bits.flag();
  if (!extends_level && !bits.flag()) return read_fixed(bits);
  RunLevel found = read_plain_event(bits, set.codes());
  if (found.level == 0) return kBadRunLevel;
  if (extends_level) {
    const int more = set.limits.max_level[found.last][found.run];
    found.level += found.level < 0 ? -more : more;
  } else {
    found.run += set.limits.max_run[found.last][std::abs(found.level)] + run_bias;
  }
  return found;
}

}  // namespace kpix::wmv
