// The AVI demuxer, OpenDML files included. A demuxer and its streams belong to one thread at a time.
#ifndef KAVID_H_
#define KAVID_H_

#include "kpix/kcmn_fal.h"
#include "kpix/kpix_types.h"

KPIX_BEGIN_DECLS

#define KAVID_MAX_STREAMS 32
#define KAVID_MAX_REGIONS 16

// Beside KPIX_PARSER_OK and KPIX_PARSER_END.
typedef enum kavid_result {
  KAVID_ERR_FAIL = -1,
  KAVID_ERR_STATE = -2,        // nothing to read, the stream is not open, or the seek cannot be made
  KAVID_ERR_UNSUPPORTED = -3,  // not with this stream or index, or no key frame within reach
  KAVID_ERR_READ = -4,
  KAVID_ERR_FORMAT = -6,
  KAVID_ERR_ARGUMENT = -7,  // a NULL or foreign handle too
  KAVID_ERR_BUFFER = -8,
  KAVID_ERR_INDEX = -9,
  KAVID_ERR_MEMORY = -10
} kavid_result;

// A file with a "strd" chunk is always read with KAVID_INDEX_FULL.
typedef enum kavid_index_mode {
  KAVID_INDEX_FULL = 0,      // the whole file is walked, and every frame is found through the index
  KAVID_INDEX_NONE = 1,      // only key frames that have been read can be sought again
  KAVID_INDEX_SEEK_ONLY = 2  // nothing behind the first movi list is looked at before the first seek
} kavid_index_mode;

typedef enum kavid_stream_kind {
  KAVID_STREAM_OTHER = 0,
  KAVID_STREAM_AUDIO = 1,
  KAVID_STREAM_VIDEO = 2,
  KAVID_STREAM_DRM = 3  // the key chunks of a protected DivX stream; comes after the file's own streams
} kavid_stream_kind;

enum { KAVID_SEEKABLE_BY_SCAN = 1, KAVID_SEEKABLE_BY_INDEX = 3 };
enum { KAVID_REGION_DATA = 0, KAVID_REGION_INDEX = 2 };

typedef struct kavid_handle kavid_handle;
typedef struct kavids_handle kavids_handle;

// What it points to belongs to the demuxer.
typedef struct kavid_info {
  int32_t stream_count;
  int32_t video_count;
  int32_t audio_count;
  int32_t drm_count;
  int32_t kind[KAVID_MAX_STREAMS];     // kavid_stream_kind
  uint32_t fourcc[KAVID_MAX_STREAMS];  // of audio: the WAVE format tag
  kpix_time duration;
  int32_t seekable;
  int32_t region_count;
  kpix_file_region regions[KAVID_MAX_REGIONS];
  kpix_tags* tags;  // NULL without an INFO list
  int32_t reserved;
} kavid_info;

typedef struct kavid_vid_info {
  int32_t stream;
  uint32_t fourcc;
  int32_t max_frame_bytes;
  int32_t width;
  int32_t height;
  int32_t frame_count;
  int32_t reserved;
  int32_t bytes_per_second;  // an estimate, or 0
  int32_t frames_per_second;
  int32_t codec_id;
} kavid_vid_info;

typedef struct kavid_aud_info {
  int32_t stream;
  uint32_t format_tag;
  int32_t max_frame_bytes;
  int32_t sample_rate;
  int32_t bits_per_sample;
  int32_t channels;
  int32_t reserved;
  int32_t bytes_per_second;
  int32_t codec_id;
  char language[4];
  kpix_tag_text name;
} kavid_aud_info;

typedef struct kavid_drm_info {
  int32_t stream;
  uint32_t fourcc;
  int32_t max_frame_bytes;
  int32_t reserved;
  int32_t video_stream;
  int32_t frame_count;
  int32_t drm_kind;
} kavid_drm_info;

// Reads the header. The table is copied; `cfg` points to a kavid_index_mode; `info` and `err` may be NULL.
KPIX_API kavid_handle* kavid_create(const kcmn_fal_ops* ops, const int* cfg, kavid_info* info, int* err);
// Closes the open streams too. Gives NULL.
KPIX_API kavid_handle* kavid_delete(kavid_handle* demuxer);

// As from kavid_create, but opening a stream may have shown a longer duration.
KPIX_API int kavid_get_info(kavid_handle* demuxer, kavid_info* info);
KPIX_API int kavid_get_info_vid(kavid_handle* demuxer, int index, kavid_vid_info* info);
KPIX_API int kavid_get_info_aud(kavid_handle* demuxer, int index, kavid_aud_info* info);
KPIX_API int kavid_get_info_drm(kavid_handle* demuxer, int index, kavid_drm_info* info);
// The codec data. A NULL `buf` asks for the length, which a buffer must have room for.
KPIX_API int kavid_get_format(kavid_handle* demuxer, int index, void* buf, int* len);
// The protection data of the first video stream that has any, in the same manner.
KPIX_API int kavid_get_strd(kavid_handle* demuxer, void* buf, int* len);
// The stream operations of these names, for a video stream that is not open.
KPIX_API int kavid_get_idx_table(kavid_handle* demuxer, int index, kpix_idx_entry* buf, int cap, int* size,
                                 int* count);
KPIX_API int kavid_get_keyfrm_avg_interval(kavid_handle* demuxer, int index, kpix_time* interval);

// Each open stream reads through a file of its own.
KPIX_API kavids_handle* kavids_open(kavid_handle* demuxer, int index, int* err);
KPIX_API int kavids_close(kavids_handle* stream);

KPIX_API int kavids_get_info_vid(kavids_handle* stream, kavid_vid_info* info);
KPIX_API int kavids_get_info_aud(kavids_handle* stream, kavid_aud_info* info);
KPIX_API int kavids_get_info_drm(kavids_handle* stream, kavid_drm_info* info);
KPIX_API int kavids_get_format(kavids_handle* stream, void* buf, int* len);

// The key frames of a video stream; a NULL `buf` asks for the size. With an "idx1" index a row's number
// counts the chunks of all streams, with OpenDML indexes those of this one. Neither call moves the stream.
KPIX_API int kavids_get_idx_table(kavids_handle* stream, kpix_idx_entry* buf, int cap, int* size, int* count);
KPIX_API int kavids_get_keyfrm_avg_interval(kavids_handle* stream, kpix_time* interval);

// Reads the next chunk, which may be empty; with a NULL `buf`, only tells its size. A chunk that does not fit
// is lost. `start` and `end` may be NULL.
KPIX_API int kavids_get_frm(kavids_handle* stream, void* buf, int buf_len, int* len, kpix_time* start,
                            kpix_time* end);

// Moves to a key frame and tells its time. KPIX_SEEK_NEXT and KPIX_SEEK_PREVIOUS need no target; the latter
// needs an "idx1" index. Without an index KPIX_SEEK_NEXT looks at the stream's next 500 chunks. A key frame
// at the very target counts as the next one, except for video with KAVID_INDEX_FULL.
KPIX_API int kavids_seek(kavids_handle* stream, const kpix_time* target, kpix_time* landed, int mode);

KPIX_END_DECLS

#endif
