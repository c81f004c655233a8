// Comparison of whole pictures. Padding counts too, so a write beside the picture shows.
#pragma once

#include <algorithm>

#include <gtest/gtest.h>

#include "tests/support/exact_image.hpp"

namespace kpix::test {

inline testing::AssertionResult same_bytes(const ExactImage& actual, const ExactImage& expected) {
  for (int k = 0; k < 3; ++k) {
    if (actual.bytes[k] == expected.bytes[k]) continue;
    // The first differing byte is placed by the stride of `expected`: offset 70 at stride 32 is
    // row 2, byte 6. That holds only if both pictures have the same layout.
    const auto [found, wanted] = std::ranges::mismatch(actual.bytes[k], expected.bytes[k]);
    const auto at = found - actual.bytes[k].begin();
    const int stride = expected.stride[k];
    // The unary plus turns each byte into an int, which would otherwise print as a character.
    return testing::AssertionFailure()
           << expected.w[0] << "x" << expected.h[0] << " of format " << expected.fmt << ", plane " << k
           << ", row " << at / stride << ", byte " << at % stride << " is " << +*found << ", not "
           << +*wanted;
  }
  return testing::AssertionSuccess();
}

}  // namespace kpix::test
