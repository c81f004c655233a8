// The demuxer of MP4, 3GP, QuickTime and the other ISO base media files, fragmented ones included.
// Handles are independent of each other; one handle is used by one thread at a time.
#ifndef KMP4FD_H_
#define KMP4FD_H_

#include "kpix/kcmn_fal.h"
#include "kpix/kpix_types.h"

KPIX_BEGIN_DECLS

typedef struct kmp4fd_handle kmp4fd_handle;
typedef struct kmp4fds_handle kmp4fds_handle;

typedef enum kmp4fd_result {
  KMP4FD_ERR_FAIL = -1,    // also a bad handle, index or argument
  KMP4FD_ERR_FORMAT = -2,  // the file or track lacks what the operation needs
  KMP4FD_ERR_DATA = -3,    // a malformed sample, or no key frame for a seek
  KMP4FD_ERR_BUFFER = -4,  // the caller's buffer is too small
  KMP4FD_ERR_NOMEM = -5,
  KMP4FD_ERR_IO = -6
} kmp4fd_result;

typedef enum kmp4fd_track_kind {
  KMP4FD_TRACK_OTHER = 0,
  KMP4FD_TRACK_AUDIO = 1,
  KMP4FD_TRACK_VIDEO = 2,
  KMP4FD_TRACK_TEXT = 3
} kmp4fd_track_kind;

typedef enum kmp4fd_fragment_kind {
  KMP4FD_UNFRAGMENTED = 0,
  KMP4FD_FRAGMENTS_PIFF = 1,
  KMP4FD_FRAGMENTS_DASH = 2
} kmp4fd_fragment_kind;

typedef enum kmp4fd_region_kind { KMP4FD_REGION_MEDIA = 0, KMP4FD_REGION_INDEX = 2 } kmp4fd_region_kind;

#define KMP4FD_MAX_TRACKS 32
#define KMP4FD_MAX_REGIONS 16

typedef struct kmp4fd_protection {
  int32_t size;
  uint8_t* data;
  int32_t present;
} kmp4fd_protection;

// Its pointers end with the demuxer. Fourccs have their first character in the low byte.
typedef struct kmp4fd_info {
  int32_t stream_count;
  int32_t video_count;
  int32_t audio_count;
  int32_t text_count;
  int32_t kind[KMP4FD_MAX_TRACKS];  // kmp4fd_track_kind
  uint32_t fourcc[KMP4FD_MAX_TRACKS];
  kpix_time duration;
  int32_t seekable;                // 0 when there is video and none of it can be sought
  kmp4fd_protection* piff_header;  // the data of the PIFF protection header, or NULL
  // Or NULL. Packed, unaligned records of a 16-byte system id, a native 32-bit size and that much data.
  kmp4fd_protection* pssh;
  int32_t region_count;
  kpix_file_region regions[KMP4FD_MAX_REGIONS];  // each track's index, then the media data
  kpix_tags* tags;                               // or NULL
  int32_t fragment_kind;                         // a kmp4fd_fragment_kind
} kmp4fd_info;

typedef struct kmp4fd_vid_info {
  int32_t index;
  uint32_t fourcc;
  int32_t max_sample_bytes;  // 0 when unknown
  int32_t width;
  int32_t height;
  int32_t display_width;  // 16.16 fixed point
  int32_t display_height;
  int32_t sample_count;
  int32_t depth;
  int32_t has_sync_table;
  int32_t bytes_per_second;
  int32_t fps;
  int32_t codec_id;
  int32_t rotation;  // clockwise: 0, 90, 180 or 270
} kmp4fd_vid_info;

typedef struct kmp4fd_aud_info {
  int32_t index;
  uint32_t fourcc;  // or a WAVE format tag
  int32_t max_sample_bytes;
  int32_t sample_rate;
  int32_t bits_per_sample;
  int32_t channels;
  int32_t block_align;  // always 1
  int32_t bytes_per_second;
  int32_t aac_object_type;
  int32_t codec_id;
  char language[4];
  kpix_tag_text name;  // ends with the handle that was asked
} kmp4fd_aud_info;

typedef struct kmp4fd_txt_info {
  int32_t index;
  uint32_t fourcc;
  int32_t block_align;  // always 1
  int32_t codec_id;
  char language[4];
  kpix_tag_text name;
} kmp4fd_txt_info;

// Reads the file's header and closes the file again. NULL with KMP4FD_ERR_IO (not opened), _NOMEM or _FORMAT
// in `err`, which may be NULL. `config` is not used.
KPIX_API kmp4fd_handle* kmp4fd_create(const kcmn_fal_ops* ops, int config, kmp4fd_info* info, int* err);
KPIX_API kmp4fd_handle* kmp4fd_delete(kmp4fd_handle* demuxer);  // always NULL

KPIX_API int kmp4fd_get_info_vid(kmp4fd_handle* demuxer, int index, kmp4fd_vid_info* info);
KPIX_API int kmp4fd_get_info_aud(kmp4fd_handle* demuxer, int index, kmp4fd_aud_info* info);
KPIX_API int kmp4fd_get_info_txt(kmp4fd_handle* demuxer, int index, kmp4fd_txt_info* info);
KPIX_API int kmp4fd_get_info_vndtag(kmp4fd_handle* demuxer, kmp4fd_vndtag* values);

// In all that follows a NULL buffer asks for the length alone.

// The codec configuration; H.264 and HEVC parameter sets come with start codes.
KPIX_API int kmp4fd_get_format(kmp4fd_handle* demuxer, int index, uint8_t* buffer, int* length);
// The payload of the user-data box that the tags were read from.
KPIX_API int kmp4fd_get_udta(kmp4fd_handle* demuxer, uint8_t* buffer, int* length);
// The key frames of a video track with a sync-sample table, else KMP4FD_ERR_FORMAT. `count` may be NULL.
KPIX_API int kmp4fd_get_idx_table(kmp4fd_handle* demuxer, int index, kpix_idx_entry* buffer, int capacity,
                                  int* length, int* count);

// A stream has a file of its own and may outlive the demuxer. NULL with KMP4FD_ERR_FORMAT or _NOMEM.
KPIX_API kmp4fds_handle* kmp4fds_open(kmp4fd_handle* demuxer, int index, int* err);
KPIX_API void kmp4fds_close(kmp4fds_handle* stream);

// The next sample, with start codes in place of NAL unit lengths, or KPIX_PARSER_END. Only a call with a
// buffer moves on. KMP4FD_ERR_BUFFER passes the sample over, except in a fragmented file.
//
// An encrypted sample of a fragmented file comes behind: the algorithm (3 bytes), the IV's size (1), the IV
// and the key id (16). With NAL units there follow, in native byte order, the subsample count (32 bits), the
// clear (16) and encrypted (32) bytes of each, the unit count (32) and each unit's size without start code.
KPIX_API int kmp4fds_get_frm(kmp4fds_handle* stream, uint8_t* buffer, int capacity, int* length,
                             kpix_time* start, kpix_time* end);

// Moves to the key frame that the kpix_seek_mode picks. KPIX_SEEK_NEXT takes the target's own frame when that
// is a key frame. Without a target, KPIX_SEEK_NEXT and _PREVIOUS step from the current sample of an
// unfragmented track, and answer KPIX_PARSER_END when there is no such key frame.
KPIX_API int kmp4fds_seek(kmp4fds_handle* stream, const kpix_time* target, kpix_time* landed, int mode);

// Of a track with several sample descriptions, the configuration of the current sample.
KPIX_API int kmp4fds_get_format(kmp4fds_handle* stream, uint8_t* buffer, int* length);
KPIX_API int kmp4fds_get_info_vid(kmp4fds_handle* stream, kmp4fd_vid_info* info);
KPIX_API int kmp4fds_get_info_aud(kmp4fds_handle* stream, kmp4fd_aud_info* info);
KPIX_API int kmp4fds_get_info_txt(kmp4fds_handle* stream, kmp4fd_txt_info* info);
KPIX_API int kmp4fds_get_idx_table(kmp4fds_handle* stream, kpix_idx_entry* buffer, int capacity, int* length,
                                   int* count);

KPIX_END_DECLS

#endif
