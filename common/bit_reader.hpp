// Bounded reading of bits, most significant first.
#pragma once

#include <algorithm>
#include <bit>

#include "common/bytes.hpp"
#include "common/kcmn_bits.h"

namespace kpix {

// The syntax elements that a bit reader gives, from its peek(n) and skip(n).
template <class Reader>
class BitFields {
 public:
  // 0 to 32 bits.
  uint32_t read(int count) {
    const uint32_t value = reader().peek(count);
    reader().skip(count);
    return value;
  }

  bool flag() { return read(1); }

  // Two's complement, 1 to 32 bits.
  int32_t read_signed(int count) { return static_cast<int32_t>(read(count) << (32 - count)) >> (32 - count); }

  // Exp-Golomb codes (H.264, 9.1). 32 leading zeros give UINT32_MAX, which no range check lets through.
  uint32_t ue() {
    const int zeros = std::countl_zero(reader().peek(32));
    reader().skip(zeros);
    return zeros == 32 ? UINT32_MAX : read(zeros + 1) - 1;
  }

  int32_t se() {
    const uint32_t code = std::min(ue(), UINT32_MAX - 1);
    const auto magnitude = static_cast<int32_t>((code + 1) / 2);
    return code & 1 ? magnitude : -magnitude;
  }

 private:
  Reader& reader() { return static_cast<Reader&>(*this); }
};

// Bits beyond the data read as 0 and make ok() false, so a unit is read as its standard lays it out and
// checked once. It is three words: a hot loop works on a local copy, which stays in registers.
class BitReader : public BitFields<BitReader> {
 public:
  // How many leading bits of window() are the stream's.
  static constexpr int kWindowBits = 57;

  BitReader() = default;
  explicit BitReader(Bytes bytes) : data_(bytes.data()), size_(std::min(bytes.size(), kMaxBytes)) {}

  // The bits that come next, the first of them in bit 63.
  uint64_t window() const {
    const size_t byte = position_ / 8;
    const uint64_t word = __builtin_expect(byte + 8 <= size_, 1) ? load_be<uint64_t>(data_ + byte)
                                                                 : load_tail(data_, size_, byte);
    return word << position_ % 8;
  }

  // As window(), with no test: for a caller that has made sure that the 8 bytes from the next one may be read
  // and hold 0 where they lie beyond the data.
  uint64_t window_in_room() const { return load_be<uint64_t>(data_ + position_ / 8) << position_ % 8; }

  // The next 32 bits, of which at least 25 are the stream's: for 32-bit processors, where shifting 64 bits
  // takes several instructions.
  uint32_t window32() const {
    const size_t byte = position_ / 8;
    const uint32_t word = __builtin_expect(byte + 4 <= size_, 1)
                              ? load_be<uint32_t>(data_ + byte)
                              : static_cast<uint32_t>(load_tail(data_, size_, byte) >> 32);
    return word << position_ % 8;
  }

  // 0 to 32 bits.
  uint32_t peek(int count) const { return static_cast<uint32_t>(window() >> 1 >> (63 - count)); }

  // For counts that the code bounds; one from the file goes to seek().
  void skip(int count) { position_ += static_cast<size_t>(count); }
  // To a position on the same bytes that a reader gave, or one that the code bounds beyond this one's: a
  // plain move, with no clamp and no arithmetic on the way.
  void skip_to(size_t position) { position_ = position; }
  void seek(uint64_t bit) { position_ = static_cast<size_t>(std::min<uint64_t>(bit, size_ * 8 + 1)); }
  void align() { position_ = (position_ + 7) & ~size_t{7}; }

  size_t position() const { return position_; }
  bool aligned() const { return position_ % 8 == 0; }
  ptrdiff_t bits_left() const { return static_cast<ptrdiff_t>(size_ * 8 - position_); }
  bool ok() const { return bits_left() >= 0; }

  Bytes bytes() const { return {data_, size_}; }
  // From the byte that holds the next bit.
  Bytes rest() const { return bytes().subspan(std::min(position_ / 8, size_)); }

 private:
  // Keeps bit positions well inside 31 bits.
  static constexpr size_t kMaxBytes = size_t{1} << 27;

  [[gnu::cold, gnu::noinline, gnu::pure]] static uint64_t load_tail(const uint8_t* data, size_t size,
                                                                    size_t byte) {
    uint64_t word = 0;
    for (size_t i = byte; i < size && i < byte + 8; ++i) word |= uint64_t{data[i]} << (56 - 8 * (i - byte));
    return word;
  }

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t position_ = 0;
};

// A caller's kcmn_bsr with BitReader's operations, so that one template serves a decoder and the exported
// tool that takes such a record.
class BsrBits : public BitFields<BsrBits> {
 public:
  explicit BsrBits(kcmn_bsr* record) : record_(record) {}

  // In two halves when the cache may not hold them all, so that every byte passes the record's refill.
  uint32_t peek(int count) const {
    if (count <= 24) return kcmn_bsr_peek(record_, count);
    const uint32_t high = kcmn_bsr_peek(record_, 16);
    kcmn_bsr ahead = *record_;
    return high << (count - 16) | kcmn_bsr_skip_peek(&ahead, 16, count - 16);
  }

  void skip(int count) { ok_ &= kcmn_bsr_skip(record_, count) >= 0; }
  void align() { kcmn_bsr_skip_to_align8(record_); }

  bool aligned() const { return record_->bit_count % 8 == 0; }
  // Counts the bytes that a refill will drop, too.
  ptrdiff_t bits_left() const {
    return ok_ ? (record_->last + 1 - record_->cur) * 8 + record_->bit_count : -1;
  }
  bool ok() const { return ok_; }

 private:
  kcmn_bsr* record_;
  bool ok_ = true;
};

inline constexpr uint8_t kEmulationPrevention = 3;

// H.264, 7.3.1 and H.265, 7.3.1.1: as much of the payload as fits, without its emulation prevention bytes.
// `to` may be the payload itself.
inline Bytes unescape(Bytes payload, std::span<uint8_t> to) {
  size_t size = 0;
  int zeros = 0;
  for (const uint8_t byte : payload) {
    if (size == to.size()) break;
    if (zeros < 2 || byte != kEmulationPrevention) to[size++] = byte;
    zeros = byte == 0 ? zeros + 1 : 0;
  }
  return to.first(size);
}

// For refills: moves the next byte into the cache, unless it is a 03 behind two zeros, which the start-code
// formats insert. The zeros are counted in refill_state.
inline void take_unescaped_byte(kcmn_bsr& r) {
  const uint8_t byte = *r.cur++;
  const bool dropped = byte == kEmulationPrevention && r.refill_state >= 2;
  r.refill_state = byte == 0 ? std::min(r.refill_state, 2) + 1 : 0;
  if (dropped) return;
  r.bit_count += 8;
  r.bit_buf |= uint32_t{byte} << (32 - r.bit_count);
}

}  // namespace kpix
