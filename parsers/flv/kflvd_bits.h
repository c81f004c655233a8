// The FLV demuxer's readers of bytes and bits in the caller's memory. A status is 0 or -1.
#ifndef KFLVD_BITS_H_
#define KFLVD_BITS_H_

#include "kpix/kbyte_order.h"
#include "kpix/kcmn_fal.h"

KPIX_BEGIN_DECLS

// ---- The read buffer ----

typedef struct kflvd_rdbuf {
  int32_t bit;  // bits taken of the current byte, which only kflvd_rdbuf_bits looks at
  uint8_t* data;
  uint8_t* cur;
  uint8_t* end;
  int32_t size;
} kflvd_rdbuf;

// Reads the file's next `size` bytes into `memory`; 1, and an empty buffer, when it has fewer.
KPIX_API int kflvd_rdbuf_init(kflvd_rdbuf* buffer, void* memory, int size, const kcmn_fal_ops* ops,
                              void* file, int clear);
KPIX_API void kflvd_rdbuf_deinit(kflvd_rdbuf* buffer);
// Each fails without moving when too little is left; a NULL destination skips. Numbers are big-endian.
KPIX_API int kflvd_rdbuf_read(kflvd_rdbuf* buffer, void* to, int count);
KPIX_API int kflvd_rdbuf_byte(kflvd_rdbuf* buffer, uint8_t* value);
KPIX_API int kflvd_rdbuf_int16(kflvd_rdbuf* buffer, uint16_t* value);
KPIX_API int kflvd_rdbuf_int24(kflvd_rdbuf* buffer, uint32_t* value);
KPIX_API int kflvd_rdbuf_int32(kflvd_rdbuf* buffer, uint32_t* value);
KPIX_API int kflvd_rdbuf_bits(kflvd_rdbuf* buffer, int count, uint32_t* value);  // up to 32
// An AMF0 string of at most `capacity` bytes. It gets a terminator when there is room for one.
KPIX_API int kflvd_rdbuf_ecma_str(kflvd_rdbuf* buffer, char* to, int* length, int capacity);
KPIX_API void kflvd_rdbuf_rewind(kflvd_rdbuf* buffer, int count);  // below 1: to the start
KPIX_API uint8_t* kflvd_rdbuf_cur(const kflvd_rdbuf* buffer);      // NULL at the end
KPIX_API int kflvd_rdbuf_remained(const kflvd_rdbuf* buffer);
KPIX_API int kflvd_rdbuf_eob(const kflvd_rdbuf* buffer);  // non-zero at the end

// ---- The bits of H.264 units. Counts are 0 to 32, and bits beyond the end read as 0. ----

typedef struct kflvd_bs {
  uint8_t* cur;
  int32_t bit;
  uint8_t* last;
  uint8_t* start;
  int32_t write_position;  // in bits from the start
  int32_t length;
  int32_t escapes_removed;
  int32_t bytes_written;  // a begun one included
} kflvd_bs;

KPIX_API void kflvd_bs_init(kflvd_bs* bs, void* data, int length, int clear);
KPIX_API uint32_t kflvd_bs_read(kflvd_bs* bs, int count);
KPIX_API uint32_t kflvd_bs_read1(kflvd_bs* bs);
KPIX_API void kflvd_bs_read1_skip(kflvd_bs* bs);
KPIX_API void kflvd_bs_skip(kflvd_bs* bs, int count);           // any count
KPIX_API int32_t kflvd_bs_peek(const kflvd_bs* bs, int count);  // -1 when they are not all there
KPIX_API uint32_t kflvd_bs_peek_max(const kflvd_bs* bs, int count, int* peeked);
KPIX_API int kflvd_bs_peek_clz(const kflvd_bs* bs);
KPIX_API int kflvd_bs_clz_in_code(uint32_t value);

// H.264, 7.2 and 9.1.
KPIX_API uint32_t kflvd_bs_read_ue(kflvd_bs* bs);
KPIX_API int32_t kflvd_bs_read_se(kflvd_bs* bs);
KPIX_API uint32_t kflvd_bs_read_te(kflvd_bs* bs, int range);
KPIX_API int kflvd_bs_is_more_rbsp_data(const kflvd_bs* bs);
KPIX_API int kflvd_bs_read_rbsp_trailing_bits(kflvd_bs* bs);
// Moves behind the next start code.
KPIX_API int kflvd_bs_annexb_to_ebsp(kflvd_bs* bs);
// Removes the emulation prevention bytes from what is left, in place.
KPIX_API int kflvd_bs_ebsp_to_rbsp(kflvd_bs* bs);

// Writing starts at the first byte, and fails when the bits do not fit.
KPIX_API int kflvd_bs_write(kflvd_bs* bs, uint32_t value, int count);
KPIX_API int kflvd_bs_write1(kflvd_bs* bs, uint32_t value);
KPIX_API int kflvd_bs_bytes_written(const kflvd_bs* bs);
KPIX_API int kflvd_bs_bits_written(const kflvd_bs* bs);

KPIX_END_DECLS

#endif
