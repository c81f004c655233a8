// The numbers and records that the front end, the parsers and the decoders share.
#ifndef KPIX_TYPES_H_
#define KPIX_TYPES_H_

#include "kpix/kpix_api.h"

// A duration or a position, in units of 100 ns.
typedef int64_t kpix_time;

#define KPIX_TIME_PER_SECOND INT64_C(10000000)
#define KPIX_TIME_PER_MS INT64_C(10000)

typedef enum kpix_seek_mode {
  KPIX_SEEK_AT_OR_BEFORE = 0,  // the key frame at or before the target; target 0 is the first frame
  KPIX_SEEK_NEXT = 1,          // the next key frame after the target
  KPIX_SEEK_PREVIOUS = 2,      // the key frame before the current one
  KPIX_SEEK_NEAREST = 3
} kpix_seek_mode;

// What every parser operation answers when it does not fail. The negative codes are each parser's own.
typedef enum kpix_parser_result {
  KPIX_PARSER_OK = 0,
  KPIX_PARSER_END = 1  // the end of the stream, or no further key frame
} kpix_parser_result;

// Codecs, picture types, text encodings and media types share one number space.
typedef enum kpix_codec_id {
  KPIX_CODEC_VIDEO_FIRST = 100,
  KPIX_CODEC_MPEG4 = 102,
  KPIX_CODEC_H263 = 103,
  KPIX_CODEC_H264 = 104,
  KPIX_CODEC_WMV7 = 105,
  KPIX_CODEC_WMV8 = 106,
  KPIX_CODEC_VC1 = 107,   // simple and main profile
  KPIX_CODEC_DIV3 = 110,  // MS-MPEG4 v3 under its other fourcc
  KPIX_CODEC_SORENSON = 111,
  KPIX_CODEC_RV10 = 113,
  KPIX_CODEC_RV20 = 114,
  KPIX_CODEC_RV30 = 115,
  KPIX_CODEC_RV40 = 116,
  KPIX_CODEC_MP43 = 117,  // MS-MPEG4 v3
  KPIX_CODEC_VC1_ADVANCED = 118,
  KPIX_CODEC_VP8 = 119,
  KPIX_CODEC_HEVC = 120,
  KPIX_CODEC_VP9 = 121,
  KPIX_CODEC_VIDEO_UNKNOWN = 299,

  KPIX_CODEC_PCM = 300,
  KPIX_CODEC_ALAW = 301,
  KPIX_CODEC_MULAW = 302,
  KPIX_CODEC_MP1 = 303,
  KPIX_CODEC_MP2 = 304,
  KPIX_CODEC_MP3 = 305,
  KPIX_CODEC_AAC = 306,
  KPIX_CODEC_AC3 = 307,
  KPIX_CODEC_DTS = 308,
  KPIX_CODEC_AMR = 309,
  KPIX_CODEC_AMR_WB = 310,
  KPIX_CODEC_QCELP = 311,
  KPIX_CODEC_WMA = 312,
  KPIX_CODEC_WMA_PRO = 313,
  KPIX_CODEC_WMA_LOSSLESS = 314,
  KPIX_CODEC_BSAC = 320,
  KPIX_CODEC_EVRC = 321,
  KPIX_CODEC_FLAC = 322,
  KPIX_CODEC_VORBIS = 323,
  KPIX_CODEC_SIPR = 331,
  KPIX_CODEC_COOK = 332,
  KPIX_CODEC_OPUS = 334,
  KPIX_CODEC_DSD = 335,
  KPIX_CODEC_APE = 336,
  KPIX_CODEC_EAC3 = 337,
  KPIX_CODEC_AC4 = 338,
  KPIX_CODEC_AUDIO_UNKNOWN = 499,

  KPIX_CODEC_DRM_DIVX = 1100,
  KPIX_CODEC_DRM_UNKNOWN = 1299,

  KPIX_CODEC_SRT = 3000,
  KPIX_CODEC_TX3G = 3006,
  KPIX_CODEC_ASS = 3007,
  KPIX_CODEC_SSA = 3008,
  KPIX_CODEC_TEXT_UNKNOWN = 3199
} kpix_codec_id;

typedef enum kpix_pic_type {
  KPIX_PIC_BMP = 500,
  KPIX_PIC_JPEG = 501,
  KPIX_PIC_GIF = 502,
  KPIX_PIC_PNG = 503,
  KPIX_PIC_UNKNOWN = 699
} kpix_pic_type;

typedef enum kpix_text_enc {
  KPIX_TEXT_LATIN1 = 700,
  KPIX_TEXT_UTF16LE = 701,
  KPIX_TEXT_UTF16BE = 702,
  KPIX_TEXT_UTF8 = 703
} kpix_text_enc;

// A block of bytes in memory. `type` is a kpix_pic_type when the bytes are a picture.
typedef struct kpix_bitb {
  uint8_t* data;
  int32_t reserved;
  int64_t size;
  int32_t type;
} kpix_bitb;

// One compressed frame, with what its decoder needs in front of it. A decoder may rewrite the bytes.
typedef struct kpix_frame {
  uint8_t* data;
  int32_t reserved;
  int64_t size;
  int32_t codec_id;  // a kpix_codec_id, or the kpix_pic_type of a cover
  int32_t reserved_tail[17];
} kpix_frame;

// A text without byte-order mark, followed by a terminator. All zero while it is unset.
typedef struct kpix_tag_text {
  int32_t encoding;  // a kpix_text_enc
  int32_t length;    // in bytes; some formats count a terminator of their own
  uint8_t* data;
  int32_t reserved;
} kpix_tag_text;

// A cover: the bytes of a picture file.
typedef struct kpix_tag_pic {
  uint8_t* data;
  int32_t reserved;
  int64_t size;
  int32_t type;  // a kpix_pic_type
  int32_t reserved_tail[17];
} kpix_tag_pic;

// Indexes of kpix_tags::text.
typedef enum kpix_tag_field {
  KPIX_TAG_TITLE,
  KPIX_TAG_ARTIST,
  KPIX_TAG_ALBUM,
  KPIX_TAG_GENRE,
  KPIX_TAG_ALBUM_ARTIST,
  KPIX_TAG_AUTHOR,
  KPIX_TAG_COMPOSER,
  KPIX_TAG_LYRICIST,
  KPIX_TAG_DATE
} kpix_tag_field;

#define KPIX_TAG_TEXTS 9
#define KPIX_TAG_PICTURES 16

// The tags of a file, owned by its parser. An unknown number is -1, or 0 in formats that hold none.
typedef struct kpix_tags {
  kpix_tag_text text[KPIX_TAG_TEXTS];
  int32_t year;
  int32_t track;
  int32_t track_total;
  int32_t disc;
  int32_t compilation;
  int32_t picture_count;
  kpix_tag_pic pictures[KPIX_TAG_PICTURES];
} kpix_tags;

// The values of an MP4 file's vendor boxes.
typedef struct kmp4fd_vndtag {
  int32_t kwtr;
  int32_t kaut;
  int64_t kcid;
  int32_t reserved[4];
  int32_t spherical;
  int32_t kaut_a;
  int32_t kaut_b;
  int32_t krfr;
  int64_t kclk;
  int64_t creation_ms;  // since 1970
} kmp4fd_vndtag;

// A range of a file's bytes: its header, media data or index.
typedef struct kpix_file_region {
  int32_t kind;
  int32_t reserved;
  int64_t offset;
  int64_t size;
} kpix_file_region;

// One row of a key-frame table.
typedef struct kpix_idx_entry {
  int32_t frame;
  int32_t reserved;
  kpix_time time;
} kpix_idx_entry;

#endif
