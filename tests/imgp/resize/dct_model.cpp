/*
 * Recomputes the block-transform downscaler with plain loops, to give samples that the real one
 * must match exactly. dct_reduced cuts the source into blocks, one for every 4 by 4 output
 * samples; frequencies keeps the 16 lowest frequencies of a block, and two inverse passes turn
 * them into samples. The shifts, truncations and float factors are part of the result, so their
 * order must not change.
 */
#include "tests/imgp/resize/dct_model.hpp"

#include <algorithm>
#include <cmath>

namespace kpix::test {
namespace {

// Where each block begins along one direction, and where the last one ends.
std::vector<int> block_edges(int samples, int outputs) {
  const int added = -outputs & 3, blocks = (outputs + added) / 4;
  const float first_ratio = static_cast<float>(samples) / outputs;
  // Outputs are made up to a multiple of 4 and the source grows in proportion, rounded up by
  // looking at hundredths. 120 into 50 adds 2 outputs and 4.8 samples, giving 52 from 125.
  samples += static_cast<int>(added * first_ratio) + (static_cast<int>(added * 100 * first_ratio) % 100 != 0);
  const int side = samples / blocks, longs = samples % blocks, shorts = blocks - longs;
  const int minority = std::min(longs, shorts), period = minority ? (blocks - minority) / minority + 1 : 1;
  std::vector<int> edges = {0};
  for (int i = 0; i < blocks; ++i) {
    // The rarer length comes at the end of each period. 125 samples in 13 blocks make 8 of 10 and
    // 5 of 9, so the period is 2 and blocks 1, 3, 5, 7 and 9 are short.
    const bool is_minority = i < minority * period && i % period == period - 1;
    edges.push_back(edges.back() + side + (longs < shorts ? is_minority : !is_minority));
  }
  return edges;
}

}  // namespace

Matrix shift_matrix(int side, int first, bool across) {
  constexpr float kDct[4][4] = {{0.5f, 0.5f, 0.5f, 0.5f},
                                {0.6533f, 0.2706f, -0.2706f, -0.6533f},
                                {0.5f, -0.5f, -0.5f, 0.5f},
                                {0.2706f, -0.6533f, 0.6533f, -0.2706f}};
  const auto wave = [](int frequency, int at, int length) {
    return std::cos(1.0f / length * (frequency * ((2 * at + 1) * 1.570796)));
  };
  const auto norm = [](int frequency) { return frequency ? 1 : 0.70710677f; };
  Matrix matrix;
  for (int f = 0; f < 4; ++f) {
    float weights[4] = {};
    for (int g = 0; g < 4; ++g) {
      float sum = 0;
      // The last group of a block may be partly filled: side 19 leaves 3 samples from 16 on, and
      // the missing one counts as zero.
      for (int t = 0; t < 4 && first + t < side; ++t) {
        sum += static_cast<float>(wave(f, first + t, side) * wave(g, t, 4));
      }
      sum = norm(across ? g : f) * (norm(across ? f : g) * (sum * 2048)) * std::sqrt(1.0f / side * 0.25f);
      for (int t = 0; t < 4; ++t) weights[t] += sum * kDct[g][t];
    }
    for (int t = 0; t < 4; ++t) matrix[f][t] = static_cast<int>(weights[t]);
  }
  return matrix;
}

namespace {

// The lowest frequencies of a block, [vertical][horizontal].
Matrix frequencies(const Grid& block) {
  std::vector<Matrix> across;
  for (int left = 0; left < block.w; left += 4) across.push_back(shift_matrix(block.w, left, true));
  int64_t sums[4][4] = {};
  for (int top = 0; top < block.h; top += 4) {
    const Matrix down = shift_matrix(block.h, top, false);
    for (int x = 0; x < block.w; ++x) {
      for (int u = 0; u < 4; ++u) {
        int column = 0;
        for (int t = 0; t < 4 && top + t < block.h; ++t) column += down[u][t] * block(x, top + t);
        for (int v = 0; v < 4; ++v) sums[u][v] += (column >> 4) * across[x / 4][v][x % 4];
      }
    }
  }
  const float norm = 1.004f / static_cast<float>(std::sqrt(block.w * block.h));
  Matrix scaled;
  for (int k = 0; k < 16; ++k) {
    const int u = k / 4, v = k % 4;
    // The factor depends on how many of the two frequencies are odd: none, one or both.
    const auto factor = static_cast<int>(norm * std::array{0.25f, 0.3162f, 0.4f}[u % 2 + v % 2] * 2048 * 64);
    scaled[u][v] = static_cast<int>((sums[u][v] >> 16) * factor >> 8);
  }
  return scaled;
}

// Transforms each row back, and stores it as a column.
Matrix inverse_pass(const Matrix& in, int shift) {
  constexpr Matrix kBasis = {
      {{128, 128, 128, 53}, {128, 53, -128, -128}, {128, -53, -128, 128}, {128, -128, 128, -53}}};
  Matrix out;
  for (int k = 0; k < 16; ++k) {
    int sum = 0;
    for (int f = 0; f < 4; ++f) sum += kBasis[k % 4][f] * in[k / 4][f];
    out[k % 4][k / 4] = sum >> shift;
  }
  return out;
}

}  // namespace

Grid dct_reduced(const Grid& grid, const Sizes& sizes) {
  const std::vector<int> columns = block_edges(sizes.sw, sizes.dw), rows = block_edges(sizes.sh, sizes.dh);
  std::vector<Matrix> blocks;
  for (size_t i = 0; i + 1 < rows.size(); ++i) {
    for (size_t j = 0; j + 1 < columns.size(); ++j) {
      const Grid block(columns[j + 1] - columns[j], rows[i + 1] - rows[i], [&](int x, int y) {
        return grid(std::min(columns[j] + x, grid.w - 1), std::min(rows[i] + y, grid.h - 1));
      });
      // Each pass transposes, so two restore the orientation. A lone first coefficient of 12800
      // stays 12800 after the shift by 7 and becomes 100 after the shift by 14.
      blocks.push_back(inverse_pass(inverse_pass(frequencies(block), 7), 14));
    }
  }
  const auto output = [&](int x, int y) {
    // Outputs that were added to fill the last block are never asked for, such as columns 50 and
    // 51 of 52.
    return std::clamp(blocks[y / 4 * (columns.size() - 1) + x / 4][y % 4][x % 4], 0, 255);
  };
  return {sizes.dw, sizes.dh, output};
}

}  // namespace kpix::test
