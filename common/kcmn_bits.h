// A bit reader with a replaceable refill, and a bit writer. The records belong to the caller.
#ifndef KCMN_BITS_H_
#define KCMN_BITS_H_

#include "kpix/kpix_api.h"

KPIX_BEGIN_DECLS

struct kcmn_bsr;

// Replaces the cache with up to `nbytes` (at most 4) further bytes; 0, or -1 with an empty cache at the end.
typedef int (*kcmn_bsr_refill_fn)(struct kcmn_bsr* r, int nbytes);

typedef struct kcmn_bsr {
  uint32_t bit_buf;   // the next bit is bit 31, or bit 0 for the little-endian operations
  int32_t bit_count;  // negative after a read that ran past the end
  const uint8_t* cur;
  const uint8_t* last;
  const uint8_t* start;
  int32_t len;
  kcmn_bsr_refill_fn refill;
  int32_t refill_state;  // the refill's own; kcmn_bsr_init leaves it alone
} kcmn_bsr;

// A NULL refill means kcmn_bsr_flush.
KPIX_API void kcmn_bsr_init(kcmn_bsr* r, const uint8_t* data, int len, kcmn_bsr_refill_fn refill);
KPIX_API int kcmn_bsr_flush(kcmn_bsr* r, int nbytes);

// Reads of 1 to 32 bits. Bits beyond the data are 0; a read that finds no further byte gives all ones.
KPIX_API uint32_t kcmn_bsr_read(kcmn_bsr* r, int n);
KPIX_API int kcmn_bsr_read1(kcmn_bsr* r);                      // the bit, or -1
KPIX_API int kcmn_bsr_read1_value(kcmn_bsr* r, uint8_t* bit);  // 0 or -1
KPIX_API uint32_t kcmn_bsr_peek(kcmn_bsr* r, int n);
KPIX_API int kcmn_bsr_skip(kcmn_bsr* r, int n);  // the bits left in the cache, or the refill's error
KPIX_API uint32_t kcmn_bsr_skip_peek(kcmn_bsr* r, int skip, int peek);  // 0 when the skip finds no byte
KPIX_API void kcmn_bsr_skip_to_align8(kcmn_bsr* r);
KPIX_API int kcmn_bsr_clz_in_code(uint32_t x);  // 32 for 0

// Least significant bit first, on a reader that has kcmn_bsr_le_flush as its refill.
KPIX_API int kcmn_bsr_le_flush(kcmn_bsr* r, int nbytes);
KPIX_API uint32_t kcmn_bsr_le_read(kcmn_bsr* r, int n);
KPIX_API void kcmn_bsr_le_skip(kcmn_bsr* r, int n);  // within the cache only
KPIX_API void kcmn_bsr_le_skip_to_align8(kcmn_bsr* r);

// Bytes are built by shifting bits in from the right, so a last partial byte holds them in its low end.
typedef struct kcmn_bsw {
  uint8_t* cur;
  int32_t free;  // bits still free in *cur
  uint8_t* last;
  uint8_t* start;
  int32_t len;
  void (*flush)(struct kcmn_bsw* w);  // called for each completed byte; may be NULL
} kcmn_bsw;

KPIX_API void kcmn_bsw_init(kcmn_bsw* w, uint8_t* buf, int len, void (*flush)(kcmn_bsw* w));
// 0, or -1 when the buffer is full.
KPIX_API int kcmn_bsw_write1(kcmn_bsw* w, int bit);
KPIX_API int kcmn_bsw_write(kcmn_bsw* w, uint32_t value, int n);

KPIX_END_DECLS

#endif
