// The FLV demuxer. A handle is used by one thread at a time.
#ifndef KFLVD_H_
#define KFLVD_H_

#include "kpix/kcmn_fal.h"
#include "kpix/kpix_types.h"

KPIX_BEGIN_DECLS

typedef struct kflvd_handle kflvd_handle;
typedef struct kflvds_handle kflvds_handle;

// Besides these, an operation answers a kpix_parser_result.
typedef enum kflvd_err {
  KFLVD_ERR_FAIL = -1,  // also a bad handle or argument
  KFLVD_ERR_NO_INDEX = -2,
  KFLVD_ERR_FORMAT = -3,  // also no key frame found, and no codec configuration
  KFLVD_ERR_BUFFER = -4,  // the caller's buffer is too small
  KFLVD_ERR_MEMORY = -5,
  KFLVD_ERR_IO = -6
} kflvd_err;

typedef enum kflvd_tag_type {
  KFLVD_TAG_AUDIO = 8,
  KFLVD_TAG_VIDEO = 9,
  KFLVD_TAG_SCRIPT = 18
} kflvd_tag_type;

#define KFLVD_MAX_STREAMS 2
#define KFLVD_MAX_REGIONS 16

// A fourcc has its first character in the low byte; MP3 and AAC have their WAVE format tags instead.
typedef struct kflvd_info {
  int32_t stream_count;
  int32_t audio_count;
  int32_t video_count;
  int32_t kind[KFLVD_MAX_STREAMS];  // kflvd_tag_type
  uint32_t fourcc[KFLVD_MAX_STREAMS];
  int32_t reserved;
  kpix_time duration;  // up to INT64_MAX, which metadata of 1e300 seconds gives
  int32_t seekable;    // 1
  int32_t region_count;
  kpix_file_region regions[KFLVD_MAX_REGIONS];  // one: the tags behind the metadata
} kflvd_info;

// The frame count and the rates come from the metadata, and are 0 without it.
typedef struct kflvd_vid_info {
  int32_t index;
  uint32_t fourcc;
  int32_t max_frame_bytes;  // of a decoded picture
  int32_t width;
  int32_t height;
  int32_t frame_count;
  int32_t seekable;  // 1
  int32_t bytes_per_second;
  int32_t frames_per_second;
} kflvd_vid_info;

// Only MPEG audio has a bit rate: its first frame's.
typedef struct kflvd_aud_info {
  int32_t index;
  uint32_t fourcc;
  int32_t max_frame_bytes;
  int32_t sample_rate;
  int32_t bits_per_sample;
  int32_t channels;
  int32_t seekable;  // 1
  int32_t bytes_per_second;
  int32_t bits_per_second;
} kflvd_aud_info;

typedef union kflvd_stream_info {
  kflvd_vid_info video;
  kflvd_aud_info audio;
} kflvd_stream_info;

// Reads the header, the metadata and each stream's first tags, and closes the file again. `ops` is copied. A
// `duration` other than 0 replaces the metadata's. All but `ops` may be NULL.
KPIX_API kflvd_handle* kflvd_create(const kcmn_fal_ops* ops, const kpix_time* duration, kflvd_info* info,
                                    int* err);
// Gives NULL. Open streams live on.
KPIX_API kflvd_handle* kflvd_delete(kflvd_handle* container);

KPIX_API int kflvd_get_info(kflvd_handle* container, kflvd_info* info);
// These copy the stream's record whatever its kind.
KPIX_API int kflvd_get_info_vid(kflvd_handle* container, int index, kflvd_vid_info* out);
KPIX_API int kflvd_get_info_aud(kflvd_handle* container, int index, kflvd_aud_info* out);
// The codec configuration; for AVC the parameter sets behind start codes. A NULL `buf` asks for the length,
// which a given one must have. KFLVD_ERR_FORMAT with length 0 when the stream has none.
KPIX_API int kflvd_get_format(kflvd_handle* container, int index, void* buf, int* len);
// The metadata's key frames of a video stream. A NULL `buf` asks for their size.
KPIX_API int kflvd_get_idx_table(kflvd_handle* container, int index, kpix_idx_entry* buf, int buf_bytes,
                                 int* bytes, int* count);

// A stream reads through a file handle of its own.
KPIX_API kflvds_handle* kflvds_open(kflvd_handle* container, int index, int* err);
KPIX_API void kflvds_close(kflvds_handle* stream);

KPIX_API int kflvds_get_info_vid(kflvds_handle* stream, kflvd_vid_info* out);
KPIX_API int kflvds_get_info_aud(kflvds_handle* stream, kflvd_aud_info* out);
KPIX_API int kflvds_get_format(kflvds_handle* stream, void* buf, int* len);
KPIX_API int kflvds_get_idx_table(kflvds_handle* stream, kpix_idx_entry* buf, int buf_bytes, int* bytes,
                                  int* count);

// The next tag's payload, AVC with start codes. A NULL `buf` asks for its length and consumes nothing; a
// buffer that is too small costs the frame. `start` gets its decode time and, after a read, `end` that of the
// next frame; both may be NULL.
KPIX_API int kflvds_get_frm(kflvds_handle* stream, void* buf, int buf_len, int* len, kpix_time* start,
                            kpix_time* end);

// Target 0 rewinds. KPIX_SEEK_NEXT stays on a key frame at the target unless the metadata has a key-frame
// table; without that table a target must lie within the duration. With a NULL target, KPIX_SEEK_NEXT and
// KPIX_SEEK_PREVIOUS step from the frame last read or landed on. A seek that fails leaves the stream as it
// was.
KPIX_API int kflvds_seek(kflvds_handle* stream, const kpix_time* target, kpix_time* landed, int mode);

KPIX_END_DECLS

#endif
