// The look-ahead readers that the AAC, AMR, FLAC and MPEG audio parsers offer: a ring buffer over a file of
// their own, filled in blocks of 4096 bytes. The record belongs to the caller, who clears it before create.
// A failed read counts as the end of the file.
#ifndef KRING_READER_H_
#define KRING_READER_H_

#include "kpix/kcmn_fal.h"

KPIX_BEGIN_DECLS

typedef struct kpix_ring {
  kcmn_fal_ops ops;
  void* fh;
  uint8_t* buf;
  int rd;    // the next byte to hand out
  int wr;    // where the file's next byte goes; equal to rd when the ring is empty
  int size;  // a power of two
  int eof;
} kpix_ring;

typedef kpix_ring kaacf_fal, kamrf_fal, kflacf_fal, kmp123f_fal;

// Declares these operations, as PREFIX_create and so on:
//   create    Opens the file with room to look `request` bytes ahead. 0; 1 for an empty file; -4 when it
//             cannot be opened; without memory -1 (AMR and FLAC: -2).
//   delete    Also after a failed create. 0.
//   peek1/4   The byte, or big-endian word, `offset` bytes ahead; 0 when a refill does not bring it in.
//   read1/4   The same at offset 0, consumed. A cut word is dropped, except in FLAC.
//   read      The bytes copied: fewer than `count` only at the end.
//   skip      0; 1 when the end was already known (AAC: also when the skip finds it).
//   setpos    0; 1 when the target lies beyond the file or nothing can be read there. MPEG audio counts the
//             file's size as beyond it. FLAC does too, but gives 0 there, and -4 when the file cannot move.
//   getpos    0.
//   getsize   The table's result (AAC: 0).
#define KPIX_RING_READER(prefix)                                                 \
  KPIX_API int prefix##_create(prefix* r, const kcmn_fal_ops* ops, int request); \
  KPIX_API int prefix##_delete(prefix* r);                                       \
  KPIX_API int prefix##_peek1(prefix* r, int offset);                            \
  KPIX_API int prefix##_read1(prefix* r);                                        \
  KPIX_API uint32_t prefix##_peek4(prefix* r, int offset);                       \
  KPIX_API uint32_t prefix##_read4(prefix* r);                                   \
  KPIX_API int prefix##_read(prefix* r, void* to, int count);                    \
  KPIX_API int prefix##_skip(prefix* r, int count);                              \
  KPIX_API int prefix##_setpos(prefix* r, const int64_t* target);                \
  KPIX_API int prefix##_getpos(prefix* r, int64_t* position);                    \
  KPIX_API int prefix##_getsize(prefix* r, int64_t* size)

KPIX_RING_READER(kaacf_fal);
KPIX_RING_READER(kamrf_fal);
KPIX_RING_READER(kflacf_fal);
KPIX_RING_READER(kmp123f_fal);

#undef KPIX_RING_READER

// Copies up to `count` bytes that are in the ring, without consuming or refilling; gives how many.
KPIX_API int kaacf_fal_peek(kaacf_fal* r, void* to, int count);
// As setpos, but reads nothing that lies before the target.
KPIX_API int kaacf_fal_setpos_wo_align(kaacf_fal* r, const int64_t* target);

// 0 when `text` comes next, else -1; nothing is consumed.
KPIX_API int kamrf_fal_check_str(kamrf_fal* r, const char* text, int count);

// Makes room to look `request` bytes ahead. 0, or -2 with the ring as it was.
KPIX_API int kflacf_fal_resize_buf(kflacf_fal* r, int request);
// Fills the ring, and gives the bytes in it.
KPIX_API int kflacf_fal_bytes_peek(kflacf_fal* r);

KPIX_END_DECLS

#endif
