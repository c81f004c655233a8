// Bounded reading of bytes in memory.
#pragma once

#include <algorithm>

#include "common/bytes.hpp"

namespace kpix {

// The numbers that a reader gives. Reader::fetch(to, n) supplies n bytes, or leaves `to` alone and fails.
template <class Reader>
class FieldReader {
 public:
  uint8_t u8() { return field<uint8_t>(); }
  uint16_t le16() { return field<uint16_t>(); }
  uint32_t le24() { return field<uint32_t, 3>(); }
  uint32_t le32() { return field<uint32_t>(); }
  uint64_t le64() { return field<uint64_t>(); }
  uint16_t be16() { return swap_bytes(le16()); }
  uint32_t be24() { return swap_bytes(le24()) >> 8; }
  uint32_t be32() { return swap_bytes(le32()); }
  uint64_t be64() { return swap_bytes(le64()); }

 private:
  template <class T, size_t Size = sizeof(T)>
  T field() {
    T value = 0;
    static_cast<Reader*>(this)->fetch(&value, Size);
    return value;
  }
};

// Asking for more than is left gives zeros or nothing, moves to the end and makes ok() false for good, so a
// structure is read field by field and checked once.
class ByteReader : public FieldReader<ByteReader> {
 public:
  ByteReader() = default;
  explicit ByteReader(Bytes bytes) : bytes_(bytes) {}

  bool ok() const { return ok_; }
  size_t position() const { return position_; }
  size_t remaining() const { return bytes_.size() - position_; }
  bool empty() const { return remaining() == 0; }

  // What is left, without consuming it.
  Bytes rest() const { return bytes_.subspan(position_); }
  uint8_t peek(size_t ahead = 0) const { return ahead < remaining() ? bytes_[position_ + ahead] : 0; }

  Bytes take(uint64_t count) {
    if (count > remaining()) {
      position_ = bytes_.size();
      ok_ = false;
      return {};
    }
    const Bytes taken = bytes_.subspan(position_, static_cast<size_t>(count));
    position_ += taken.size();
    return taken;
  }

  Bytes take_up_to(uint64_t count) { return take(std::min<uint64_t>(count, remaining())); }
  void skip(uint64_t count) { take(count); }

  // Consumes `text` if it comes next.
  template <size_t N>
  bool accept(const char (&text)[N]) {
    const bool found = has_text(rest(), text);
    if (found) position_ += N - 1;
    return found;
  }

  // A reader of the next `count` bytes, which this one passes. It has failed when they are not all there.
  ByteReader sub(uint64_t count) {
    ByteReader part(take(count));
    part.ok_ = ok_;
    return part;
  }

  // A reader from `offset` bytes ahead to the end; this one does not move.
  ByteReader at(uint64_t offset) const {
    ByteReader part = *this;
    part.skip(offset);
    return part;
  }

 private:
  friend FieldReader;

  void fetch(void* to, size_t count) {
    if (const Bytes from = take(count); !from.empty()) std::memcpy(to, from.data(), count);
  }

  Bytes bytes_;
  size_t position_ = 0;
  bool ok_ = true;
};

}  // namespace kpix
