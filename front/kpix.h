// libkpix: the details, tags and covers of a media file, and thumbnails from its key frames.
//
// The library needs no initialisation and runs on the caller's thread. Handles are independent of each
// other; one handle is used by one thread at a time. Failures are also written to the log.
#ifndef KPIX_H_
#define KPIX_H_

#include "kpix/kcmn_fal.h"
#include "kpix/kimgp.h"
#include "kpix/kpix_types.h"
#include "kpix/kpix_version.h"
#include "kpix/kpixc.h"

KPIX_BEGIN_DECLS

typedef enum kpix_result {
  KPIX_OK = 0,
  KPIX_ERR_ARG = -1,
  KPIX_ERR_NOMEM = -2,
  KPIX_ERR_UNSUPPORTED = -3,
  KPIX_ERR_OPEN = -4,
  KPIX_ERR_UNKNOWN_TYPE = -5,
  KPIX_ERR_FAIL = -6,
  KPIX_ERR_READ = -7,
  KPIX_ERR_STATE = -8
} kpix_result;

typedef enum kpix_media_type {
  // Bare streams of these codecs go by their codec id.
  KPIX_MEDIA_MP1 = KPIX_CODEC_MP1,
  KPIX_MEDIA_MP2 = KPIX_CODEC_MP2,
  KPIX_MEDIA_MP3 = KPIX_CODEC_MP3,
  KPIX_MEDIA_QCP = KPIX_CODEC_QCELP,
  KPIX_MEDIA_FLAC = KPIX_CODEC_FLAC,

  KPIX_MEDIA_MP4 = 2000,  // also 3GP and QuickTime
  KPIX_MEDIA_AVI = 2001,
  KPIX_MEDIA_ASF = 2002,
  KPIX_MEDIA_MATROSKA = 2003,
  KPIX_MEDIA_FLV = 2004,
  KPIX_MEDIA_WAV = 2006,
  KPIX_MEDIA_AAC = 2007,
  KPIX_MEDIA_AMR = 2008,
  KPIX_MEDIA_WEBM = 2009,
  KPIX_MEDIA_REALMEDIA = 2010,
  KPIX_MEDIA_PIFF = 2011,
  KPIX_MEDIA_DSF = 2012,
  KPIX_MEDIA_DSDIFF = 2013,
  KPIX_MEDIA_APE = 2014,
  KPIX_MEDIA_UNKNOWN = 2199
} kpix_media_type;

// For information only: nothing is decrypted.
typedef enum kpix_protection_kind {
  KPIX_PROTECTION_NONE = 0,
  KPIX_PROTECTION_DIVX = 1,
  KPIX_PROTECTION_ASF = 2,
  KPIX_PROTECTION_PIFF = 3
} kpix_protection_kind;

// What a video stream is beyond its codec id.
typedef uint32_t kpix_detail_bits;

#define KPIX_DETAIL_MPEG4_LEVEL 0x7u
#define KPIX_DETAIL_MPEG4_SIMPLE 0x10u
#define KPIX_DETAIL_MPEG4_ADVANCED_SIMPLE 0x20u
#define KPIX_DETAIL_MPEG4_NO_PROFILE 0x8000u
#define KPIX_DETAIL_MPEG4_SHORT_HEADER 0x10000u
#define KPIX_DETAIL_MPEG4_LOW_DELAY 0x20000u
#define KPIX_DETAIL_MPEG4_INTERLACED 0x40000u
#define KPIX_DETAIL_MPEG4_OBMC 0x80000u
#define KPIX_DETAIL_MPEG4_MPEG_QUANT 0x100000u
#define KPIX_DETAIL_MPEG4_QUARTER_SAMPLE 0x200000u
#define KPIX_DETAIL_MPEG4_GMC 0x400000u
#define KPIX_DETAIL_MPEG4_DIVX 0x80000000u  // a fourcc of that family, in AVI or Matroska

#define KPIX_DETAIL_H264_LEVEL 0xFFu
#define KPIX_DETAIL_H264_BASELINE 0x100u
#define KPIX_DETAIL_H264_MAIN 0x200u
#define KPIX_DETAIL_H264_EXTENDED 0x400u
#define KPIX_DETAIL_H264_HIGH 0x800u
#define KPIX_DETAIL_H264_HIGH_10 0x1000u
#define KPIX_DETAIL_H264_HIGH_422 0x2000u
#define KPIX_DETAIL_H264_HIGH_444 0x4000u
#define KPIX_DETAIL_H264_SIDE_BY_SIDE 0x800000u
#define KPIX_DETAIL_H264_TOP_AND_BOTTOM 0x1000000u

#define KPIX_DETAIL_HEVC_HDR 0x2000000u  // BT.2020 primaries with the PQ transfer function
#define KPIX_DETAIL_HEVC_10_BIT 0x4000000u

// An MP4 track's rotation in clockwise quarter turns. It is reported, never applied.
#define KPIX_DETAIL_ROTATION_SHIFT 29
#define KPIX_DETAIL_ROTATION (3u << KPIX_DETAIL_ROTATION_SHIFT)

typedef struct kpix_vid_desc {
  int32_t codec_id;
  int32_t width;
  int32_t height;
  int32_t display_width;  // MP4 only, in 16.16 fixed point
  int32_t display_height;
  int32_t fps;
  int32_t frame_count;
  int32_t bits_per_second;
  kpix_detail_bits detail;
} kpix_vid_desc;

typedef struct kpix_img_info {
  int32_t type;  // a kpix_pic_type
  int32_t width;
  int32_t height;  // negative for a top-down BMP
  int32_t flag;    // 1 for a progressive JPEG or an animated PNG
} kpix_img_info;

// Values of kpix_aud_desc::detail, which is otherwise 0.
enum { KPIX_AUDIO_MPEG_VBR = 1, KPIX_AUDIO_AAC_ADTS = 1, KPIX_AUDIO_AAC_ADIF = 2 };

typedef struct kpix_aud_desc {
  int32_t codec_id;
  int32_t sample_rate;
  int32_t channels;
  int32_t bits_per_sample;
  int32_t bits_per_second;
  char language[4];
  kpix_tag_text name;
  int32_t detail;
} kpix_aud_desc;

typedef struct kpix_txt_desc {
  int32_t codec_id;
  char language[4];
  kpix_tag_text name;
  int32_t reserved;
} kpix_txt_desc;

#define KPIX_MAX_VIDEO 4
#define KPIX_MAX_PICTURES 4
#define KPIX_MAX_AUDIO 16
#define KPIX_MAX_TEXT 16

// The caller's record. `tags` and the names point into the handle, and end with it.
typedef struct kpix_details {
  int32_t video_count;
  int32_t picture_count;
  int32_t audio_count;
  int32_t text_count;
  // 0 when unknown. WAV and DSF files give whole seconds, rounded down, so one shorter than a second gives
  // 0 too. It is what the file says, not bounded by its size: a damaged one can give up to INT64_MAX (a
  // DSDIFF chunk of 2^64 - 1 bytes, FLV metadata of 1e300 seconds).
  kpix_time duration;
  kpix_vid_desc vid[KPIX_MAX_VIDEO];
  kpix_img_info img[KPIX_MAX_PICTURES];  // of the first covers in `tags`
  kpix_aud_desc aud[KPIX_MAX_AUDIO];
  kpix_txt_desc txt[KPIX_MAX_TEXT];
  int32_t media_type;  // a kpix_media_type
  kpix_tags* tags;     // NULL for a format without tags
  kmp4fd_vndtag vendor;
  int32_t protection;  // a kpix_protection_kind
} kpix_details;

// Options of a request, together with kpix_placement bits. Without either of the first two, the key frame at
// or before the time is taken.
typedef uint32_t kpix_extract_opt;

#define KPIX_EXTRACT_NEXT 0x20000u
#define KPIX_EXTRACT_NEAREST 0x40000u
#define KPIX_EXTRACT_DITHER 0x80000000u  // for 16-bit RGB

// As a request's time: the key frame after the one last extracted from that stream, at first the first.
#define KPIX_TIME_NEXT_KEY_FRAME INT64_C(-1)

typedef struct kpix_request {
  int32_t stream;  // an index of kpix_details::vid
  kpix_time time;  // at most the file's duration
  kpix_extract_opt options;
} kpix_request;

typedef struct kpix_handle kpix_handle;

// Open a file and fill `details`. They give NULL on failure, with nothing left open and `details` not to be
// used. `err` may be NULL; it receives a kpix_result, unless `details` is NULL.
//
// A path has at most 511 bytes. A table is copied, but its open context must stay valid until kpix_close, and
// so must a block's bytes.
KPIX_API kpix_handle* kpix_open(const char* path, kpix_details* details, int* err);
KPIX_API kpix_handle* kpix_open_mfal(const kcmn_fal_ops* fal, kpix_details* details, int* err);
KPIX_API kpix_handle* kpix_open_bitb(const kpix_bitb* block, kpix_details* details, int* err);

// Decodes one key frame and scales it into `picture`, whose planes the caller has allocated (for instance
// with kpixc_dbuf_alloc_rgb). `landed` receives the time of that frame. Gives a kpix_result:
// - KPIX_ERR_ARG: a NULL argument or handle, a time below 0 (but KPIX_TIME_NEXT_KEY_FRAME) or beyond
//   kpix_details::duration, or a stream that the file does not have;
// - KPIX_ERR_UNSUPPORTED: a stream of KPIX_CODEC_VIDEO_UNKNOWN;
// - KPIX_ERR_STATE: no key frame there, an MP4, ASF or Matroska file with neither video nor covers, and
//   every stream of a WAV file;
// - KPIX_ERR_READ: the frame's bytes cannot be read; KPIX_ERR_NOMEM;
// - KPIX_ERR_FAIL: the frame cannot be decoded or drawn, also when `picture` is empty and for video that
//   the decoders refuse (interlaced, chroma other than 4:2:0, VP9 above 8 bits, encrypted frames).
// In a file without video, a stream number names a cover instead. Covers are not decoded (their bytes are
// in kpix_details::tags), so a stream below kpix_details::picture_count gives KPIX_ERR_FAIL, and any other
// KPIX_ERR_ARG, but for the KPIX_ERR_STATE cases above.
KPIX_API int kpix_extract(kpix_handle* handle, const kpix_request* request, kimgp_image* picture,
                          kpix_time* landed);

// Ignores NULL.
KPIX_API void kpix_close(kpix_handle* handle);

// ---- Functions that need no handle.

// The kpix_media_type of an open file, from its bytes at the current position, which is kept. 0, or
// KPIX_ERR_FAIL when 16 bytes cannot be read.
KPIX_API int kpix_get_file_type(const kcmn_fal_ops* fal, void* file, int* media_type);

// Reads a region into `buf`, which has room for it. 0 or KPIX_ERR_FAIL.
KPIX_API int kpix_read_blk(const kcmn_fal_ops* ops, void* file, const kpix_file_region* region, void* buf);

// Reads a whole file, keeping its position. 0, KPIX_ERR_NOMEM (also from 2 GiB) or KPIX_ERR_FAIL. The caller
// ends out->data with free(), also when it was set and the read then failed.
KPIX_API int kpix_file_to_bitb(const kcmn_fal_ops* ops, void* file, int type, kpix_bitb* out);

// A picture's size from its header, by pic->type. 0; or KPIX_ERR_UNSUPPORTED or KPIX_ERR_FAIL, with `out`
// set to an empty picture of unknown type.
KPIX_API int kpix_get_img_info(const kpix_bitb* pic, kpix_img_info* out);
// The same for one type, whatever pic->type and the signature say. 0 or KPIX_ERR_FAIL.
KPIX_API int kpix_get_img_info_bmp(const kpix_bitb* pic, kpix_img_info* out);
KPIX_API int kpix_get_img_info_jpg(const kpix_bitb* pic, kpix_img_info* out);
KPIX_API int kpix_get_img_info_gif(const kpix_bitb* pic, kpix_img_info* out);
KPIX_API int kpix_get_img_info_png(const kpix_bitb* pic, kpix_img_info* out);

// 1 when the text is made of UTF-8 forms of up to three bytes, else 0. No character that begins in the last
// five bytes is looked at.
KPIX_API int kpix_check_utf8(const uint8_t* text, int len);

// The detail bits in the start-code stream of an MPEG-4 Part 2, H.264 or HEVC configuration or frame.
KPIX_API kpix_detail_bits kpix_get_details(int codec_id, const uint8_t* data, int len);

#define KPIX_VC1_SEQUENCE_LAYER_SIZE 36

// Writes the sequence layer of SMPTE 421M, annex L, round the first four bytes of a simple or main profile
// configuration. 0, or KPIX_ERR_ARG when there are fewer.
KPIX_API int kpix_vc1_enc_slm(const uint8_t* struct_c, int len, uint8_t out[KPIX_VC1_SEQUENCE_LAYER_SIZE],
                              int width, int height);

KPIX_END_DECLS

#endif
