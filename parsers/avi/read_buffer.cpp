// Buffers over a caller's own file.
#include "parsers/support/read_buffer.hpp"

#include "parsers/avi/chunks.hpp"
#include "platform/log.hpp"

using namespace kpix;

// Loads blocks of a file, or a copy of the caller's memory, into a buffer that is read from the
// front, and on top of that hands out fixed-size records in sequence. A record reader first
// reserves its buffer without a file, then refills it whenever no loaded records are left. Both
// structures own heap memory until their deinit runs.
int kavid_rdbuf_init(kavid_rdbuf* buffer, int size, const kcmn_fal_ops* ops, void* file, int clear) {
  // Forgets the old fields without releasing them. Refills pass false and so keep their memory.
  if (clear) *buffer = {};
  if (size < 0) return KAVID_ERR_FAIL;
  if (size > buffer->capacity) {
    kavid_rdbuf_deinit(buffer);
    Array<uint8_t> memory;
    if (!memory.resize(size)) {
      log_line(Log::kError, "kavid_rdbuf", "kavid_rdbuf_init() failed");
      return KAVID_ERR_FAIL;
    }
    *buffer = {.data = memory.release(), .capacity = size};
  }
  buffer->end = buffer->data + size;
  // A short read counts as no data at all: cur goes to the end, so kavid_rdbuf_eob() is true at
  // once. With no file the bytes are only reserved.
  const bool complete = !file || size == 0 || ops->read(file, buffer->data, size) == size;
  buffer->cur = complete ? buffer->data : buffer->end;
  return complete ? KPIX_PARSER_OK : KPIX_PARSER_END;
}

int kavid_rdbuf_meminit(kavid_rdbuf* buffer, int size, const void* source) {
  const int result = kavid_rdbuf_init(buffer, size, nullptr, nullptr, true);
  if (result == KPIX_PARSER_OK) copy_bytes(buffer->data, bytes_of(source, size));
  return result;
}

int kavid_rdbuf_read(kavid_rdbuf* buffer, void* to, int length) {
  return read_buffer::read_bytes(*buffer, to, length);
}

int kavid_rdbuf_eob(const kavid_rdbuf* buffer) { return buffer->cur >= buffer->end; }

void kavid_rdbuf_deinit(kavid_rdbuf* buffer) { Array<uint8_t>::adopt(std::exchange(*buffer, {}).data, 0); }

int kavid_rd_init(kavid_rd* reader, const kcmn_fal_ops* ops, int record_size, int64_t count, int64_t start) {
  *reader = {};
  if (record_size < 0 || count < 0) return KAVID_ERR_FAIL;
  const int per_buffer =
      record_size ? std::min(avi::kRecordBufferSize / record_size, saturate<int>(count)) : 0;
  kavid_rdbuf buffer;
  if (kavid_rdbuf_init(&buffer, per_buffer * record_size, ops, nullptr, true) != 0) return KAVID_ERR_FAIL;
  *reader = {ops, start, per_buffer * record_size, per_buffer, 0, record_size, count, buffer};
  return KPIX_PARSER_OK;
}

int kavid_rd_read(kavid_rd* reader, void* file, void* to, int n) {
  if (!file || (reader->records_left == 0 && reader->next >= reader->count)) return KAVID_ERR_FAIL;
  // The target does not advance, so a call with n = 3 passes three records and leaves the third in
  // it.
  for (; n > 0; --n, --reader->records_left) {
    if (reader->records_left == 0) {
      const int count = std::min(reader->records_per_buffer, saturate<int>(reader->count - reader->next));
      if (count < 1 ||
          kavid_rdbuf_init(&reader->buffer, count * reader->record_size, reader->ops, file, false)) {
        return KAVID_ERR_FAIL;
      }
      reader->records_left = count;
      // next counts the records loaded, not those handed out: after a first refill of 100 and 30
      // reads it is 100, with 70 left.
      reader->next += count;
    }
    kavid_rdbuf_read(&reader->buffer, to, reader->record_size);
  }
  return KPIX_PARSER_OK;
}

int kavid_rd_seek(kavid_rd* reader, int64_t index) {
  if (index < 0 || index >= reader->count) return KAVID_ERR_FAIL;
  reader->records_left = 0;
  reader->next = index;
  return KPIX_PARSER_OK;
}

void kavid_rd_deinit(kavid_rd* reader) {
  kavid_rdbuf_deinit(&reader->buffer);
  *reader = {};
}
