// Owners of heap memory. Running out of memory is a result, never an exception.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

#include "common/kcmn.h"

namespace kpix {

struct Destroy {
  template <class T>
  void operator()(T* object) const {
    object->~T();
    kcmn_mfree_align32(object);
  }
};

// One object on the heap.
template <class T>
using Owner = std::unique_ptr<T, Destroy>;

// Null when memory runs out. Without arguments the object is value-initialised: cleared, if it has no
// constructor of its own.
template <class T, class... Args>
[[nodiscard]] Owner<T> make_owner(Args&&... args) {
  static_assert(alignof(T) <= 32);
  void* memory = kcmn_malloc_align32(sizeof(T));
  return Owner<T>(memory ? new (memory) T(std::forward<Args>(args)...) : nullptr);
}

// A growable array of plain values on the C heap. Its size in bytes always fits an int. A call that answers
// false has changed nothing.
template <class T>
class Array {
  static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= alignof(std::max_align_t));

 public:
  Array() = default;
  Array(Array&& other) noexcept { swap(other); }
  Array& operator=(Array other) noexcept {
    swap(other);
    return *this;
  }
  ~Array() { std::free(data_); }

  // Takes back what release() gave away.
  static Array adopt(T* data, size_t size) {
    Array array;
    array.data_ = data;
    array.size_ = array.capacity_ = size;
    return array;
  }

  // Counts are 64-bit so that one read from a file is never cut short on its way here.
  [[nodiscard]] bool reserve(uint64_t count) {
    if (count <= capacity_) return true;
    if (count > kMaxCount) return false;
    void* grown = std::realloc(data_, static_cast<size_t>(count) * sizeof(T));
    if (!grown) return false;
    data_ = static_cast<T*>(grown);
    capacity_ = static_cast<size_t>(count);
    return true;
  }

  // New elements are cleared.
  [[nodiscard]] bool resize(uint64_t count) {
    const size_t old_size = size_;
    if (!resize_for_overwrite(count)) return false;
    if (size_ > old_size) {
      std::memset(static_cast<void*>(data_ + old_size), 0, (size_ - old_size) * sizeof(T));
    }
    return true;
  }

  [[nodiscard]] bool resize_for_overwrite(uint64_t count) {
    if (!reserve(count)) return false;
    size_ = static_cast<size_t>(count);
    return true;
  }

  // `values` must not lie in this array.
  [[nodiscard]] bool append(std::span<const T> values) {
    const uint64_t count = uint64_t{size_} + values.size();
    if (count > capacity_ && !reserve(std::max(count, std::min(uint64_t{capacity_} * 2, kMaxCount)))) {
      return false;
    }
    std::copy(values.begin(), values.end(), end());
    size_ += values.size();
    return true;
  }

  [[nodiscard]] bool push_back(T value) { return append({&value, 1}); }

  void truncate(size_t count) { size_ = std::min(size_, count); }
  void clear() { size_ = 0; }

  // Hands the block to a C record or caller, who ends it with free() or adopt().
  [[nodiscard]] T* release() {
    size_ = capacity_ = 0;
    return std::exchange(data_, nullptr);
  }

  T* data() { return data_; }
  const T* data() const { return data_; }
  size_t size() const { return size_; }
  int isize() const { return static_cast<int>(size_); }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t index) { return data_[index]; }
  const T& operator[](size_t index) const { return data_[index]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

 private:
  static constexpr uint64_t kMaxCount = INT_MAX / sizeof(T);

  void swap(Array& other) {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// A block of plain values at a multiple of 32 bytes, for work buffers.
template <class T>
class AlignedBlock {
  static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= 32);

 public:
  // Both drop what the block held.
  [[nodiscard]] bool allocate_for_overwrite(uint64_t count) {
    data_.reset();
    if (count > INT_MAX / sizeof(T)) return false;
    data_.reset(static_cast<T*>(kcmn_malloc_align32(static_cast<int>(count * sizeof(T)))));
    return data_ != nullptr;
  }

  [[nodiscard]] bool allocate(uint64_t count) {
    if (!allocate_for_overwrite(count)) return false;
    std::memset(static_cast<void*>(data()), 0, static_cast<size_t>(count) * sizeof(T));
    return true;
  }

  // Hands the block to a C record, whose owner ends it with kcmn_mfree_align32().
  [[nodiscard]] T* release() { return data_.release(); }

  T* data() const { return data_.get(); }
  T& operator[](size_t index) const { return data()[index]; }

 private:
  struct Free {
    void operator()(T* block) const { kcmn_mfree_align32(block); }
  };
  std::unique_ptr<T, Free> data_;
};

}  // namespace kpix
