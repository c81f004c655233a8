// The intra macroblock layer of H.263 with Annexes I and T, which RealVideo 1 and 2 share.
#pragma once

#include "common/bit_reader.hpp"
#include "vdec/h263/k263td_tools.h"
#include "vdec/support/acdc_prediction.hpp"

namespace kpix::h263 {

using Macroblock = k263td_work;

struct Syntax {
  bool advanced_intra;         // Annex I
  bool modified_quantisation;  // Annex T
  bool sorenson;
};

// H.263, Table T.2.
inline constexpr uint8_t kChromaQuantisers[] = {0,  1,  2,  3,  4,  5,  6,  6,  7,  8,  9,
                                                9,  10, 10, 11, 11, 12, 12, 12, 13, 13, 13,
                                                14, 14, 14, 14, 14, 15, 15, 15, 15, 15};

// The quantiser after a DQUANT field of Annex T, which may be 0.
int read_modified_quantiser(BitReader& bits, int quantiser);

// The quantiser after a DQUANT field.
int read_quantiser_change(BitReader& bits, Syntax syntax, int quantiser);

// MCBPC to DQUANT in an intra picture: sets mb_type, cbp and aic_mode, and updates quant.
[[nodiscard]] bool read_macroblock_header(BitReader& bits, Syntax syntax, Macroblock& mb);

// Reads the coefficients of one block, if the pattern has it, dequantised into the cleared raster, and sets
// its dc_only. Without Annex I its DC is the caller's.
[[nodiscard]] bool read_block(BitReader& bits, Syntax syntax, Macroblock& mb, int block);

// The header and the six blocks with their INTRADC.
[[nodiscard]] bool read_macroblock(BitReader& bits, Syntax syntax, Macroblock& mb);

// Annex I for one block; see k263td_aic_pred.
void predict_block(int16_t* block, int16_t* above, int16_t* left, int mode, int available);

// The same for the six blocks of a raster. An edge whose neighbour is not available must have been reset.
void predict_blocks(int16_t* raster, Predictor* above, Predictor* left, int mode, int available);

// Annex I for a macroblock that was just read, by its aic_mode and aic_avail. Resets the edges that are not
// available, and sets dc_only for the blocks that stay flat.
void predict_macroblock(Macroblock& mb, PredictorStore& store);

}  // namespace kpix::h263
