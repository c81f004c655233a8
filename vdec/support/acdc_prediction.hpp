// Prediction of a block's DC and first row or column from its neighbours: ISO/IEC 14496-2, 7.4.3, H.263
// Annex I and their relatives. What the values mean, and how a direction is chosen, is each format's own.
#pragma once

#include <cstring>

#include "common/memory.hpp"
#include "vdec/support/macroblock.hpp"

namespace kpix {

// The first row of a block for the one below it, or its first column for the one to its right; DC first.
using Predictor = int16_t[kBlockSize];

// A macroblock has four predictors along an edge: two of luma, Cb and Cr. A block reads its slots and then
// leaves its own values in them.
inline constexpr int kEdgePredictors = 4;
inline constexpr int kAboveSlots[kBlocks] = {0, 1, 0, 1, 2, 3};
inline constexpr int kLeftSlots[kBlocks] = {0, 0, 1, 1, 2, 3};

// The DC of a mid-grey block.
inline constexpr int kDefaultDc = 1024;

// The distance in a raster between the coefficients of a first row and of a first column.
inline constexpr int kAlongRow = 1;
inline constexpr int kAlongColumn = kRasterStride;

inline void set_flat(int16_t* predictor, int dc) {
  std::memset(predictor, 0, sizeof(Predictor));
  predictor[0] = static_cast<int16_t>(dc);
}

inline void reset_edge(Predictor* edge, int luma_dc = kDefaultDc, int chroma_dc = kDefaultDc) {
  for (int slot = 0; slot < kEdgePredictors; ++slot) set_flat(edge[slot], slot < 2 ? luma_dc : chroma_dc);
}

// Keeps a block's first row and column for its neighbours.
inline void keep_edges(const int16_t* block, int16_t* above, int16_t* left) {
#pragma GCC unroll 8
  for (int i = 0; i < kBlockSize; ++i) left[i] = block[i * kAlongColumn];
  std::memcpy(above, block, sizeof(Predictor));
}

// Adds the AC part of a predictor to the first row or column, modulo 2^16.
inline void add_ac(int16_t* block, int along, const int16_t* predictor) {
  for (int i = 1; i < kBlockSize; ++i) {
    block[i * along] = static_cast<int16_t>(block[i * along] + predictor[i]);
  }
}

// The neighbours of every block while a picture is read in raster order.
class PredictorStore {
 public:
  // Those of one block.
  struct Neighbours {
    int16_t* left;
    int16_t* above;
    int16_t& above_left_dc;

    // Leaves the finished block, whose DC is to count as `dc`, for the blocks that follow.
    void keep(const int16_t* block, int dc) const {
      above_left_dc = above[0];
      keep_edges(block, above, left);
      above[0] = left[0] = static_cast<int16_t>(dc);
    }

    // The same for a block without AC levels.
    void keep_flat(int dc) const {
      above_left_dc = above[0];
      set_flat(above, dc);
      set_flat(left, dc);
    }
  };

  [[nodiscard]] bool allocate(int mb_width) { return row_.resize(mb_width); }
  int mb_width() const { return row_.isize(); }

  // For a macroblock that has no neighbour on that side. One without a left has no above-left either.
  void reset_left(int luma_dc = kDefaultDc, int chroma_dc = kDefaultDc) {
    reset_edge(left_, luma_dc, chroma_dc);
    corners_[1] = static_cast<int16_t>(luma_dc);
    reset_above_left(luma_dc, chroma_dc);
  }
  void reset_above_left(int luma_dc = kDefaultDc, int chroma_dc = kDefaultDc) {
    corners_[0] = static_cast<int16_t>(luma_dc);
    corners_[2] = corners_[3] = static_cast<int16_t>(chroma_dc);
  }
  void reset_above(int mb_x, int luma_dc = kDefaultDc, int chroma_dc = kDefaultDc) {
    reset_edge(row_[mb_x].above, luma_dc, chroma_dc);
  }
  void reset(int luma_dc = kDefaultDc, int chroma_dc = kDefaultDc) {
    reset_left(luma_dc, chroma_dc);
    for (Column& column : row_) reset_edge(column.above, luma_dc, chroma_dc);
  }

  Neighbours neighbours(int mb_x, int block) {
    return {left_[kLeftSlots[block]], row_[mb_x].above[kAboveSlots[block]], corners_[kLeftSlots[block]]};
  }

  Predictor* above(int mb_x) { return row_[mb_x].above; }
  Predictor* left() { return left_; }

 private:
  struct Column {
    Predictor above[kEdgePredictors];
  };

  Array<Column> row_;
  Predictor left_[kEdgePredictors] = {};
  // A block's above-left neighbour is the one that its left neighbour had above it.
  int16_t corners_[kEdgePredictors] = {};
};

}  // namespace kpix
