#include "platform/huge_pages.hpp"

#include <sys/mman.h>

namespace kpix {

void prefer_huge_pages(void* start, size_t size) { madvise(start, size, MADV_HUGEPAGE); }

}  // namespace kpix
