// A few bytes can declare a picture that takes seconds under the sanitizers. So for most inputs the library's
// large allocations fail, which keeps the fuzzer quick and tries those failures too.
#pragma once

#include <cstddef>

namespace kpix::fuzz {

// While it lives, and unless the input's size is a multiple of 256.
class SmallHeap {
 public:
  explicit SmallHeap(size_t input_size);
  SmallHeap(const SmallHeap&) = delete;
  ~SmallHeap();
};

}  // namespace kpix::fuzz
