/*
 * Makes malloc and mmap64 fail for blocks above 512 KiB while a thread-local flag is set.
 * SmallHeap's constructor sets the flag from the input's size and its destructor clears it, so
 * only the thread that made the object is limited.
 */
#include "fuzz/tools/small_heap.hpp"

#include <sys/mman.h>

namespace {

constexpr size_t kLargestBlock = 512 * 1024;

thread_local bool limited = false;

bool refuses(size_t size) { return limited && size > kLargestBlock; }

}  // namespace

// The linker's --wrap sends the library's calls here.
extern "C" {
void* __real_malloc(size_t size);
void* __real_mmap64(void* address, size_t size, int protection, int flags, int file, off_t offset);

void* __wrap_malloc(size_t size) { return refuses(size) ? nullptr : __real_malloc(size); }

void* __wrap_mmap64(void* address, size_t size, int protection, int flags, int file, off_t offset) {
  return refuses(size) ? MAP_FAILED : __real_mmap64(address, size, protection, flags, file, offset);
}
}

namespace kpix::fuzz {

// A size of 300 leaves 44 and limits; 512 leaves 0 and does not.
SmallHeap::SmallHeap(size_t input_size) { limited = input_size % 256 != 0; }
SmallHeap::~SmallHeap() { limited = false; }

}  // namespace kpix::fuzz
