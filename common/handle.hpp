// What all handles of the C interface share.
#pragma once

#include <cstdint>

#include "common/bytes.hpp"
#include "common/memory.hpp"

namespace kpix {

// The first base of every handle: a tag by which entry points refuse a foreign pointer, and its own address.
template <uint32_t Tag>
struct Handle {
  static constexpr uint32_t kTag = Tag;

  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { static_cast<volatile uint32_t&>(tag) = 0; }

  uint32_t tag = Tag;
  void* self = this;
};

// The handle, or null for a null or foreign pointer.
template <class T>
T* handle_cast(const void* pointer) {
  return pointer && load_le<uint32_t>(pointer) == T::kTag ? static_cast<T*>(const_cast<void*>(pointer))
                                                          : nullptr;
}

// Ends a handle that make_owner() made and release() gave out; ignores a null or foreign pointer.
template <class T>
void delete_handle(void* pointer) {
  const Owner<T> owner(handle_cast<T>(pointer));
}

// Writes an optional out-parameter.
template <class T>
void set_optional(T* out, const std::type_identity_t<T>& value) {
  if (out) *out = value;
}

// How a create operation fails: `return fail_create(err, kNoMemory);`.
inline std::nullptr_t fail_create(int* err, int code) {
  set_optional(err, code);
  return nullptr;
}

}  // namespace kpix
