// The ASF demuxer (.asf, .wmv, .wma). A demuxer and its streams belong to one thread at a time.
#ifndef KWMFD_H_
#define KWMFD_H_

#include "kpix/kcmn_fal.h"
#include "kpix/kpix_types.h"

KPIX_BEGIN_DECLS

#define KWMFD_MAX_STREAMS 32
#define KWMFD_MAX_REGIONS 3
#define KWMFD_MAX_PIECES 128

// Beside KPIX_PARSER_OK and KPIX_PARSER_END.
typedef enum kwmfd_result {
  KWMFD_ERR_STATE = -1,   // the stream is not open, or the seek cannot be made
  KWMFD_ERR_NO_KEY = -2,  // no key frame within reach, or no index where one is needed
  KWMFD_ERR_READ = -3,
  KWMFD_ERR_FORMAT = -4,
  KWMFD_ERR_ARGUMENT = -5,  // a NULL or foreign handle too
  KWMFD_ERR_BUFFER = -6,
  KWMFD_ERR_MEMORY = -7
} kwmfd_result;

typedef enum kwmfd_stream_kind {
  KWMFD_STREAM_OTHER = 0,
  KWMFD_STREAM_AUDIO = 1,
  KWMFD_STREAM_VIDEO = 2,
  KWMFD_STREAM_COMMAND = 3
} kwmfd_stream_kind;

typedef enum kwmfd_region_kind {
  KWMFD_REGION_DATA = 0,
  KWMFD_REGION_HEADER = 1,
  KWMFD_REGION_INDEX = 2
} kwmfd_region_kind;

// Bits of kwmfd_protection::kinds: the objects that the file holds.
enum { KWMFD_PROTECTION_CONTENT = 1, KWMFD_PROTECTION_EXTENDED = 2, KWMFD_PROTECTION_SYSTEM = 4 };

typedef struct kwmfd_handle kwmfd_handle;
typedef struct kwmfds_handle kwmfds_handle;

typedef struct kwmfd_blob {
  int32_t length;
  const uint8_t* data;
} kwmfd_blob;

typedef struct kwmfd_protection {
  int32_t kinds;
  kwmfd_blob secret_data;
  kwmfd_blob key_id;
  kwmfd_blob license_url;
  kwmfd_blob extended_data;
  kwmfd_blob system_data;
  int32_t encrypted;
} kwmfd_protection;

// What it points to belongs to the demuxer.
typedef struct kwmfd_info {
  int32_t stream_count;
  int32_t video_count;
  int32_t audio_count;
  int32_t kind[KWMFD_MAX_STREAMS];     // kwmfd_stream_kind
  uint32_t fourcc[KWMFD_MAX_STREAMS];  // of audio: the WAVE format tag
  kpix_time duration;
  int32_t seekable;
  kpix_tags* tags;  // NULL when there are none
  int32_t region_count;
  kpix_file_region regions[KWMFD_MAX_REGIONS];
  const kwmfd_protection* protection;  // NULL unless the file is encrypted
} kwmfd_info;

// The frame size and both rates are 0 for a stream without Extended Stream Properties.
typedef struct kwmfd_vid_info {
  int32_t stream;
  uint32_t fourcc;
  int32_t max_frame_bytes;
  int32_t width;
  int32_t height;
  int32_t reserved;
  int32_t bit_count;
  int32_t indexed;
  int32_t bytes_per_second;
  int32_t frames_per_second;
} kwmfd_vid_info;

typedef struct kwmfd_aud_info {
  int32_t stream;
  uint32_t format_tag;
  int32_t max_frame_bytes;
  int32_t sample_rate;
  int32_t bits_per_sample;
  int32_t channels;
  int32_t bytes_per_second;
  int32_t block_align;
  kpix_time duration;
  int32_t indexed;
  char language[4];  // ISO 639-2, or empty
  kpix_tag_text name;
} kwmfd_aud_info;

// What decrypting a frame takes: the payloads it came in (the first 128 of them) and its sample id.
typedef struct kwmfd_frm_detail {
  int32_t piece_count;
  int32_t piece_size[KWMFD_MAX_PIECES];
  int32_t sample_id_length;
  uint8_t sample_id[20];
} kwmfd_frm_detail;

// Reads the header and the index; without an index, the file named like this one plus ".index" is tried.
// The table is copied, `cfg` is not used and `err` may be NULL.
KPIX_API kwmfd_handle* kwmfd_create(const kcmn_fal_ops* ops, const void* cfg, kwmfd_info* info, int* err);
// Closes the open streams too.
KPIX_API void kwmfd_delete(kwmfd_handle* demuxer);

KPIX_API int kwmfd_get_info_vid(kwmfd_handle* demuxer, int index, kwmfd_vid_info* info);
KPIX_API int kwmfd_get_info_aud(kwmfd_handle* demuxer, int index, kwmfd_aud_info* info);
// The codec data. A NULL `buf` asks for the length, which a buffer must have room for.
KPIX_API int kwmfd_get_format(kwmfd_handle* demuxer, int index, void* buf, int* len);
// The times of the indexed key frames of a video stream that is not open. A NULL `buf` asks for the size.
KPIX_API int kwmfd_get_idx_table(kwmfd_handle* demuxer, int index, kpix_idx_entry* buf, int buf_bytes,
                                 int* bytes, int* count);

// Each open stream reads through a file of its own.
KPIX_API kwmfds_handle* kwmfds_open(kwmfd_handle* demuxer, int index, int* err);
KPIX_API int kwmfds_close(kwmfds_handle* stream);

KPIX_API int kwmfds_get_info_vid(kwmfds_handle* stream, kwmfd_vid_info* info);
KPIX_API int kwmfds_get_info_aud(kwmfds_handle* stream, kwmfd_aud_info* info);
KPIX_API int kwmfds_get_format(kwmfds_handle* stream, void* buf, int* len);
KPIX_API int kwmfds_get_idx_table(kwmfds_handle* stream, kpix_idx_entry* buf, int buf_bytes, int* bytes,
                                  int* count);

// Reads the next frame; with a NULL `buf`, only tells its size. `start`, `end` and `detail` may be NULL.
KPIX_API int kwmfds_get_frm(kwmfds_handle* stream, void* buf, int buf_len, int* len, kpix_time* start,
                            kpix_time* end, kwmfd_frm_detail* detail);

// Moves to a key frame and tells its time. With an index only the key frames that it lists, one a second at
// most, are found, and KPIX_SEEK_NEXT and KPIX_SEEK_PREVIOUS need no target. Without one, KPIX_SEEK_NEAREST
// is KPIX_SEEK_AT_OR_BEFORE. In those two modes a target of 0 or beyond the duration rewinds.
KPIX_API int kwmfds_seek(kwmfds_handle* stream, const kpix_time* target, kpix_time* landed, int mode);
// Moves to the first key frame from the packet at byte `pos` on. `landed` is `time` when there is none.
KPIX_API int kwmfds_time_seek(kwmfds_handle* stream, const kpix_time* time, kpix_time* landed,
                              const int64_t* pos);

KPIX_END_DECLS

#endif
