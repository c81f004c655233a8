// The bounded readers, over a record that a C caller holds.
#include "parsers/support/read_buffer.hpp"

#include "parsers/mp4/kmp4fd_tools.h"

using namespace kpix;
using namespace kpix::read_buffer;

namespace {

// Makes the buffer ready for `size` bytes and rewinds it. Storage that is large enough is used
// again; otherwise the old block is freed first, so after a failure the record is empty. Small
// sizes live in the record itself, where `data` points into its own inline_buf: such a record must
// not be copied as a plain struct.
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

}  // namespace

// `clear` is for a record that has not been set up yet: it wipes the fields without freeing, so a
// block still held would be lost. Without it the old storage can be used again. A short read
// empties the record and counts as the end.
int kmp4fd_rdbuf_init(kmp4fd_rdbuf* buffer, int size, const kcmn_fal_ops* ops, void* file, int clear) {
  if (clear) *buffer = {};
  if (size < 0) return KMP4FD_ERR_FAIL;
  if (!make_room(*buffer, size)) return KMP4FD_ERR_NOMEM;
  if (size == 0 || ops->read(file, buffer->data, size) == size) return KPIX_PARSER_OK;
  kmp4fd_rdbuf_deinit(buffer);
  return KPIX_PARSER_END;
}

// The bytes are copied, so the source need not outlive the buffer. The record is wiped without
// freeing, and a failed allocation is reported as KMP4FD_ERR_FAIL too.
int kmp4fd_rdbuf_meminit(kmp4fd_rdbuf* buffer, int size, const void* source) {
  *buffer = {};
  if (size < 0 || (size > 0 && !source) || !make_room(*buffer, size)) return KMP4FD_ERR_FAIL;
  copy_bytes(buffer->data, bytes_of(source, size));
  return KPIX_PARSER_OK;
}

void kmp4fd_rdbuf_deinit(kmp4fd_rdbuf* buffer) {
  // The temporary array takes the block over and frees it at the end of the statement. Inline
  // storage must not go that way.
  if (buffer->data != buffer->inline_buf) Array<uint8_t>::adopt(buffer->data, 0);
  *buffer = {};
}

int kmp4fd_rdbuf_read(kmp4fd_rdbuf* buffer, void* to, int count) { return read_bytes(*buffer, to, count); }

int kmp4fd_rdbuf_byte(kmp4fd_rdbuf* buffer, uint8_t* value) { return read_number(*buffer, value); }
int kmp4fd_rdbuf_int16(kmp4fd_rdbuf* buffer, uint16_t* value) { return read_number(*buffer, value); }
int kmp4fd_rdbuf_int24(kmp4fd_rdbuf* buffer, uint32_t* value) { return read_number(*buffer, value, 3); }
int kmp4fd_rdbuf_int32(kmp4fd_rdbuf* buffer, uint32_t* value) { return read_number(*buffer, value); }

int kmp4fd_rdbuf_bits(kmp4fd_rdbuf* buffer, int count, uint32_t* value) {
  return read_bits(*buffer, count, value);
}

int kmp4fd_rdbuf_eob(const kmp4fd_rdbuf* buffer) { return buffer->cur >= buffer->end; }
