// The memory of a large frame: as much as was asked for, and no huge page beyond it.
#include "platform/huge_pages.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include <gmock/gmock.h>

#include "common/arithmetic.hpp"

namespace kpix::test {
namespace {

constexpr uintptr_t kSmallPage = 4096;

// The end of the mapping that holds `address`, from /proc/self/maps.
uintptr_t end_of_mapping(uintptr_t address) {
  FILE* maps = std::fopen("/proc/self/maps", "r");
  uintptr_t low = 0, high = 0, found = 0;
  for (char line[512]; !found && maps && std::fgets(line, sizeof line, maps);) {
    if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR, &low, &high) == 2 && low <= address && address < high) {
      found = high;
    }
  }
  if (maps) std::fclose(maps);
  return found;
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

TEST(HugePages, HoldNoPageBeyondTheSizeAskedFor) {
  constexpr size_t kHuge = HugePages::kPageSize;
  // Whole huge pages with a tail of small ones (a 2160p frame), one byte past a huge page, and whole huge
  // pages alone.
  for (const size_t size : {5 * kHuge + 1978880, kHuge + 1, 3 * kHuge}) {
    HugePages pages;
    uint8_t* const data = pages.map(size);
    ASSERT_NE(data, nullptr) << size;
    std::memset(data, 0xA5, size);
    EXPECT_EQ(data[size - 1], 0xA5);
    // What the frame's mapping holds after its last small page, up to the end of that huge page.
    const uintptr_t last = reinterpret_cast<uintptr_t>(data) + size - 1;
    const uintptr_t end = round_up(last + 1, kSmallPage);
    const uintptr_t mapped = std::min(end_of_mapping(last), round_up(end, kHuge));
    EXPECT_EQ(resident_pages(end, std::max(end, mapped)), 0) << "behind " << size << " bytes";
  }
}

}  // namespace
}  // namespace kpix::test
