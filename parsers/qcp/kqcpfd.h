// The parser of QCP files with QCELP-13K or EVRC speech. One thread at a time uses a handle.
#ifndef KQCPFD_H_
#define KQCPFD_H_

#include "kpix/kcmn_fal.h"
#include "kpix/kpix_types.h"

KPIX_BEGIN_DECLS

typedef struct kqcpfd_handle kqcpfd_handle;

// Besides these, an operation answers a kpix_parser_result.
typedef enum kqcpfd_err {
  KQCPFD_ERR_HANDLE = -1,  // also a missing argument
  KQCPFD_ERR_MEMORY = -2,
  KQCPFD_ERR_FILE = -4,
  KQCPFD_ERR_FORMAT = -5,  // also a chunk of an unknown kind
  KQCPFD_ERR_CODEC = -6
} kqcpfd_err;

#define KQCPFD_RATES 5

typedef struct kqcpfd_info {
  uint32_t fourcc;  // "sqcp" or "evrc" in memory order; 0 without a "fmt " chunk
  uint32_t reserved0;
  int64_t riff_size;
  uint8_t major_version;
  uint8_t minor_version;
  uint16_t bits_per_sample;
  uint16_t channels;
  uint16_t seekable;  // there is a whole table of packet offsets
  uint16_t sample_rate;
  uint16_t bits_per_second;
  uint16_t packet_size;
  uint16_t block_size;
  uint32_t variable_rate;
  uint32_t rate_count;
  uint8_t payload_sizes[KQCPFD_RATES];  // by rate byte: blank, eighth, quarter, half, full
  uint8_t reserved1[3];
  uint32_t packet_count;  // as counted where the parser built the table of offsets, else as declared
  uint32_t reserved2;
  kpix_time duration;
} kqcpfd_info;

// Opens a file through a copy of `ops`. A hint other than 0 becomes the duration. NULL on failure, with the
// reason in `err`. The hint, `info` and `err` may be NULL.
KPIX_API kqcpfd_handle* kqcpfd_create(const kcmn_fal_ops* ops, const kpix_time* duration_hint,
                                      kqcpfd_info* info, int* err);
KPIX_API void kqcpfd_delete(kqcpfd_handle* handle);

KPIX_API int kqcpfd_get_info(kqcpfd_handle* handle, kqcpfd_info* info);

// As many whole packets of 20 ms as fit, each led by its rate byte; a rate byte above 4 has no payload.
// KPIX_PARSER_END when there was none left.
KPIX_API int kqcpfd_get_frm(kqcpfd_handle* handle, void* buffer, int room, int* len, kpix_time* start,
                            kpix_time* end);

// Lands on the first packet at or after the target, but on time 0 for a target within the first step of the
// table of offsets. A negative target changes nothing.
KPIX_API int kqcpfd_seek(kqcpfd_handle* handle, const kpix_time* target, kpix_time* landed);

// The steps of create. Each reads on from the handle's position, a chunk's from just behind its id.

KPIX_API int kqcpfd_check_qcp(kqcpfd_handle* handle);
// All chunks up to the end of the file.
KPIX_API int kqcpfd_parse_meta(kqcpfd_handle* handle);
KPIX_API int kqcpfd_parse_meta_FMT(kqcpfd_handle* handle);
KPIX_API int kqcpfd_parse_meta_VRAT(kqcpfd_handle* handle);
KPIX_API int kqcpfd_parse_meta_DATA(kqcpfd_handle* handle);
KPIX_API int kqcpfd_parse_meta_CNFG(kqcpfd_handle* handle);
KPIX_API int kqcpfd_parse_meta_LABL(kqcpfd_handle* handle);
KPIX_API int kqcpfd_parse_meta_TEXT(kqcpfd_handle* handle);
KPIX_API int kqcpfd_parse_meta_OFFS(kqcpfd_handle* handle);
// Builds the table of offsets, one a second, from the packets. KQCPFD_ERR_FORMAT at a blank packet, and for
// less than a second of sound.
KPIX_API int kqcpfd_make_OFFS(kqcpfd_handle* handle);

KPIX_END_DECLS

#endif
