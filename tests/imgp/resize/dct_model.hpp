// The DCT-domain downscaler in plain arithmetic, one component at a time.
#pragma once

#include "tests/imgp/resize/model.hpp"

namespace kpix::test {

using Matrix = std::array<std::array<int, 4>, 4>;

// [frequency][t] weighs sample first + t of a block of `side`. Rounding depends on the order of the factors,
// which differs between the two directions (`across` for columns).
Matrix shift_matrix(int side, int first, bool across);

// Reduces `sizes.sw` by `sizes.sh` samples. The last blocks read on into the rest of `grid`, and beyond it
// its last column and row.
Grid dct_reduced(const Grid& grid, const Sizes& sizes);

}  // namespace kpix::test
