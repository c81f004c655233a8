// The parser of MPEG-1, MPEG-2 and MPEG-2.5 audio files, layers I to III. One thread at a time uses a handle.
#ifndef KMP123FD_H_
#define KMP123FD_H_

#include "kpix/kcmn_fal.h"
#include "kpix/kpix_types.h"

KPIX_BEGIN_DECLS

typedef struct kmp123fd_handle kmp123fd_handle;

// Besides these, an operation answers a kpix_parser_result.
typedef enum kmp123fd_err {
  KMP123FD_ERR_MEMORY = -1,
  KMP123FD_ERR_HANDLE = -2,  // also a missing argument
  KMP123FD_ERR_FORMAT = -3,  // no frame, or no ID3v1 tag
  KMP123FD_ERR_OPEN = -4,
  KMP123FD_ERR_UNSUPPORTED = -6
} kmp123fd_err;

#define KMP123FD_FORMAT_TAG 0x55
#define KMP123FD_MAX_FRAME_BYTES 2048

typedef struct kmp123fd_info {
  int32_t codec_id;  // KMP123FD_FORMAT_TAG
  int32_t max_frame_bytes;
  int32_t sample_rate;
  int32_t bits_per_sample;
  int32_t channels;
  int32_t samples_per_frame;
  int32_t seekable;
  int32_t bytes_per_second;  // of the first frame, even one that only holds a Xing header
  int32_t vbr;               // there is a Xing or VBRI header
  int32_t layer;
  kpix_time duration;  // from such a header, else from the first frame's bit rate
  kpix_tags* tags;     // the parser's; NULL when the file has no ID3 tag
} kmp123fd_info;

typedef struct kmp123fd_frame {
  int32_t version;  // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
  int32_t layer;
  int32_t bytes_per_second;
  int32_t samples;
  int32_t sample_rate;
  int32_t channels;
  int32_t size;
  kpix_time duration;
} kmp123fd_frame;

// Opens a file through a copy of `ops`; the hint is not used. NULL on failure, with the reason in `err`
// (KPIX_PARSER_END for an empty file). `info` and `err` may be NULL.
KPIX_API kmp123fd_handle* kmp123fd_create(const kcmn_fal_ops* ops, const kpix_time* duration_hint,
                                          kmp123fd_info* info, int* err);
KPIX_API void kmp123fd_delete(kmp123fd_handle* handle);

// Reads the headers anew, and goes back to the first frame.
KPIX_API int kmp123fd_get_info(kmp123fd_handle* handle, kmp123fd_info* info);

// The next frame, into a buffer of max_frame_bytes; `room` is not looked at. With a NULL buffer it gives the
// length and the times, and consumes nothing.
KPIX_API int kmp123fd_get_frm(kmp123fd_handle* handle, void* buffer, int room, int* len, kpix_time* start,
                              kpix_time* end);

// Lands on the index point at or before the target; beyond the index, on an estimate of the target.
KPIX_API int kmp123fd_seek(kmp123fd_handle* handle, const kpix_time* target, kpix_time* landed);

// The steps of the operations above.

// Moves to the next frame that another frame, a tag or the end follows. Behind bytes that are no
// frame, the two must agree in layer and sample rate. Gives up after 128 KB.
KPIX_API int kmp123fd_seek_frm(kmp123fd_handle* handle, kmp123fd_frame* frame);
// Reads the fields behind the "Xing" or "Info" of `frame`, which the audio then begins after.
KPIX_API int kmp123fd_parse_xing(kmp123fd_handle* handle, const kmp123fd_frame* frame);
// Reads and passes the tag that comes next. KMP123FD_ERR_UNSUPPORTED, 4 bytes on, unless it is 2.2 to 2.4.
KPIX_API int kmp123fd_parse_id3v2(kmp123fd_handle* handle);
// Reads the tag at the end of the file, and keeps the position.
KPIX_API int kmp123fd_parse_id3v1(kmp123fd_handle* handle);
// Appends a point to the time index.
KPIX_API int kmp123fd_add_idx(kmp123fd_handle* handle, const kpix_time* time, const int64_t* position);

KPIX_END_DECLS

#endif
