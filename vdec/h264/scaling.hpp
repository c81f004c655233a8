// From levels to transform coefficients (ITU-T H.264, 8.5.9 to 8.5.13). Products wrap, as only streams that
// break the standard's limits can tell.
#pragma once

#include "vdec/h264/macroblock.hpp"

namespace kpix::h264 {

// A factor is LevelScale << QP / 6 in 64ths, which gives both block sizes one rounding.
constexpr uint32_t factor_4x4(int level_scale, int shift) {
  return static_cast<uint32_t>(level_scale) << shift << 2;
}
constexpr uint32_t factor_8x8(int level_scale, int shift) {
  return static_cast<uint32_t>(level_scale) << shift;
}

constexpr int16_t scale_level(int level, uint32_t factor) {
  return static_cast<int16_t>((static_cast<uint32_t>(level) * factor + 32) >> 6);
}

// Both transform and scale DC levels in place. Luma levels come column by column, and leave in raster order.
void scale_luma_dc(int16_t* dc, uint32_t factor);

inline void scale_chroma_dc(int16_t* dc, uint32_t factor) {
  const int upper_sum = dc[0] + dc[1], upper_difference = dc[0] - dc[1];
  const int lower_sum = dc[2] + dc[3], lower_difference = dc[2] - dc[3];
  const auto scale = [factor](int f) { return static_cast<int16_t>(static_cast<uint32_t>(f) * factor >> 7); };
  dc[0] = scale(upper_sum + lower_sum);
  dc[1] = scale(upper_difference + lower_difference);
  dc[2] = scale(upper_sum - lower_sum);
  dc[3] = scale(upper_difference - lower_difference);
}

// The factors of a macroblock, in zig-zag order.
struct Factors {
  uint32_t blocks_4x4[3][16];
  uint32_t luma_8x8[64];
};

// The factors under one pair of parameter sets. A picture uses few QPs, so each is worked out on first use.
class Scaling {
 public:
  void select(const k264td_sps& sps, const k264td_pps& pps);

  const Factors& factors(int qp) {
    if (!ready_[qp]) [[unlikely]] {
      prepare(qp);
    }
    return factors_[qp];
  }

 private:
  void prepare(int qp);

  // The intra lists, in raster order.
  uint8_t weights_4x4_[3][16];
  uint8_t weights_8x8_[64];
  int chroma_offsets_[2];
  std::array<bool, kQpCount> ready_;
  Factors factors_[kQpCount];
};

}  // namespace kpix::h264
