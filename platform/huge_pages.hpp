// Huge pages for a large frame, taken from the kernel at once. The first touch of a large frame's small
// pages, one fault each, can take longer than decoding the picture.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kpix {

// A mapping of its own, so that the hint does not stay behind on the heap of the process.
class HugePages {
 public:
  static constexpr size_t kPageSize = size_t{2} << 20;

  HugePages() = default;
  HugePages(const HugePages&) = delete;
  HugePages& operator=(const HugePages&) = delete;
  ~HugePages() { unmap(); }

  // `size` bytes in place of the old ones, of small pages where the kernel has no transparent huge pages;
  // null when it has no room.
  uint8_t* map(size_t size);
  void unmap();

 private:
  void* start_ = nullptr;
  size_t size_ = 0;
};

}  // namespace kpix
