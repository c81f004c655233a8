// The bounded readers, over memory and a record that a C caller holds.
#include "parsers/support/read_buffer.hpp"

#include "parsers/flv/demuxer.hpp"

using namespace kpix;
using namespace kpix::read_buffer;

namespace {

// Reads big-endian numbers, bits and length-prefixed strings from memory that the caller owns. The
// kflvd_rdbuf functions share one cursor, `cur`, that moves from `data` towards `end`; a string is
// parsed by read_string through a temporary ByteReader, and the cursor follows only when that
// succeeds.
constexpr char kBufferLogTag[] = "kflvd_rdbuf";

}  // namespace

// The result points into the reader's memory, has no terminator and lasts only as long as that
// memory. After a failure the length bytes may be consumed already.
std::optional<Bytes> flv::read_string(ByteReader& data, int longest) {
  const int size = data.be16();
  if (!data.ok()) {
    log_line(Log::kError, kBufferLogTag, "invalid string len %d", KFLVD_ERR_FAIL);
  } else if (size > longest) {
    log_line(Log::kError, kBufferLogTag, "string too large (%d bytes) for buffer (%d bytes)", size, longest);
  } else if (const Bytes text = data.take(size); data.ok()) {
    return text;
  } else {
    log_line(Log::kError, kBufferLogTag, "failed to read string (not enough data in buffer)");
  }
  return std::nullopt;
}

int kflvd_rdbuf_init(kflvd_rdbuf* buffer, void* memory, int size, const kcmn_fal_ops* ops, void* file,
                     int /*clear*/) {
  *buffer = {};
  if (size < 0 || (size > 0 && !memory)) return KFLVD_ERR_FAIL;
  // Nothing is read for size 0. After a short read the record stays all zero and so counts as
  // being at its end, though the file may have moved.
  if (size > 0 && ops->read(file, memory, size) != size) {
    log_line(Log::kWarning, kBufferLogTag, "fread() failed, EOF?");
    log_line(Log::kError, kBufferLogTag, "kflvd_rdbuf_init() failed");
    return KPIX_PARSER_END;
  }
  auto* const data = static_cast<uint8_t*>(memory);
  *buffer = {.data = data, .cur = data, .end = data + size, .size = size};
  return 0;
}

void kflvd_rdbuf_deinit(kflvd_rdbuf* /*buffer*/) {}

int kflvd_rdbuf_read(kflvd_rdbuf* buffer, void* to, int count) { return read_bytes(*buffer, to, count); }
int kflvd_rdbuf_byte(kflvd_rdbuf* buffer, uint8_t* value) { return read_number(*buffer, value); }
int kflvd_rdbuf_int16(kflvd_rdbuf* buffer, uint16_t* value) { return read_number(*buffer, value); }
int kflvd_rdbuf_int24(kflvd_rdbuf* buffer, uint32_t* value) { return read_number(*buffer, value, 3); }
int kflvd_rdbuf_int32(kflvd_rdbuf* buffer, uint32_t* value) { return read_number(*buffer, value); }

int kflvd_rdbuf_bits(kflvd_rdbuf* buffer, int count, uint32_t* value) {
  return count > 32 ? KFLVD_ERR_FAIL : read_bits(*buffer, count, value);
}

int kflvd_rdbuf_ecma_str(kflvd_rdbuf* buffer, char* to, int* length, int capacity) {
  ByteReader data(Bytes(buffer->cur, buffer->end));
  // Without a destination the limit is INT_MAX, which a 16-bit length can't pass, so the string is
  // skipped and measured.
  const std::optional<Bytes> text = flv::read_string(data, to ? capacity : INT_MAX);
  if (!text) return KFLVD_ERR_FAIL;
  const auto size = static_cast<int>(text->size());
  if (to) copy_bytes(to, *text);
  // With capacity 32, a string of 31 bytes gets its terminator and one of 32 does not.
  if (to && size < capacity) to[size] = '\0';
  set_optional(length, size);
  buffer->cur += data.position();
  return 0;
}

void kflvd_rdbuf_rewind(kflvd_rdbuf* buffer, int count) {
  // Ten bytes in, a count of 4 goes back to byte 6, and a count of 11 to the start.
  buffer->cur = count < 1 || count > buffer->cur - buffer->data ? buffer->data : buffer->cur - count;
}

uint8_t* kflvd_rdbuf_cur(const kflvd_rdbuf* buffer) {
  return kflvd_rdbuf_eob(buffer) ? nullptr : buffer->cur;
}
int kflvd_rdbuf_remained(const kflvd_rdbuf* buffer) { return static_cast<int>(buffer->end - buffer->cur); }
int kflvd_rdbuf_eob(const kflvd_rdbuf* buffer) { return buffer->cur >= buffer->end; }
