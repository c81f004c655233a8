#include "platform/huge_pages.hpp"

#include <sys/mman.h>

#include "common/arithmetic.hpp"

namespace kpix {
namespace {

constexpr size_t kSmallPageSize = 4096;

}  // namespace

// Huge pages hold the whole huge pages of `size`, and small ones the rest: a huge page for the last few
// hundred kilobytes would make the process larger by what it leaves unused. The mapping begins with room to
// start at a multiple of the huge page size, and what lies outside the pages in use is given back, so that
// no huge page can stand beyond the end either. The pages are taken in one call: a kernel older than Linux
// 5.14 refuses MADV_POPULATE_WRITE, and then gives them as they are first touched. A kernel without
// transparent huge pages gives small ones.
uint8_t* HugePages::map(size_t size) {
  unmap();
  const size_t huge_part = size / kPageSize * kPageSize;
  const size_t length = huge_part + round_up(size - huge_part, kSmallPageSize);
  if (huge_part > 0) {
    void* start =
        mmap(nullptr, length + kPageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) return nullptr;
    uint8_t* const begin = static_cast<uint8_t*>(start);
    uint8_t* const first_page = begin + -reinterpret_cast<uintptr_t>(start) % kPageSize;
    if (first_page != begin) munmap(begin, first_page - begin);
    munmap(first_page + length, begin + kPageSize - first_page);
    start_ = first_page;
    size_ = length;
    if (madvise(first_page, huge_part, MADV_HUGEPAGE) == 0) {
      madvise(first_page, length, MADV_POPULATE_WRITE);
      return first_page;
    }
    unmap();
  }
  void* start =
      mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (start == MAP_FAILED) return nullptr;
  start_ = start;
  size_ = length;
  return static_cast<uint8_t*>(start);
}

void HugePages::unmap() {
  if (start_) munmap(start_, size_);
  start_ = nullptr;
}

}  // namespace kpix
