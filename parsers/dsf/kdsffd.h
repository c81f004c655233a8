// The parser of DSF files: one-bit sound and an ID3v2 tag. One thread at a time uses a handle.
#ifndef KDSFFD_H_
#define KDSFFD_H_

#include "kpix/kcmn_fal.h"
#include "kpix/kpix_types.h"

KPIX_BEGIN_DECLS

typedef struct kdsffd_handle kdsffd_handle;

// Besides these, an operation answers a kpix_parser_result.
typedef enum kdsffd_err {
  KDSFFD_ERR_HANDLE = -1,  // also a missing argument
  KDSFFD_ERR_MEMORY = -2,
  KDSFFD_ERR_ZERO_WORD = -2,
  KDSFFD_ERR_OPEN = -4,
  KDSFFD_ERR_FORMAT = -5,
  KDSFFD_ERR_UNSUPPORTED = -6  // anything but 1 or 2 channels of one-bit samples at up to 11,289,600 Hz
} kdsffd_err;

#define KDSFFD_TAG_READ 1

typedef struct kdsffd_info {
  uint32_t format_chunk_id;  // both ids in memory order
  uint32_t file_id;
  int64_t format_chunk_size;
  int64_t file_size;
  int64_t metadata_offset;  // of the ID3v2 tag; 0 for none
  uint32_t format_version;
  uint32_t format_id;
  uint32_t channel_type;
  uint32_t channels;
  uint32_t sample_rate;  // of the one-bit samples
  uint32_t bits_per_sample;
  double bytes_per_100ns;
  kpix_time duration;    // rounded down to whole seconds
  int64_t sample_count;  // of one channel
  int64_t data_size;     // 0 without a "data" chunk
  kpix_tags* tags;       // the parser's, never NULL
  uint16_t seekable;
} kdsffd_info;

// Opens a file through a copy of `ops`; the hint is not used. NULL on failure, with the reason in `err`.
// `info` and `err` may be NULL.
KPIX_API kdsffd_handle* kdsffd_create(const kcmn_fal_ops* ops, const kpix_time* duration_hint,
                                      kdsffd_info* info, int* err);
KPIX_API void kdsffd_delete(kdsffd_handle* handle);

KPIX_API int kdsffd_get_info(kdsffd_handle* handle, kdsffd_info* info);

// The next `room` bytes of sound as stored, 4096 of each channel in turn. The times are those of the file
// positions, the header included. KPIX_PARSER_END comes with the last bytes, and for a NULL handle.
KPIX_API int kdsffd_get_frm(kdsffd_handle* handle, void* buffer, int room, int* len, kpix_time* start,
                            kpix_time* end);

// Moves to the nearest group of blocks and calls that the target. KPIX_PARSER_END for a target outside the
// duration, and for a NULL handle.
KPIX_API int kdsffd_seek(kdsffd_handle* handle, const kpix_time* target, kpix_time* landed);

// Reads the tag at the metadata offset, as create does, and keeps the position. KDSFFD_TAG_READ, or
// KDSFFD_ERR_UNSUPPORTED when there is no tag of version 2.2 to 2.4.
KPIX_API int kdsffd_parse_id3v2(kdsffd_handle* handle);

// The word is passed by value, so its reversed bits reach nobody: 0, or KDSFFD_ERR_ZERO_WORD.
KPIX_API int kdsffd_msb(uint32_t word, int count);

KPIX_END_DECLS

#endif
