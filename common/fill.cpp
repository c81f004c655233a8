/*
 * Fills memory with a repeated word in 32-byte copies, copies rows between strided blocks, and
 * computes integer logarithms. The fills differ only in how they round the length and treat the
 * remainder.
 */
#include <algorithm>
#include <bit>

#include "common/bytes.hpp"
#include "common/kcmn.h"

namespace {

constexpr int kRun = 32;

// Stores the word in `steps` steps of `step` bytes, and gives the byte after them.
uint8_t* fill_steps(void* dst, uint32_t word, int steps, int step) {
  uint32_t run[kRun / sizeof word];
  std::fill(std::begin(run), std::end(run), word);
  auto* at = static_cast<uint8_t*>(dst);
  // `step` must be a multiple of kRun. A count of zero or less stores nothing.
  for (int runs = steps * (step / kRun); runs > 0; --runs, at += kRun) std::memcpy(at, run, kRun);
  return at;
}

void fill_exactly(void* dst, uint32_t word, int n, int step) {
  // For n = 100 and step 64, 64 bytes get the word and 36 its low byte. The test keeps a negative
  // remainder from becoming a huge size.
  if (n > 0) std::memset(fill_steps(dst, word, n / step, step), static_cast<uint8_t>(word), n % step);
}

}  // namespace

void kcmn_mset_x128(void* dst, uint32_t word, int n) {
  // 128 gives one step, 129 gives two, and 0 or less still gives one.
  fill_steps(dst, word, (std::max(n, 1) - 1) / 128 + 1, 128);
}
void kcmn_mset_x64(void* dst, uint32_t word, int n) { fill_steps(dst, word, n / 128, 128); }
void kcmn_mset_x32(void* dst, uint32_t word, int n) { fill_steps(dst, word, n / 32, 32); }
void kcmn_mset_x64a(void* dst, uint32_t word, int n) { fill_exactly(dst, word, n, 64); }
void kcmn_mset_x32ax4(void* dst, uint32_t word, int n) { fill_exactly(dst, word, n, 32); }
void kcmn_mclr_x64(void* dst, int n) { fill_steps(dst, 0, n / 64, 64); }

void kcmn_blk_mcpy(void* dst, const void* src, int dst_stride, int src_stride, int len, int count) {
  // A ptrdiff_t row keeps the offset from being computed in int.
  for (ptrdiff_t row = 0; row < count; ++row) {
    kpix::copy_bytes(static_cast<uint8_t*>(dst) + row * dst_stride,
                     kpix::bytes_of(static_cast<const uint8_t*>(src) + row * src_stride, len));
  }
}

// Subtracting 1 first keeps exact powers: 8 gives 3, as does 5, and 1 gives 0.
int kcmn_ceil_log2(int x) { return 32 - std::countl_zero(static_cast<uint32_t>(x) - 1); }
int kcmn_floor_log2(int x) { return 31 - std::countl_zero(static_cast<uint32_t>(x)); }
