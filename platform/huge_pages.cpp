#include "platform/huge_pages.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>

#include "common/arithmetic.hpp"

namespace kpix {
namespace {

constexpr size_t kSmallPageSize = 4096;

// How many of the small pages of [start, start + length) are in memory; `start` is a multiple of the small
// page size.
size_t resident_pages(const uint8_t* start, size_t length) {
  constexpr size_t kPagesAtOnce = 512;
  unsigned char state[kPagesAtOnce];
  size_t resident = 0;
  for (size_t done = 0; done < length;) {
    const size_t part = std::min(length - done, kPagesAtOnce * kSmallPageSize);
    if (mincore(const_cast<uint8_t*>(start + done), part, state) != 0) return 0;
    for (size_t page = 0; page < part / kSmallPageSize; ++page) resident += state[page] & 1;
    done += part;
  }
  return resident;
}

}  // namespace

// The frame's bytes come from the heap, which a process that makes many thumbnails may keep in memory: then
// every page is there already, and taking them costs one look. Pages that are not there are taken from the
// kernel in one call: a kernel older than Linux 5.14 refuses MADV_POPULATE_WRITE, and then gives them as
// they are first touched. The block starts at a multiple of the huge page size, and when none of its pages
// is there yet (a block the heap maps afresh, or heap the process never used) the kernel is asked for huge
// pages for the whole huge pages of `size`, and small ones for the rest: a huge page for the last few
// hundred kilobytes would make the process larger by what it leaves unused. A kernel without transparent
// huge pages gives small ones.
uint8_t* HugePages::take(size_t size) {
  release();
  const size_t huge_part = size / kPageSize * kPageSize;
  const size_t length = huge_part + round_up(size - huge_part, kSmallPageSize);
  const size_t alignment = huge_part > 0 ? kPageSize : kSmallPageSize;
  auto* const block = static_cast<uint8_t*>(std::malloc(length + alignment));
  if (!block) return nullptr;
  block_ = block;
  uint8_t* const start = block + -reinterpret_cast<uintptr_t>(block) % alignment;
  const size_t resident = resident_pages(start, length);
  if (resident < length / kSmallPageSize) {
    if (resident == 0 && huge_part > 0) madvise(start, huge_part, MADV_HUGEPAGE);
    madvise(start, length, MADV_POPULATE_WRITE);
  }
  return start;
}

void HugePages::release() {
  std::free(block_);
  block_ = nullptr;
}

}  // namespace kpix
