/*
 * Pins down the edges of the allocation, array, fill and mul_div helpers: sizes of zero and below,
 * refused growth, fills that write more or less than asked, and products wider than 64 bits.
 */
#include "common/memory.hpp"

#include "common/arithmetic.hpp"
#include "tests/support/allocation.hpp"
#include "tests/support/files.hpp"

namespace kpix::test {
namespace {

TEST(AlignedMemory, IsAlignedAtEverySize) {
  for (int size = 0; size < 70; ++size) {
    void* block = kcmn_malloc_align32(size);
    ASSERT_TRUE(block && reinterpret_cast<uintptr_t>(block) % 32 == 0);
    std::memset(block, 1, size);
    kcmn_mfree_align32(block);
  }
  EXPECT_EQ(kcmn_malloc_align32(-1), nullptr);
}

TEST(Array, IsUnchangedByAFailure) {
  Array<uint32_t> array;
  ASSERT_TRUE(array.push_back(7));
  // Cut to 32 bits, this count would be 2 and the call would succeed.
  EXPECT_FALSE(array.resize((uint64_t{1} << 32) + 2));
  {
    const FailingAllocation failure(0);
    EXPECT_FALSE(array.push_back(8));
  }
  // The 7 has to outlive both failures, and the new elements read as zero, with no trace of the 8.
  ASSERT_TRUE(array.resize(3));
  EXPECT_THAT(std::vector(array.begin(), array.end()), testing::ElementsAre(7, 0, 0));
}

TEST(Fill, WritesWhatEachKernelPromises) {
  // The x128 kernel rounds up, from 200 to 256 bytes, and writes one block of 128 even for 0. x64
  // and x32 round down, as from 70 to 64. The last two write the exact size: 16 words and 36
  // copies of the low byte make 100.
  const struct {
    void (*fill)(void*, uint32_t, int);
    int asked, words, low_bytes;
  } cases[] = {{kcmn_mset_x128, 200, 64, 0}, {kcmn_mset_x128, 0, 32, 0},    {kcmn_mset_x64, 200, 32, 0},
               {kcmn_mset_x32, 70, 16, 0},   {kcmn_mset_x64a, 100, 16, 36}, {kcmn_mset_x32ax4, 40, 8, 8}};
  for (const auto& [fill, asked, words, low_bytes] : cases) {
    Data actual(300), expected;
    fill(actual.data(), 0x04030201, asked);
    for (int i = 0; i < words; ++i) expected = expected + hex("01020304");
    expected = expected + Data(low_bytes, 1);
    expected.resize(300);
    EXPECT_EQ(actual, expected) << asked;
  }
}

TEST(Arithmetic, MulDivIsExactBeyond64Bits) {
  // The exact quotient lies just below a value ending in 007, so rounding down gives 006.
  EXPECT_EQ(mul_div(1'000'000'000'000'000'007, 999'999'999'999, 1'000'000'000'000), 999'999'999'999'000'006);
  EXPECT_EQ(mul_div(UINT64_MAX, INT64_MAX - 1, UINT64_MAX), INT64_MAX - 1);
  EXPECT_EQ(mul_div(UINT64_MAX, 3, 2), INT64_MAX);
  EXPECT_EQ(mul_div(7, 3, 0), 0);
}

}  // namespace
}  // namespace kpix::test
