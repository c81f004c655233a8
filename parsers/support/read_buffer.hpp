// What the demuxers' exported read buffers share: C records with the fields `cur`, `end` and, for bits,
// `bit`.
#pragma once

#include "common/arithmetic.hpp"
#include "common/bit_reader.hpp"
#include "common/handle.hpp"

namespace kpix::read_buffer {

inline constexpr int kTooShort = -1;

template <class Buffer>
int read_bytes(Buffer& buffer, void* to, int count) {
  if (count < 0 || count > buffer.end - buffer.cur) return kTooShort;
  if (to) copy_bytes(to, bytes_of(buffer.cur, count));
  buffer.cur += count;
  return 0;
}

// Big-endian.
template <class Buffer, class T>
int read_number(Buffer& buffer, T* value, int size = sizeof(T)) {
  T number = 0;
  if (read_bytes(buffer, &number, size) != 0) return kTooShort;
  set_optional(value, static_cast<T>(swap_bytes(number) >> 8 * (sizeof(T) - size)));
  return 0;
}

template <class Buffer>
BitReader bits_of(const Buffer& buffer) {
  BitReader bits(Bytes(buffer.cur, buffer.end));
  bits.skip(buffer.bit);
  return bits;
}

// `bits` came from bits_of(), and is still ok().
template <class Buffer>
void move_to(Buffer& buffer, const BitReader& bits) {
  buffer.cur += bits.position() / 8;
  buffer.bit = static_cast<int32_t>(bits.position() % 8);
}

// `value` gets the first 32 of them.
template <class Buffer>
int read_bits(Buffer& buffer, int count, uint32_t* value) {
  BitReader bits = bits_of(buffer);
  if (buffer.cur >= buffer.end || count < 0 || count > bits.bits_left()) return kTooShort;
  set_optional(value, bits.peek(std::min(count, 32)));
  bits.skip(count);
  move_to(buffer, bits);
  return 0;
}

}  // namespace kpix::read_buffer
