// The parser of native FLAC files with one block size. One thread at a time uses a handle.
#ifndef KFLACFD_H_
#define KFLACFD_H_

#include "kpix/kcmn_fal.h"
#include "kpix/kpix_types.h"

KPIX_BEGIN_DECLS

typedef struct kflacfd_handle kflacfd_handle;

// Besides these, an operation answers a kpix_parser_result.
typedef enum kflacfd_err {
  KFLACFD_ERR_HANDLE = -1,  // also a missing argument, and a comment that passes its block
  KFLACFD_ERR_MEMORY = -2,
  KFLACFD_ERR_FORMAT = -3,  // no frame, no duration, or an invalid metadata block
  KFLACFD_ERR_OPEN = -4,
  KFLACFD_ERR_NOT_FLAC = -5,
  KFLACFD_ERR_BLOCK_SIZES = -6,
  KFLACFD_ERR_FRAME_SIZE = -7
} kflacfd_err;

#define KFLACFD_FORMAT_TAG 0xF1AC
#define KFLACFD_CONFIG_BYTES 42

typedef struct kflacfd_info {
  int32_t codec_id;  // KFLACFD_FORMAT_TAG
  int32_t max_frame_bytes;
  int32_t sample_rate;
  int32_t bits_per_sample;
  int32_t channels;
  int32_t seekable;
  int32_t bytes_per_second;
  int64_t total_samples;  // 0 when the file does not say
  int32_t min_block_size;
  int32_t max_block_size;
  int32_t min_frame_bytes;
  kpix_time duration;
  kpix_tags* tags;  // the parser's; NULL when the file has neither comments nor pictures
} kflacfd_info;

typedef struct kflacfd_frame {
  int32_t variable_blocks;   // `number` counts samples, not frames
  int32_t sample_rate_code;  // 0 for the codes that a field of its own follows
  int32_t channels;
  int32_t sample_size_code;
  int64_t number;
  int32_t size;
} kflacfd_frame;

// Opens a file through a copy of `ops`. A hint other than NULL or 0 is the duration. NULL on failure, with
// the reason in `err` (KPIX_PARSER_END for an empty file). `info` and `err` may be NULL.
KPIX_API kflacfd_handle* kflacfd_create(const kcmn_fal_ops* ops, const kpix_time* duration_hint,
                                        kflacfd_info* info, int* err);
KPIX_API void kflacfd_delete(kflacfd_handle* handle);

KPIX_API int kflacfd_get_info(kflacfd_handle* handle, kflacfd_info* info);

// The KFLACFD_CONFIG_BYTES of "fLaC" and the STREAMINFO block. A NULL buffer asks for the length only.
KPIX_API int kflacfd_get_fmt(kflacfd_handle* handle, void* buffer, int* len);

// The next frame, into a buffer of max_frame_bytes; `room` is not looked at. A larger frame is passed, with
// KFLACFD_ERR_FRAME_SIZE. With a NULL buffer it gives the length and the times, and consumes nothing.
KPIX_API int kflacfd_get_frm(kflacfd_handle* handle, void* buffer, int room, int* len, kpix_time* start,
                             kpix_time* end);

// Lands on the target's frame or on a neighbour of it.
KPIX_API int kflacfd_seek(kflacfd_handle* handle, const kpix_time* target, kpix_time* landed);

// The steps of the operations above.

// Moves behind the file's "fLaC", which an ID3v2 tag may precede.
KPIX_API int kflacfd_check_flac(kflacfd_handle* handle);
// Reads the metadata blocks that come next. Once create has given the tags out, they stay as they are.
KPIX_API int kflacfd_parse_meta(kflacfd_handle* handle);
// Moves to the next frame that one of its kind, or the end, follows.
KPIX_API int kflacfd_find_frm(kflacfd_handle* handle, kflacfd_frame* frame);
// Moves to the last such frame within the look-ahead, which is longer than max_frame_bytes.
KPIX_API int kflacfd_find_prev_frm(kflacfd_handle* handle, kflacfd_frame* frame);

KPIX_END_DECLS

#endif
