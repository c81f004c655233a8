// The parser of APE files. It reads no tags. One thread at a time uses a handle.
#ifndef KAPEFD_H_
#define KAPEFD_H_

#include "kpix/kcmn_fal.h"
#include "kpix/kpix_types.h"

KPIX_BEGIN_DECLS

typedef struct kapefd_handle kapefd_handle;

// Besides these, an operation answers a kpix_parser_result.
typedef enum kapefd_err {
  KAPEFD_ERR_HANDLE = -1,  // also a missing argument
  KAPEFD_ERR_HEADER = -1,  // the descriptor or the header cannot be read
  KAPEFD_ERR_MEMORY = -2,
  KAPEFD_ERR_FRAME = -3,  // a frame is cut short, or the seek table does not tell its extent
  KAPEFD_ERR_FILE = -4,   // the file cannot be opened, or a seek leads outside the frames
  KAPEFD_ERR_FORMAT = -5,
  KAPEFD_ERR_VERSION = -7  // the version or the descriptor's size is missing, or that size is too small
} kapefd_err;

typedef struct kapefd_info {
  uint32_t fourcc;  // "APE " in memory order
  uint32_t reserved0;
  uint32_t sample_rate;
  uint16_t channels;
  uint16_t bits_per_sample;
  uint32_t reserved1;
  uint16_t seekable;
  uint16_t reserved2;
  uint16_t version;  // such as 3990
  uint16_t compression_level;
  uint16_t format_flags;
  uint16_t reserved3;
  uint32_t blocks_per_frame;  // a block is one sample of every channel
  uint32_t final_frame_blocks;
  uint32_t total_frames;
  const uint32_t* seek_table;  // the parser's: each frame's file position; NULL when the file lacks some
  uint32_t block_align;
  uint32_t total_blocks;
  uint32_t frame_data_bytes;
  uint32_t reserved4;
  kpix_time duration;  // rounded down to milliseconds
  uint32_t reserved5[2];
} kapefd_info;

// What kapefd_get_frm() puts before a frame's bytes.
typedef struct kapefd_frame_head {
  uint16_t frame;         // the low half of its number
  uint16_t skip_bytes;    // frames are handed out in whole 32-bit words, counted from the first frame
  uint32_t block_offset;  // after a seek, the decoded bytes that lie before the target
} kapefd_frame_head;

// Opens a file through a copy of `ops`. A hint other than 0 becomes the duration. NULL on failure, with the
// reason in `err`. The hint, `info` and `err` may be NULL.
KPIX_API kapefd_handle* kapefd_create(const kcmn_fal_ops* ops, const kpix_time* duration_hint,
                                      kapefd_info* info, int* err);
KPIX_API void kapefd_delete(kapefd_handle* handle);

KPIX_API int kapefd_get_info(kapefd_handle* handle, kapefd_info* info);

// The next frame behind a kapefd_frame_head. `room` is not looked at: the buffer must hold the head, the
// frame's extent in the seek table and 6 bytes more; the head and the file's size are always enough. With
// KAPEFD_ERR_FRAME the length is that of the frame's bytes that could be read.
KPIX_API int kapefd_get_frm(kapefd_handle* handle, void* buffer, int room, int* len, kpix_time* start,
                            kpix_time* end);

// Moves to the frame that holds the target's block, and lands on that block. A failure changes nothing.
KPIX_API int kapefd_seek(kapefd_handle* handle, const kpix_time* target, kpix_time* landed);

// The steps of create. Each reads on from the handle's position. One that reads a header or a seek table ends
// the life of a `seek_table` that was handed out before.

// The signature.
KPIX_API int kapefd_check_ape(kapefd_handle* handle);
// The version, and all that follows it up to the frames.
KPIX_API int kapefd_parse_meta_DATA(kapefd_handle* handle);
// From version 3980 on: a descriptor of `size` bytes, 12 of which have been read, and all up to the frames.
KPIX_API int kapefd_parse_meta_DESCRIPTION(kapefd_handle* handle, uint32_t size);
KPIX_API int kapefd_parse_meta_HEADER(kapefd_handle* handle, uint32_t size);
// Before version 3980: the header, 12 bytes of which have been read, and all up to the frames.
KPIX_API int kapefd_parse_meta_HEADER_old(kapefd_handle* handle);
// Passes `size` bytes.
KPIX_API int kapefd_parse_meta_WAVHEADER(kapefd_handle* handle, uint32_t size);

KPIX_END_DECLS

#endif
