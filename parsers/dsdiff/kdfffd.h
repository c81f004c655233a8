// The parser of DSDIFF files: one-bit sound, plain or DST-compressed. One thread at a time uses a handle.
#ifndef KDFFFD_H_
#define KDFFFD_H_

#include "kpix/kcmn_fal.h"
#include "kpix/kpix_types.h"

KPIX_BEGIN_DECLS

typedef struct kdfffd_handle kdfffd_handle;

// Besides these, an operation answers a kpix_parser_result.
typedef enum kdfffd_err {
  KDFFFD_ERR_HANDLE = -1,      // also a missing argument
  KDFFFD_ERR_MEMORY = -2,      // also a create without `info`
  KDFFFD_ERR_ORDER = -3,       // a chunk is not of the kind that must stand there
  KDFFFD_ERR_FILE = -4,        // the file cannot be opened, or holds no chunk
  KDFFFD_ERR_FORMAT = -5,      // no DSDIFF file, or a chunk's content does not add up to its size
  KDFFFD_ERR_UNSUPPORTED = -6  // more than 2 channels or 11,289,600 Hz
} kdfffd_err;

typedef struct kdfffd_info {
  uint32_t form_type;  // "DSD " in memory order
  uint32_t form_start;
  int64_t form_size;
  uint8_t version[2];
  uint32_t sample_rate;  // of the one-bit samples
  uint16_t channels;
  uint32_t bits_per_sample;
  uint32_t compression_type;  // "dsd " or "dst " in memory order
  uint16_t start_hours;
  uint8_t start_minutes;
  uint8_t start_seconds;
  uint32_t start_samples;
  uint16_t loudspeaker_configuration;
  uint16_t comment_count;
  uint16_t comment_year;  // this and the next seven are the last comment's
  uint8_t comment_month;
  uint8_t comment_day;
  uint8_t comment_hour;
  uint8_t comment_minutes;
  uint16_t comment_type;
  uint16_t comment_reference;
  uint32_t comment_text_count;
  uint32_t dst_frame_count;
  uint16_t dst_frame_rate;
  int64_t dst_index_size;
  uint32_t dst_index_length;  // of the first entry
  uint8_t edited_master_id[2];
  uint16_t seekable;
  uint16_t bytes_per_second;  // 0
  kpix_time duration;         // up to INT64_MAX, which a sound chunk of 2^64 - 1 bytes gives
  kpix_tags* tags;            // the parser's, never NULL: at most a title and an artist
} kdfffd_info;

// Opens a file through a copy of `ops`. A `duration` other than 0 is taken as the file's; one of 0 receives
// it. NULL on failure, with the reason in `err`. `duration` and `err` may be NULL.
KPIX_API kdfffd_handle* kdfffd_create(const kcmn_fal_ops* ops, kpix_time* duration, kdfffd_info* info,
                                      int* err);
KPIX_API void kdfffd_delete(kdfffd_handle* handle);

KPIX_API int kdfffd_get_info(kdfffd_handle* handle, kdfffd_info* info);

// Fills channels x 4096 bytes as a DSF file has them: channel after channel, the earliest sample in a byte's
// lowest bit. `room` is not looked at. KPIX_PARSER_END when `len`, the bytes of sound among them, is less
// (the rest are zeros), and for a NULL buffer. The times are those of the file positions, the header
// included. DST is not decoded.
KPIX_API int kdfffd_get_frm(kdfffd_handle* handle, void* buffer, int room, int* len, kpix_time* start,
                            kpix_time* end);

// Moves to the whole second at or before the target, and calls that the target.
KPIX_API int kdfffd_seek(kdfffd_handle* handle, const kpix_time* target, kpix_time* landed);

KPIX_END_DECLS

#endif
