// The DCT-domain downscaler in plain arithmetic, one component at a time.
#pragma once

#include "tests/imgp/resize/model.hpp"

namespace kpix::test {

// Reduces `sizes.sw` by `sizes.sh` samples. The last blocks read on into the rest of `grid`, and beyond it
// its last column and row.
Grid dct_reduced(const Grid& grid, const Sizes& sizes);

}  // namespace kpix::test
