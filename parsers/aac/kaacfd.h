// The parser of AAC files in ADTS or ADIF form. One thread at a time uses a handle.
#ifndef KAACFD_H_
#define KAACFD_H_

#include "kpix/kcmn_fal.h"
#include "kpix/kpix_types.h"

KPIX_BEGIN_DECLS

typedef struct kaacfd_handle kaacfd_handle;

// Besides these, an operation answers a kpix_parser_result.
typedef enum kaacfd_err {
  KAACFD_ERR_MEMORY = -1,
  KAACFD_ERR_HANDLE = -2,  // also a missing argument
  KAACFD_ERR_FORMAT = -3,  // no frame, or one that is too large
  KAACFD_ERR_OPEN = -4,
  KAACFD_ERR_UNSUPPORTED = -6
} kaacfd_err;

typedef enum kaacfd_kind { KAACFD_ADIF = 0, KAACFD_ADTS = 1 } kaacfd_kind;

// How the duration of an ADTS file is found. Any other hint is the duration.
typedef enum kaacfd_hint {
  KAACFD_HINT_COUNT = 0,      // from all frames
  KAACFD_HINT_ESTIMATE = -1,  // from the first 1000
  KAACFD_HINT_NONE = -2       // 0, and the file is reported as not seekable
} kaacfd_hint;

#define KAACFD_FORMAT_TAG 0xFF
#define KAACFD_MAX_FRAME_BYTES 4608

typedef struct kaacfd_info {
  int32_t codec_id;  // KAACFD_FORMAT_TAG
  int32_t kind;      // a kaacfd_kind
  int32_t max_frame_bytes;
  int32_t sample_rate;
  int32_t bits_per_sample;
  int32_t channels;
  int32_t seekable;
  int32_t bytes_per_second;  // ADTS: over the whole file, with headers and tags
  int32_t vbr;
  kpix_time duration;
  kpix_tags* tags;  // always NULL
} kaacfd_info;

// Opens a file through a copy of `ops`. NULL on failure, with the reason in `err` (KPIX_PARSER_END for an
// empty file). A NULL hint is KAACFD_HINT_COUNT; `info` and `err` may be NULL.
KPIX_API kaacfd_handle* kaacfd_create(const kcmn_fal_ops* ops, const kpix_time* duration_hint,
                                      kaacfd_info* info, int* err);
KPIX_API void kaacfd_delete(kaacfd_handle* handle);

// Does the work of create anew, with the same hint, and goes back to the first frame.
KPIX_API int kaacfd_get_info(kaacfd_handle* handle, kaacfd_info* info);

// The two bytes of the AudioSpecificConfig. A NULL buffer, with `room` 0, asks for the length only.
KPIX_API int kaacfd_get_fmt(kaacfd_handle* handle, void* buffer, int room, int* len);

// The next frame without its header, into a buffer of max_frame_bytes; `room` is not looked at. A frame that
// is too large is passed. With a NULL buffer it gives the length (counting a CRC) and the times, and consumes
// nothing.
KPIX_API int kaacfd_get_frm(kaacfd_handle* handle, void* buffer, int room, int* len, kpix_time* start,
                            kpix_time* end);

// ADTS: lands on the first frame that ends at or after the target; beyond the index, on an estimate that it
// calls the target. ADIF: on the first block that starts at or after it, or, with KAACFD_ERR_UNSUPPORTED for
// a block that cannot be measured, at the beginning.
KPIX_API int kaacfd_seek(kaacfd_handle* handle, const kpix_time* target, kpix_time* landed);

// Goes to a byte position whose time the caller knows.
KPIX_API int kaacfd_time_seek(kaacfd_handle* handle, const kpix_time* time, const int64_t* position);

KPIX_END_DECLS

#endif
