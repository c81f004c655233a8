#include <cstdlib>

#include "common/bytes.hpp"
#include "common/kcmn.h"

// Under AddressSanitizer the slack round a block is poisoned, or it would hide small overruns.
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

namespace {

constexpr size_t kAlignment = 32;

}  // namespace

// The heap block's own address is kept just in front of the aligned one.
void* kcmn_malloc_align32(int n) {
  if (n < 0) return nullptr;
  const size_t size = static_cast<size_t>(n) + kAlignment + sizeof(void*);
  auto* heap = static_cast<uint8_t*>(std::malloc(size));
  if (!heap) return nullptr;
  uint8_t* block = heap + sizeof(void*);
  block += -reinterpret_cast<uintptr_t>(block) % kAlignment;
  kpix::store_le<void*>(block - sizeof(void*), heap);
  ASAN_POISON_MEMORY_REGION(heap, static_cast<size_t>(block - heap));
  ASAN_POISON_MEMORY_REGION(block + n, static_cast<size_t>(heap + size - (block + n)));
  return block;
}

void kcmn_mfree_align32(void* block) {
  if (!block) return;
  const uint8_t* link = static_cast<uint8_t*>(block) - sizeof(void*);
  ASAN_UNPOISON_MEMORY_REGION(link, sizeof(void*));
  std::free(kpix::load_le<void*>(link));
}

void* kcmn_malloc_fast_align32(int n) { return kcmn_malloc_align32(n); }

void kcmn_mfree_fast_align32(void* block) { kcmn_mfree_align32(block); }
