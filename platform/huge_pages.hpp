// The memory of a large frame, in memory before it is first touched. The first touch of a large frame's
// small pages, one fault each, can take longer than decoding the picture.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kpix {

// A heap block, on huge pages where the kernel gives its pages fresh.
class HugePages {
 public:
  static constexpr size_t kPageSize = size_t{2} << 20;

  HugePages() = default;
  HugePages(const HugePages&) = delete;
  HugePages& operator=(const HugePages&) = delete;
  ~HugePages() { release(); }

  // `size` bytes in place of the old ones, of small pages where the kernel has no transparent huge pages;
  // null when it has no room.
  uint8_t* take(size_t size);
  void release();

 private:
  void* block_ = nullptr;
};

}  // namespace kpix
