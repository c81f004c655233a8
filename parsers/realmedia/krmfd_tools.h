// The steps by which krmfd_create reads a header, and a bit reader for packet payloads.
#ifndef KRMFD_TOOLS_H_
#define KRMFD_TOOLS_H_

#include "kpix/kcmn_bits.h"
#include "kpix/krmfd.h"

KPIX_BEGIN_DECLS

typedef struct krmfd_chunk {
  uint32_t fourcc;  // the first character in the low byte
  uint32_t size;    // with these 8 bytes
} krmfd_chunk;

// The walk's place in the file, as it is handed to a handler.
typedef struct krmfd_walk krmfd_walk;

typedef struct krmfd_handler {
  uint32_t fourcc;
  int (*parse)(krmfd_walk* walk);  // 0 or -1
} krmfd_handler;

// The handlers by rising fourcc, and the magics that a file may begin with.
KPIX_API extern const krmfd_handler krmfd_handlers[];
KPIX_API extern const int krmfd_handlers_cnt;
KPIX_API extern const uint32_t krmfd_handlers_type[];
KPIX_API extern const int krmfd_handlers_type_cnt;

typedef enum krmfd_parse_result {
  KRMFD_PARSE_DONE = 1,
  KRMFD_PARSE_UNREADABLE = 0,
  KRMFD_PARSE_REFUSED = -1,
  KRMFD_PARSE_EMPTY_CHUNK = -2,
  KRMFD_PARSE_FAILED = -4  // a handler failed, or a RealAudio header is cut short
} krmfd_parse_result;

// Both read `file` from its start into `container` and answer a krmfd_parse_result. A chunk without a
// handler is passed whether or not it is among `types`.
KPIX_API int krmfd_parse(const krmfd_handler* table, int count, const uint32_t* types, int type_count,
                         const kcmn_fal_ops* ops, void* file, krmfd_handle* container);
KPIX_API int krmfd_parse_ra(const kcmn_fal_ops* ops, void* file, krmfd_handle* container);

// Reads a chunk header where the file stands. 0 or -1.
KPIX_API int krmfd_get_chunk(const kcmn_fal_ops* ops, void* file, krmfd_chunk* chunk);
// Fills the tag record from the content description. 0, KRMFD_ERR_HANDLE or KRMFD_ERR_MEMORY.
KPIX_API int krmfd_get_tags(krmfd_handle* container);

// Most significant bit first, up to 32 bits a call; they answer as their kcmn_bsr twins do.
KPIX_API void krmfd_bs_init(kcmn_bsr* reader, const uint8_t* data, int len);
KPIX_API int krmfd_bs_flush(kcmn_bsr* reader);
KPIX_API uint32_t krmfd_bs_read(kcmn_bsr* reader, int count);
KPIX_API int krmfd_bs_skip(kcmn_bsr* reader, int count);
KPIX_API void krmfd_bs_skip_to_byte_align(kcmn_bsr* reader);

KPIX_END_DECLS

#endif
