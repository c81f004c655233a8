#include "platform/huge_pages.hpp"

#include <sys/mman.h>

namespace kpix {
namespace {

constexpr size_t kSmallPageSize = 4096;

}  // namespace

// The mapping has room to begin at a multiple of the page size; what lies before that is never touched. The
// pages are taken in one call: a kernel older than Linux 5.14 refuses MADV_POPULATE_WRITE, and then gives
// them as they are first touched. A kernel without transparent huge pages gives small ones.
uint8_t* HugePages::map(size_t size) {
  unmap();
  const size_t whole_pages = (size + kPageSize - 1) / kPageSize * kPageSize;
  void* start =
      mmap(nullptr, whole_pages + kPageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) return nullptr;
  start_ = start;
  size_ = whole_pages + kPageSize;
  uint8_t* first_page = static_cast<uint8_t*>(start) + -reinterpret_cast<uintptr_t>(start) % kPageSize;
  if (madvise(first_page, whole_pages, MADV_HUGEPAGE) == 0) {
    madvise(first_page, whole_pages, MADV_POPULATE_WRITE);
    return first_page;
  }
  unmap();
  const size_t small_pages = (size + kSmallPageSize - 1) / kSmallPageSize * kSmallPageSize;
  start =
      mmap(nullptr, small_pages, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (start == MAP_FAILED) return nullptr;
  start_ = start;
  size_ = small_pages;
  return static_cast<uint8_t*>(start);
}

void HugePages::unmap() {
  if (start_) munmap(start_, size_);
  start_ = nullptr;
}

}  // namespace kpix
