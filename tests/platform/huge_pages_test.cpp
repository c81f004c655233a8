// The memory of a large frame: as much as was asked for, and no huge page beyond it.
#include "platform/huge_pages.hpp"

#include <sys/mman.h>

#include <cstdio>
#include <cstring>

#include <gmock/gmock.h>

#include "common/arithmetic.hpp"

namespace kpix::test {
namespace {

constexpr uintptr_t kSmallPage = 4096;

// The bytes of the process's memory that are on huge pages, from /proc/self/smaps_rollup.
size_t huge_page_bytes() {
  FILE* rollup = std::fopen("/proc/self/smaps_rollup", "r");
  size_t kilobytes = 0;
  for (char line[256]; rollup && std::fgets(line, sizeof line, rollup);) {
    std::sscanf(line, "AnonHugePages: %zu kB", &kilobytes);
  }
  if (rollup) std::fclose(rollup);
  return kilobytes * 1024;
}

int resident_pages(uintptr_t begin, uintptr_t end) {
  int count = 0;
  for (uintptr_t page = begin; page < end; page += kSmallPage) {
    unsigned char state = 0;
    EXPECT_EQ(mincore(reinterpret_cast<void*>(page), kSmallPage, &state), 0);
    count += state & 1;
  }
  return count;
}

TEST(HugePages, HoldNoHugePageBeyondTheSizeAskedFor) {
  constexpr size_t kHuge = HugePages::kPageSize;
  // Whole huge pages with a tail of small ones (a 2160p frame), one byte past a huge page, and whole huge
  // pages alone.
  for (const size_t size : {5 * kHuge + 1978880, kHuge + 1, 3 * kHuge}) {
    const size_t before = huge_page_bytes();
    HugePages pages;
    uint8_t* const data = pages.take(size);
    ASSERT_NE(data, nullptr) << size;
    std::memset(data, 0xA5, size);
    EXPECT_EQ(data[size - 1], 0xA5);
    EXPECT_LE(huge_page_bytes() - before, size / kHuge * kHuge) << size;
  }
}

// Taken at once, not by a fault at the first touch of each page, and so again when the block is taken anew.
TEST(HugePages, AreInMemoryBeforeTheFirstTouch) {
  void* probe = mmap(nullptr, kSmallPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(probe, MAP_FAILED);
  // An emulator may take the advice as a hint and ignore it.
  unsigned char state = 0;
  const bool populates = madvise(probe, kSmallPage, MADV_POPULATE_WRITE) == 0 &&
                         mincore(probe, kSmallPage, &state) == 0 && (state & 1);
  munmap(probe, kSmallPage);
  if (!populates) GTEST_SKIP() << "the kernel takes no pages ahead of their first touch";
  for (const size_t size : {5 * HugePages::kPageSize + 1978880, HugePages::kPageSize + 4096}) {
    HugePages pages;
    for (int round = 0; round < 2; ++round) {
      const uintptr_t data = reinterpret_cast<uintptr_t>(pages.take(size));
      ASSERT_NE(data, 0u) << size;
      EXPECT_EQ(resident_pages(data, data + size), static_cast<int>(round_up(size, kSmallPage) / kSmallPage))
          << size;
    }
  }
}

}  // namespace
}  // namespace kpix::test
