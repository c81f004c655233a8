// Huge pages. The first touch of a large frame's small pages can take longer than decoding the picture.
#pragma once

#include <cstddef>

namespace kpix {

inline constexpr size_t kHugePageSize = size_t{2} << 20;

// A hint, which a kernel without transparent huge pages ignores. The range consists of whole huge pages.
void prefer_huge_pages(void* start, size_t size);

}  // namespace kpix
