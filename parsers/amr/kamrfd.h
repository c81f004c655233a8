// The parser of single-channel AMR and AMR-WB files. One thread at a time uses a handle.
#ifndef KAMRFD_H_
#define KAMRFD_H_

#include "kpix/kcmn_fal.h"
#include "kpix/kpix_types.h"

KPIX_BEGIN_DECLS

typedef struct kamrfd_handle kamrfd_handle;

// Besides these, an operation answers a kpix_parser_result.
typedef enum kamrfd_err {
  KAMRFD_ERR_HANDLE = -1,
  KAMRFD_ERR_MEMORY = -2,
  KAMRFD_ERR_OPEN = -4,
  KAMRFD_ERR_FORMAT = -5
} kamrfd_err;

#define KAMRFD_MAX_FRAME_BYTES 64

typedef struct kamrfd_info {
  uint32_t fourcc;  // "samr" or "sawb" in memory order
  int32_t codec_id;
  int32_t max_frame_bytes;
  int32_t sample_rate;
  int32_t bits_per_sample;
  int32_t channels;
  int32_t seekable;          // 0
  int32_t bytes_per_second;  // of the whole file; 0 without frames
  kpix_time duration;        // 20 ms a frame
  kpix_tags* tags;           // NULL
  int32_t reserved;
} kamrfd_info;

// Opens a file through a copy of `ops` and counts its frames; the hint is not used. NULL on failure, with the
// reason in `err`. `info` and `err` may be NULL.
KPIX_API kamrfd_handle* kamrfd_create(const kcmn_fal_ops* ops, const kpix_time* duration_hint,
                                      kamrfd_info* info, int* err);
KPIX_API void kamrfd_delete(kamrfd_handle* handle);

// The next frame with its header byte, into a buffer of max_frame_bytes; `room` is not looked at. With a NULL
// buffer it gives the length and the times, and consumes nothing. At the end the length is 0.
KPIX_API int kamrfd_get_frm(kamrfd_handle* handle, void* buffer, int room, int* len, kpix_time* start,
                            kpix_time* end);

// The format can neither seek nor be configured: both answer 0 and touch nothing.
KPIX_API int kamrfd_seek(kamrfd_handle* handle, const kpix_time* target, kpix_time* landed);
KPIX_API int kamrfd_get_fmt(kamrfd_handle* handle, void* format, int* len);

KPIX_END_DECLS

#endif
