#include "tests/support/allocation.hpp"

#include <cstddef>

namespace {

// Allocations until the one that fails; negative when none is to fail.
thread_local int countdown = -1;

bool fails() { return countdown >= 0 && countdown-- == 0; }

}  // namespace

// The linker's --wrap sends the library's calls here.
extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t size);

void* __wrap_malloc(size_t size) { return fails() ? nullptr : __real_malloc(size); }
void* __wrap_calloc(size_t count, size_t size) { return fails() ? nullptr : __real_calloc(count, size); }
void* __wrap_realloc(void* block, size_t size) { return fails() ? nullptr : __real_realloc(block, size); }
}

namespace kpix::test {

FailingAllocation::FailingAllocation(int number) { countdown = number; }
FailingAllocation::~FailingAllocation() { countdown = -1; }
bool FailingAllocation::happened() const { return countdown < 0; }

}  // namespace kpix::test
