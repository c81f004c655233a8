// The RealMedia demuxer. A container and its streams are used by one thread at a time.
#ifndef KRMFD_H_
#define KRMFD_H_

#include "kpix/kcmn_fal.h"
#include "kpix/kpix_types.h"

KPIX_BEGIN_DECLS

typedef struct krmfd_handle krmfd_handle;
typedef struct krmfds_handle krmfds_handle;

// Besides these, an operation answers a kpix_parser_result.
typedef enum krmfd_err {
  KRMFD_ERR_ARG = -1,     // also a frame of no bytes
  KRMFD_ERR_STATE = -2,   // the stream is not open; a malformed audio packet or index
  KRMFD_ERR_FORMAT = -3,  // a refused header, a malformed video packet, nothing to seek by
  KRMFD_ERR_IO = -4,
  KRMFD_ERR_HANDLE = -7,  // also a stream index out of range
  KRMFD_ERR_MEMORY = -8   // also a caller's buffer that is too small
} krmfd_err;

typedef enum krmfd_stream_kind {
  KRMFD_STREAM_OTHER = 0,
  KRMFD_STREAM_VIDEO = 1,
  KRMFD_STREAM_AUDIO = 2
} krmfd_stream_kind;

typedef enum krmfd_region_kind {
  KRMFD_REGION_DATA = 0,
  KRMFD_REGION_HEADER = 1,
  KRMFD_REGION_INDEX = 2
} krmfd_region_kind;

#define KRMFD_MAX_STREAMS 32
#define KRMFD_MAX_REGIONS 64
#define KRMFD_MAX_CODEC_DATA 256

// A fourcc has its first character in the low byte.
typedef struct krmfd_info {
  int32_t stream_count;
  int32_t video_count;
  int32_t audio_count;
  int32_t kind[KRMFD_MAX_STREAMS];  // krmfd_stream_kind
  uint32_t fourcc[KRMFD_MAX_STREAMS];
  kpix_time duration;  // 0 for a plain RealAudio file
  int32_t seekable;    // the file has an index
  int32_t region_count;
  kpix_file_region regions[KRMFD_MAX_REGIONS];
  kpix_tags* tags;  // the container's; NULL when the file has none
} krmfd_info;

typedef struct krmfd_vid_info {
  int32_t index;
  uint32_t fourcc;
  int32_t frame_count;  // 0
  int32_t width;
  int32_t height;
  int32_t seekable;
  int32_t frames_per_second;  // 0
  int32_t bits_per_second;
  int32_t reserved;
} krmfd_vid_info;

typedef struct krmfd_aud_info {
  int32_t index;
  uint32_t fourcc;
  int32_t max_frame_bytes;  // of one interleaved block; 0 where there are none
  int32_t sample_rate;
  int32_t bits_per_sample;
  int32_t channels;
  int32_t seekable;
  int32_t bits_per_second;
  int32_t flavor;
  int32_t unit_bits;  // of the units that are interleaved
  int32_t codec_data_length;
  uint8_t codec_data[KRMFD_MAX_CODEC_DATA];
} krmfd_aud_info;

// Reads the header of a RealMedia or plain RealAudio file, and closes the file again. `ops` is copied,
// `duration` is ignored, `info` and `err` may be NULL. NULL with KRMFD_ERR_IO, _MEMORY or _FORMAT.
KPIX_API krmfd_handle* krmfd_create(const kcmn_fal_ops* ops, int duration, krmfd_info* info, int* err);
// Ends the streams too. Ignores NULL and foreign pointers.
KPIX_API void krmfd_delete(krmfd_handle* container);

KPIX_API int krmfd_get_info_vid(krmfd_handle* container, int index, krmfd_vid_info* out);
KPIX_API int krmfd_get_info_aud(krmfd_handle* container, int index, krmfd_aud_info* out);
// The stream's type-specific data. A NULL `buf` asks for the length, which a given one must have.
KPIX_API int krmfd_get_format(krmfd_handle* container, int index, void* buf, int* len);
// The key frames of an indexed video stream (else KRMFD_ERR_FORMAT). A NULL `buf` asks for their size.
KPIX_API int krmfd_get_idx_table(krmfd_handle* container, int index, kpix_idx_entry* buf, int buf_bytes,
                                 int* bytes, int* count);

// A stream reads through a file handle of its own. NULL with KRMFD_ERR_IO when it is open already.
KPIX_API krmfds_handle* krmfds_open(krmfd_handle* container, int index, int* err);
KPIX_API int krmfds_close(krmfds_handle* stream);

KPIX_API int krmfds_get_info_vid(krmfds_handle* stream, krmfd_vid_info* out);
KPIX_API int krmfds_get_info_aud(krmfds_handle* stream, krmfd_aud_info* out);
KPIX_API int krmfds_get_format(krmfds_handle* stream, void* buf, int* len);
KPIX_API int krmfds_get_idx_table(krmfds_handle* stream, kpix_idx_entry* buf, int buf_bytes, int* bytes,
                                  int* count);

// The next frame. A NULL `buf` asks for its length and, like a buffer that is too small, consumes nothing.
// `start` and `end` may be NULL and get the same time. A plain RealAudio file gives length 0.
//
// A video frame is, in big-endian numbers: total length (4 bytes), time in ms (4), sequence number (2),
// packet flags (2), 0 (4), slice count (4), for each slice 1 (4) and its offset (4), then the slices.
KPIX_API int krmfds_get_frm(krmfds_handle* stream, void* buf, int buf_len, int* len, kpix_time* start,
                            kpix_time* end);

// A target of 0 or less rewinds. KPIX_SEEK_NEXT stays on a key frame at the target and on the last one;
// without a target it steps from the current key frame, and is the one seek that needs no index.
KPIX_API int krmfds_seek(krmfds_handle* stream, const kpix_time* target, kpix_time* landed, int mode);

KPIX_END_DECLS

#endif
