// Integer arithmetic on numbers that come from files.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace kpix {

template <class T>
constexpr T divide_up(T value, std::type_identity_t<T> divisor) {
  return (value + divisor - 1) / divisor;
}

template <class T>
constexpr T round_up(T value, std::type_identity_t<T> multiple) {
  return divide_up(value, multiple) * multiple;
}

// The nearest value that To can hold.
template <class To, class From>
constexpr To saturate(From value) {
  using Limits = std::numeric_limits<To>;
  if (std::cmp_less(value, Limits::min())) return Limits::min();
  return std::cmp_greater(value, Limits::max()) ? Limits::max() : static_cast<To>(value);
}

// The integer part, from 0 to the most that T can hold; 0 for a NaN.
template <class T>
constexpr T whole_part(double value) {
  constexpr T kMost = std::numeric_limits<T>::max();
  return value >= static_cast<double>(kMost) ? kMost : value > 0 ? static_cast<T>(value) : 0;
}

constexpr uint8_t clip_u8(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

constexpr int64_t saturating_add(int64_t a, int64_t b) {
  int64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? (a < 0 ? INT64_MIN : INT64_MAX) : sum;
}

constexpr int64_t saturating_mul(int64_t a, int64_t b) {
  int64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? ((a < 0) != (b < 0) ? INT64_MIN : INT64_MAX) : product;
}

// a * b / c, rounded down, exact however large the product is. The result is at most INT64_MAX, and 0 when c
// is 0. 32-bit targets have no 128-bit integer, hence the long division.
constexpr int64_t mul_div(uint64_t a, uint64_t b, uint64_t c) {
  if (c == 0) return 0;
  uint64_t low = 0;
  if (!__builtin_mul_overflow(a, b, &low)) return saturate<int64_t>(low / c);
  constexpr uint64_t kHalf = UINT32_MAX;
  const uint64_t cross = (a >> 32) * (b & kHalf) + ((a & kHalf) * (b & kHalf) >> 32);
  uint64_t rest = (a >> 32) * (b >> 32) + (cross >> 32) + (((a & kHalf) * (b >> 32) + (cross & kHalf)) >> 32);
  if (rest >= c) return INT64_MAX;
  uint64_t quotient = 0;
  for (int bit = 63; bit >= 0; --bit) {
    const bool carry = rest >> 63;
    rest = rest << 1 | (low >> bit & 1);
    const bool fits = carry || rest >= c;
    if (fits) rest -= c;
    quotient = quotient << 1 | fits;
  }
  return saturate<int64_t>(quotient);
}

}  // namespace kpix
