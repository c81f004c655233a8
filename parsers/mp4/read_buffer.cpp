// The bounded readers, over a record that a C caller holds.
#include "common/bit_reader.hpp"
#include "common/handle.hpp"
#include "parsers/mp4/kmp4fd_tools.h"

using namespace kpix;

namespace {

Bytes unread(const kmp4fd_rdbuf& buffer) { return {buffer.cur, buffer.end}; }

bool make_room(kmp4fd_rdbuf& buffer, int size) {
  if (!buffer.data || size > buffer.capacity) {
    kmp4fd_rdbuf_deinit(&buffer);
    const bool fits = size <= KMP4FD_RDBUF_INLINE;
    Array<uint8_t> block;
    if (!fits && !block.resize_for_overwrite(static_cast<uint64_t>(size))) return false;
    buffer.data = fits ? buffer.inline_buf : block.release();
    buffer.capacity = std::max(size, KMP4FD_RDBUF_INLINE);
  }
  buffer.bit = 0;
  buffer.cur = buffer.data;
  buffer.end = buffer.data + size;
  return true;
}

template <class T>
int read_number(kmp4fd_rdbuf* buffer, T* value, int size = sizeof(T)) {
  T number = 0;
  if (kmp4fd_rdbuf_read(buffer, &number, size) != KPIX_PARSER_OK) return KMP4FD_ERR_FAIL;
  kmp4f_conv_reverse(&number, size);
  set_optional(value, number);
  return KPIX_PARSER_OK;
}

}  // namespace

int kmp4fd_rdbuf_init(kmp4fd_rdbuf* buffer, int size, const kcmn_fal_ops* ops, void* file, int clear) {
  if (clear) *buffer = {};
  if (size < 0) return KMP4FD_ERR_FAIL;
  if (!make_room(*buffer, size)) return KMP4FD_ERR_NOMEM;
  if (size == 0 || ops->read(file, buffer->data, size) == size) return KPIX_PARSER_OK;
  kmp4fd_rdbuf_deinit(buffer);
  return KPIX_PARSER_END;
}

int kmp4fd_rdbuf_meminit(kmp4fd_rdbuf* buffer, int size, const void* source) {
  *buffer = {};
  if (size < 0 || (size > 0 && !source) || !make_room(*buffer, size)) return KMP4FD_ERR_FAIL;
  copy_bytes(buffer->data, bytes_of(source, size));
  return KPIX_PARSER_OK;
}

void kmp4fd_rdbuf_deinit(kmp4fd_rdbuf* buffer) {
  if (buffer->data != buffer->inline_buf) Array<uint8_t>::adopt(buffer->data, 0);
  *buffer = {};
}

int kmp4fd_rdbuf_read(kmp4fd_rdbuf* buffer, void* to, int count) {
  if (count < 0 || count > buffer->end - buffer->cur) return KMP4FD_ERR_FAIL;
  if (to) copy_bytes(to, bytes_of(buffer->cur, count));
  buffer->cur += count;
  return KPIX_PARSER_OK;
}

int kmp4fd_rdbuf_byte(kmp4fd_rdbuf* buffer, uint8_t* value) { return read_number(buffer, value); }
int kmp4fd_rdbuf_int16(kmp4fd_rdbuf* buffer, uint16_t* value) { return read_number(buffer, value); }
int kmp4fd_rdbuf_int24(kmp4fd_rdbuf* buffer, uint32_t* value) { return read_number(buffer, value, 3); }
int kmp4fd_rdbuf_int32(kmp4fd_rdbuf* buffer, uint32_t* value) { return read_number(buffer, value); }

int kmp4fd_rdbuf_bits(kmp4fd_rdbuf* buffer, int count, uint32_t* value) {
  BitReader bits(unread(*buffer));
  bits.skip(buffer->bit);
  if (kmp4fd_rdbuf_eob(buffer) || count < 0 || count > bits.bits_left()) return KMP4FD_ERR_FAIL;
  set_optional(value, bits.peek(std::min(count, 32)));
  bits.skip(count);
  buffer->cur += bits.position() / 8;
  buffer->bit = static_cast<int32_t>(bits.position() % 8);
  return KPIX_PARSER_OK;
}

int kmp4fd_rdbuf_eob(const kmp4fd_rdbuf* buffer) { return buffer->cur >= buffer->end; }
