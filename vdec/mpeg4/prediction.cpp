/*
 * Adds the first row or column of a neighbouring block's AC levels to a block, rescaled first when
 * the neighbour had another quantiser.
 */
#include "vdec/mpeg4/prediction.hpp"

namespace kpix::mpeg4 {

void Prediction::predict_ac(Macroblock& mb, int index, bool from_above) {
  const PredictorStore::Neighbours near = store_.neighbours(mb.mb_x, index);
  const int16_t* levels = from_above ? near.above : near.left;
  // Blocks 2 and 3 have their upper neighbour, and 1 and 3 their left one, in this same
  // macroblock.
  const bool same_macroblock = index < kLumaBlocks && (from_above ? index >= 2 : index % 2 == 1);
  const int theirs = same_macroblock ? mb.quant : from_above ? quantisers_[mb.mb_x] : left_quantiser_;
  Predictor scaled;
  if (theirs != mb.quant) {
    for (int i = 1; i < kBlockSize; ++i) {
      // Halves round away from zero: level -5 from quantiser 6 to 8 is (-30 - 4) / 8 = -4.
      const int half = levels[i] < 0 ? -(mb.quant / 2) : mb.quant / 2;
      scaled[i] = static_cast<int16_t>((levels[i] * theirs + half) / mb.quant);
    }
    levels = scaled;
  }
  int16_t* const block = mb.coef + kBlockOrigins[index];
  from_above ? add_ac(block, kAlongRow, levels) : add_ac(block, kAlongColumn, levels);
}

}  // namespace kpix::mpeg4
