// Writing of bytes and numbers in a row.
#pragma once

#include "common/bytes.hpp"

namespace kpix {

// Without a place to write to it only counts, so the same code first measures what it then writes.
class ByteWriter {
 public:
  explicit ByteWriter(uint8_t* to = nullptr) : to_(to) {}

  bool is_writing() const { return to_ != nullptr; }
  int64_t size() const { return size_; }

  ByteWriter& bytes(Bytes from) {
    if (to_) copy_bytes(to_ + size_, from);
    size_ += static_cast<int64_t>(from.size());
    return *this;
  }

  ByteWriter& u8(uint8_t value) { return field(value); }
  ByteWriter& le16(uint16_t value) { return field(value); }
  ByteWriter& le32(uint32_t value) { return field(value); }
  ByteWriter& be16(uint16_t value) { return field(swap_bytes(value)); }
  ByteWriter& be32(uint32_t value) { return field(swap_bytes(value)); }

 private:
  template <class T>
  ByteWriter& field(T value) {
    return bytes(bytes_of(&value, sizeof value));
  }

  uint8_t* to_;
  int64_t size_ = 0;
};

}  // namespace kpix
