// The bounded readers, over memory and a record that a C caller holds.
#include "parsers/support/read_buffer.hpp"

#include "parsers/flv/kflvd_tools.h"
#include "platform/log.hpp"

using namespace kpix;
using namespace kpix::read_buffer;

namespace {
constexpr char kLogTag[] = "kflvd_rdbuf";
}

int kflvd_rdbuf_init(kflvd_rdbuf* buffer, void* memory, int size, const kcmn_fal_ops* ops, void* file,
                     int /*clear*/) {
  *buffer = {};
  if (size < 0 || (size > 0 && !memory)) return KFLVD_ERR_FAIL;
  if (size > 0 && ops->read(file, memory, size) != size) {
    log_line(Log::kWarning, kLogTag, "fread() failed, EOF?");
    log_line(Log::kError, kLogTag, "kflvd_rdbuf_init() failed");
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
  uint16_t size = 0;
  if (kflvd_rdbuf_int16(buffer, &size) != 0) {
    log_line(Log::kError, kLogTag, "invalid string len %d", KFLVD_ERR_FAIL);
  } else if (to && size > capacity) {
    log_line(Log::kError, kLogTag, "string too large (%d bytes) for buffer (%d bytes)", size, capacity);
  } else if (kflvd_rdbuf_read(buffer, to, size) != 0) {
    log_line(Log::kError, kLogTag, "failed to read string (not enough data in buffer)");
  } else {
    if (to && size < capacity) to[size] = '\0';
    set_optional(length, size);
    return 0;
  }
  return KFLVD_ERR_FAIL;
}

void kflvd_rdbuf_rewind(kflvd_rdbuf* buffer, int count) {
  buffer->cur = count < 1 || count > buffer->cur - buffer->data ? buffer->data : buffer->cur - count;
}

uint8_t* kflvd_rdbuf_cur(const kflvd_rdbuf* buffer) {
  return kflvd_rdbuf_eob(buffer) ? nullptr : buffer->cur;
}
int kflvd_rdbuf_remained(const kflvd_rdbuf* buffer) { return static_cast<int>(buffer->end - buffer->cur); }
int kflvd_rdbuf_eob(const kflvd_rdbuf* buffer) { return buffer->cur >= buffer->end; }
