// The Matroska and WebM demuxer. A handle and its streams are used by one thread at a time.
#ifndef KMKVD_H_
#define KMKVD_H_

#include "kpix/kcmn_fal.h"
#include "kpix/kpix_types.h"

KPIX_BEGIN_DECLS

typedef struct kmkvd_handle kmkvd_handle;
typedef struct kmkvds_handle kmkvds_handle;

typedef enum kmkvd_err {
  KMKVD_ERR_READ = -1,    // a read failed or gave something damaged
  KMKVD_ERR_STATE = -2,   // no streams, a stream that is not open, or a search that gave up
  KMKVD_ERR_CANNOT = -3,  // the file does not allow what was asked
  KMKVD_ERR_FILE = -4,
  KMKVD_ERR_HEADER = -6,
  KMKVD_ERR_ARG = -7,
  KMKVD_ERR_ROOM = -8  // no memory, or too little room in the caller's buffer
} kmkvd_err;

typedef enum kmkvd_track_type {
  KMKVD_TRACK_VIDEO = 1,
  KMKVD_TRACK_AUDIO = 2,
  KMKVD_TRACK_SUBTITLE = 17
} kmkvd_track_type;

// Bit of the configuration byte: video frames report their blocks' times. Without it they count on from the
// last seek in steps of the track's frame duration.
#define KMKVD_KEEP_BLOCK_TIMES 1

#define KMKVD_REGION_CLUSTER 0
#define KMKVD_REGION_CUES 2

typedef struct kmkvd_info {
  int32_t stream_count;
  int32_t video_count;
  int32_t audio_count;
  int32_t text_count;
  int32_t kind[32];     // a kmkvd_track_type, or 0
  uint32_t fourcc[32];  // or a WAVE format tag; 0 for an unknown codec
  kpix_time duration;
  int32_t seekable;
  int32_t region_count;
  kpix_file_region regions[16];
  kpix_tags* tags;  // the handle's, or NULL
} kmkvd_info;

typedef struct kmkvd_chromaticity {
  float x;
  float y;
} kmkvd_chromaticity;

typedef struct kmkvd_mastering {
  int64_t data_start;
  int64_t size;
  kmkvd_chromaticity* red;  // each NULL when the file has neither coordinate
  kmkvd_chromaticity* green;
  kmkvd_chromaticity* blue;
  kmkvd_chromaticity* white;
  float luminance_max;
  float luminance_min;
} kmkvd_mastering;

#define KMKVD_COLOUR_UNSET INT64_MAX

typedef struct kmkvd_colour {
  int64_t data_start;
  int64_t size;
  int64_t matrix_coefficients;  // this and the next twelve may be KMKVD_COLOUR_UNSET
  int64_t bits_per_channel;
  int64_t chroma_subsampling_horz;
  int64_t chroma_subsampling_vert;
  int64_t cb_subsampling_horz;
  int64_t cb_subsampling_vert;
  int64_t chroma_siting_horz;
  int64_t chroma_siting_vert;
  int64_t range;
  int64_t transfer_characteristics;
  int64_t primaries;
  int64_t max_cll;
  int64_t max_fall;
  kmkvd_mastering* mastering;  // or NULL
} kmkvd_colour;

// What the next three records point to lives as long as the handle.
typedef struct kmkvd_vid_info {
  int32_t index;
  uint32_t fourcc;
  int32_t max_frame_bytes;
  int32_t width;
  int32_t height;
  int32_t valid;  // 1
  int32_t frame_count;
  int32_t bytes_per_second;  // 0
  int32_t frames_per_second;
  int32_t codec_id;
  kmkvd_colour* colour;  // or NULL
} kmkvd_vid_info;

typedef struct kmkvd_aud_info {
  int32_t index;
  uint32_t fourcc;
  int32_t max_frame_bytes;  // 0
  int32_t sample_rate;
  int32_t bits_per_sample;
  int32_t channels;
  int32_t valid;             // 1
  int32_t bytes_per_second;  // 0
  int32_t codec_id;
  char language[4];
  kpix_tag_text name;
  int64_t seek_pre_roll;  // nanoseconds
  int64_t codec_delay;
} kmkvd_aud_info;

typedef struct kmkvd_txt_info {
  int32_t index;
  uint32_t fourcc;
  int32_t valid;  // 1
  int32_t codec_id;
  char language[4];
  kpix_tag_text name;
} kmkvd_txt_info;

// Reads the header and fills `info`. Copies `ops`; `config` and `err` may be NULL. Fails with NULL and
// KMKVD_ERR_FILE, _ROOM, _HEADER or _STATE. Compressed and encrypted tracks are left out.
KPIX_API kmkvd_handle* kmkvd_create(const kcmn_fal_ops* ops, const uint8_t* config, kmkvd_info* info,
                                    int* err);
// Closes the open streams too. Ignores NULL and foreign pointers.
KPIX_API void kmkvd_delete(kmkvd_handle* handle);

// 0 or KMKVD_ERR_ARG. The stream's kind is not checked.
KPIX_API int kmkvd_get_info_vid(kmkvd_handle* handle, int index, kmkvd_vid_info* info);
KPIX_API int kmkvd_get_info_aud(kmkvd_handle* handle, int index, kmkvd_aud_info* info);
KPIX_API int kmkvd_get_info_txt(kmkvd_handle* handle, int index, kmkvd_txt_info* info);

// The codec configuration; H.264 and HEVC parameter sets come behind start codes. *len is the room in `buf`
// on entry and the length on return; a NULL `buf` asks for the length. 0, -1 for too little room,
// KMKVD_ERR_ARG.
KPIX_API int kmkvd_get_format(kmkvd_handle* handle, int index, void* buf, int* len);

// The key frames of a video stream that the Cues list; `size` (bytes) and `count` may be NULL, and a NULL
// `buf` asks for those only. KMKVD_ERR_CANNOT when there are none. The stream must not be open.
KPIX_API int kmkvd_get_idx_table(kmkvd_handle* handle, int index, kpix_idx_entry* buf, int room, int* size,
                                 int* count);

// A stream is part of its handle, reads through a file of its own, and can be open once at a time. Its
// operations answer KMKVD_ERR_ARG for a foreign pointer and KMKVD_ERR_STATE when it is not open.
KPIX_API kmkvds_handle* kmkvds_open(kmkvd_handle* handle, int index, int* err);
KPIX_API void kmkvds_close(kmkvds_handle* stream);

// Moves to a key frame by a kpix_seek_mode and gives its time in `landed`, which may be NULL. For
// KPIX_SEEK_NEXT a NULL target is the end of the last frame, and KPIX_PARSER_END says that no key frame
// follows. Without Cues only video can seek, and neither to the previous nor to the nearest key frame.
KPIX_API int kmkvds_seek(kmkvds_handle* stream, const kpix_time* target, kpix_time* landed, unsigned mode);

// Reads the next frame, or with a NULL `buf` tells the room it needs. H.264 and HEVC units come behind start
// codes. The times are written when both are given. 0, KPIX_PARSER_END or a kmkvd_err; a frame that fails,
// for lack of room too, is lost. A subtitle stream gives an empty frame for every half second without one.
KPIX_API int kmkvds_get_frm(kmkvds_handle* stream, void* buf, int room, int* len, kpix_time* start,
                            kpix_time* end);

// The handle's operations, for an open stream.
KPIX_API int kmkvds_get_info_vid(kmkvds_handle* stream, kmkvd_vid_info* info);
KPIX_API int kmkvds_get_info_aud(kmkvds_handle* stream, kmkvd_aud_info* info);
KPIX_API int kmkvds_get_info_txt(kmkvds_handle* stream, kmkvd_txt_info* info);
KPIX_API int kmkvds_get_format(kmkvds_handle* stream, void* buf, int* len);
KPIX_API int kmkvds_get_idx_table(kmkvds_handle* stream, kpix_idx_entry* buf, int room, int* size,
                                  int* count);

KPIX_END_DECLS

#endif
