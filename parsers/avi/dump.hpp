// State written out as bytes.
#pragma once

#include "common/arithmetic.hpp"
#include "common/handle.hpp"
#include "parsers/avi/kavid.h"

namespace kpix::avi {

// Without a buffer it only counts.
class Dump {
 public:
  explicit Dump(void* buffer) : buffer_(static_cast<uint8_t*>(buffer)) {}

  void bytes(Bytes from) {
    if (buffer_) copy_bytes(buffer_ + size_, from);
    size_ += from.size();
  }

  template <class... T>
  void fields(const T&... values) {
    (bytes(bytes_of(&values, sizeof values)), ...);
  }

  uint64_t size() const { return size_; }

 private:
  uint8_t* buffer_;
  uint64_t size_ = 0;
};

// Runs write(dump) to measure, and again to fill a buffer that has the room.
template <class Write>
int write_dump(void* buffer, int* size, int capacity, Write write) {
  Dump measure(nullptr), out(buffer);
  write(measure);
  set_optional(size, saturate<int>(measure.size()));
  if (!buffer) return KPIX_PARSER_OK;
  if (std::cmp_less(capacity, measure.size())) return KAVID_ERR_BUFFER;
  write(out);
  return KPIX_PARSER_OK;
}

}  // namespace kpix::avi
