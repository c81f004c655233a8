// How an exported tool runs a decoder's own readers on a kcmn_bsr.
#pragma once

#include "common/bit_reader.hpp"

namespace kpix {

// The data of a reader with the plain refill, at the same position.
inline BitReader continue_reading(const kcmn_bsr& reader) {
  BitReader bits(bytes_of(reader.start, reader.len));
  bits.seek(static_cast<uint64_t>(int64_t{reader.cur - reader.start} * 8 - reader.bit_count));
  return bits;
}

// Reads on from where a record with the plain refill stands, and moves the record when it ends.
class BorrowedBits : public BitReader {
 public:
  explicit BorrowedBits(kcmn_bsr* record) : BitReader(continue_reading(*record)), record_(record) {}
  BorrowedBits(const BorrowedBits&) = delete;
  BorrowedBits& operator=(const BorrowedBits&) = delete;

  ~BorrowedBits() {
    const size_t loaded = std::min((position() + 7) / 8, bytes().size());
    record_->cur = record_->start + loaded;
    record_->bit_count = static_cast<int32_t>(loaded * 8 - position());
    record_->bit_buf = record_->bit_count > 0 ? peek(record_->bit_count) << (32 - record_->bit_count) : 0;
  }

 private:
  kcmn_bsr* record_;
};

}  // namespace kpix
