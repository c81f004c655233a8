// Intra DC and AC prediction. ISO/IEC 14496-2, 7.4.3.
#pragma once

#include "vdec/mpeg4/kmp4vtd_tools.h"
#include "vdec/support/acdc_prediction.hpp"

namespace kpix::mpeg4 {

using Macroblock = kmp4vtd_work;

inline constexpr int kMaxDcScaler = 63;

inline int scaler_of(const Macroblock& mb, int block) {
  return block < kLumaBlocks ? mb.dc_scaler_y : mb.dc_scaler_c;
}

inline int16_t dequantise_dc(int level, int scaler) {
  return static_cast<int16_t>(std::clamp(level * scaler, kMinCoefficient, kMaxCoefficient));
}

class Prediction {
 public:
  [[nodiscard]] bool allocate(int mb_width) {
    return store_.allocate(mb_width) && quantisers_.resize(mb_width);
  }
  int mb_width() const { return store_.mb_width(); }

  void begin_picture() { store_.reset(); }
  void begin_row() { store_.reset_left(); }
  // Makes the neighbours that nb_avail lacks mid-grey.
  void forget_unavailable(const Macroblock& mb) {
    if (!(mb.nb_avail & KMP4VTD_LEFT)) store_.reset_left();
    if (!(mb.nb_avail & KMP4VTD_ABOVE_LEFT)) store_.reset_above_left();
    if (!(mb.nb_avail & KMP4VTD_ABOVE)) store_.reset_above(mb.mb_x);
  }

  // Fills the cleared raster. place(index, block, scan) writes a block's levels and gives the position behind
  // the last of them, or -1, which ends the macroblock.
  template <class Place>
  [[gnu::always_inline]] bool predict_macroblock(Macroblock& mb, Place place) {
#pragma GCC unroll 6
    for (int i = 0; i < kBlocks; ++i) {
      int16_t* const block = mb.coef + kBlockOrigins[i];
      const PredictorStore::Neighbours near = store_.neighbours(mb.mb_x, i);
      const int left = near.left[0], above = near.above[0];
      const bool from_above = std::abs(left - near.above_left_dc) < std::abs(near.above_left_dc - above);
      const bool predicts_ac = mb.ac_pred_flag;
      const int end = place(i, block,
                            !predicts_ac ? kZigzagScan
                            : from_above ? kAlternateHorizontalScan
                                         : kAlternateVerticalScan);
      if (end < 0) return false;
      const int scaler = scaler_of(mb, i);
      const int16_t dc = dequantise_dc(block[0] + quantise_dc(from_above ? above : left, scaler), scaler);
      if (predicts_ac) predict_ac(mb, i, from_above);
      const bool flat = end <= 1 && !predicts_ac;
      flat ? near.keep_flat(dc) : near.keep(block, dc);
      block[0] = dc;
      mb.dc_only[i] = flat;
    }
    quantisers_[mb.mb_x] = left_quantiser_ = mb.quant;
    return true;
  }

 private:
  // dc / scaler, halves rounded away from zero. Exact for every DC, and ARMv7 has no division.
  static int quantise_dc(int dc, int scaler) {
    const int magnitude = (std::abs(dc) + scaler / 2) * kReciprocals[scaler] >> kReciprocalBits;
    return dc < 0 ? -magnitude : magnitude;
  }

  void predict_ac(Macroblock& mb, int index, bool from_above);

  static constexpr int kReciprocalBits = 18;
  static constexpr auto kReciprocals = [] {
    std::array<int32_t, kMaxDcScaler + 1> table = {};
    for (int scaler = 1; scaler <= kMaxDcScaler; ++scaler) {
      table[scaler] = (1 << kReciprocalBits) / scaler + 1;
    }
    return table;
  }();

  PredictorStore store_;
  Array<uint8_t> quantisers_;  // of the macroblocks above
  uint8_t left_quantiser_ = 0;
};

}  // namespace kpix::mpeg4
