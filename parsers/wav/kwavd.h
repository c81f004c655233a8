// The parser of RIFF WAVE files. One thread at a time uses a handle.
#ifndef KWAVD_H_
#define KWAVD_H_

#include "kpix/kcmn_fal.h"
#include "kpix/kpix_types.h"

KPIX_BEGIN_DECLS

typedef struct kwavd_handle kwavd_handle;

// Besides these, an operation answers a kpix_parser_result.
typedef enum kwavd_err {
  KWAVD_ERR_HANDLE = 1,  // also a missing argument; the same number as KPIX_PARSER_END
  KWAVD_ERR_FORMAT = -3,
  KWAVD_ERR_OPEN = -4,
  KWAVD_ERR_MEMORY = -8
} kwavd_err;

typedef struct kwavd_info {
  int32_t codec_id;  // KPIX_CODEC_PCM for format tag 1, else 0
  uint32_t tag;      // 'WAVD', once the file is known to be RIFF WAVE
  int32_t reserved;
  int32_t sample_rate;
  int32_t bits_per_sample;
  int32_t channels;
  kpix_time duration;  // rounded down to whole seconds
  int32_t seekable;
  int32_t bytes_per_second;  // rate x channels x bits / 8; the stored value only where that is 0
} kwavd_info;

// Opens a file through a copy of `ops`. The "data" chunk must begin in the first megabyte; a file that ends
// between "fmt " and "data" opens without sound. NULL on failure, with the reason in `err` and what had been
// read in `info`. Both may be NULL.
KPIX_API kwavd_handle* kwavd_create(const kcmn_fal_ops* ops, kwavd_info* info, int* err);
KPIX_API void kwavd_delete(kwavd_handle* handle);

KPIX_API int kwavd_get_info(kwavd_handle* handle, kwavd_info* info);

// The next `room` bytes of sound; KPIX_PARSER_END when there were fewer. The times are WHOLE SECONDS: the
// file positions before and after the read, divided by bytes_per_second.
KPIX_API int kwavd_get_frm(kwavd_handle* handle, void* buffer, int room, int* len, int64_t* start,
                           int64_t* end);

// Moves to a whole second of the sound.
KPIX_API int kwavd_seek(kwavd_handle* handle, const int64_t* target, int64_t* landed);

KPIX_END_DECLS

#endif
