// The parts of the FLV demuxer, for callers that walk a file themselves. Records belong to the caller, and
// results are those of kflvd.h.
#ifndef KFLVD_TOOLS_H_
#define KFLVD_TOOLS_H_

#include "kpix/kflvd.h"
#include "kpix/kflvd_bits.h"

KPIX_BEGIN_DECLS

// ---- Tags ----

typedef struct kflvd_tag {
  uint8_t type;  // a kflvd_tag_type
  int32_t data_size;
  kpix_time time;
  int32_t stream_id;
  int64_t position;  // of the header
  int32_t key;       // set by the crawler
  int32_t valid;
} kflvd_tag;

// Both leave the file behind the header that they give.
KPIX_API int kflvd_tag_read(const kcmn_fal_ops* ops, void* file, kflvd_tag* tag);
// The first tag of `type` from `position` to `end`, among `limit` tags at most (-1: any number).
KPIX_API int kflvd_tag_next(const kcmn_fal_ops* ops, void* file, int64_t position, int type, int limit,
                            int64_t end, kflvd_tag* tag);

// ---- onMetaData ----

typedef struct kflvd_numbers {
  int32_t count;
  double* values;
} kflvd_numbers;

// Times are in seconds, sizes in bytes and data rates in kbit/s.
typedef struct kflvd_metadata {
  uint8_t has_keyframes;
  uint8_t has_video;
  uint8_t has_metadata;
  uint8_t has_cue_points;
  uint8_t can_seek_to_end;
  double duration;
  double last_timestamp;
  double last_keyframe_timestamp;
  double file_size;
  double data_size;
  double video_codec_id;
  double width;
  double height;
  double frame_rate;
  double video_data_rate;
  double video_size;
  double audio_codec_id;
  double audio_size;
  double audio_data_rate;
  double audio_delay;
  int32_t keyframe_count;  // the length of the shorter array
  kflvd_numbers file_positions;
  kflvd_numbers times;
} kflvd_metadata;

// Fills the record from the tag at `first_tag`, or leaves it cleared. Only a script tag sets `data_start`.
KPIX_API int kflvd_metadata_init(const kcmn_fal_ops* ops, void* file, int64_t first_tag,
                                 kflvd_metadata* metadata, int64_t* data_start);
KPIX_API void kflvd_metadata_deinit(kflvd_metadata* metadata);

// ---- What a stream's first tags say ----

typedef struct kflvd_slot {
  kflvd_stream_info info;
  uint32_t codec;  // the fourcc
  uint8_t type;    // a kflvd_tag_type
  kpix_time duration;
  uint8_t* config;  // the slot's owner ends it with free()
  int32_t config_length;
  int64_t first_tag;
  int64_t data_start;
  int64_t data_size;
  int64_t data_end;
  int32_t nal_length_size;
} kflvd_slot;

// Fills a slot for the container's stream `index`; after a failure it owns nothing.
KPIX_API int kflvd_sh_init(kflvd_slot* slot, const kcmn_fal_ops* ops, void* file, kflvd_handle* container,
                           int index, uint32_t* fourcc);
// Raises the slot's duration.
KPIX_API void kflvd_sh_upd(kflvd_slot* slot, kpix_time duration);

typedef struct kflvd_h263_hdr {
  int32_t width;
  int32_t height;
  int32_t deblocking;
  int32_t quantiser;
  int32_t temporal_reference;
  int32_t picture_type;
  int32_t reserved[2];  // 1 and 0
} kflvd_h263_hdr;

// A Sorenson picture header. A failure leaves the size unwritten.
KPIX_API int kflvd_h263_read(kflvd_rdbuf* buffer, kflvd_h263_hdr* header);

// ---- The crawler: a walk from tag to tag, which holds no resources ----

typedef struct kflvd_crawl kflvd_crawl;
typedef int kflvd_crawl_op(kflvd_crawl* crawl);

typedef enum kflvd_check { KFLVD_CHECK_GO_ON, KFLVD_CHECK_STOP, KFLVD_CHECK_FOUND } kflvd_check;

struct kflvd_crawl {
  const kcmn_fal_ops* ops;
  void* file;
  uint8_t type;  // tags of this type are the stream's
  kflvd_tag current;
  uint32_t previous_size;
  int32_t at_end;
  int32_t has_saved;
  kflvd_tag saved;
  kflvd_crawl_op* step;
  kflvd_crawl_op* check;
  kflvd_crawl_op* position;
  kflvd_crawl_op* save;
  int64_t data_start;
  int64_t data_end;
  kpix_time target;
  kpix_time result;
  kflvds_handle* stream;  // whose position the walk moves; when NULL, that of `file`
};

// Each clears the record and chooses the four operations. The seek walks towards the target, the reverse walk
// backwards, and the other forwards; the key-frame walk goes forwards for direction 1.
KPIX_API int kflvd_crawl_init_seek(kflvd_crawl* crawl, const kflvd_tag* start, const kpix_time* target,
                                   kflvds_handle* stream, int mode);
typedef int kflvd_crawl_init(kflvd_crawl* crawl, const kflvd_tag* start, const kpix_time* target,
                             kflvds_handle* stream);
KPIX_API kflvd_crawl_init kflvd_crawl_init_reverse, kflvd_crawl_init_reverse_forw;
KPIX_API int kflvd_crawl_init_keyfrm(kflvd_crawl* crawl, const kflvd_tag* start, kflvds_handle* stream,
                                     int direction);
KPIX_API int kflvd_crawl_init_find_duration(kflvd_crawl* crawl, const kcmn_fal_ops* ops, void* file,
                                            const kflvd_tag* start, int64_t data_start, int64_t data_end);

// Steps save the current tag and move to its neighbour; KPIX_PARSER_END at either end of the data.
KPIX_API kflvd_crawl_op kflvd_crawl_next_forw, kflvd_crawl_next_backw, kflvd_crawl_next_forw_any;

// Checks give a kflvd_check. They look for a stream tag that has reached the target: any one (aud), a key
// frame (vid_forw_kf, vid_backw), or any one once a key frame is saved (vid_forw, vid_backw_next); for a key
// frame at any time (keyfrm); or for the end (any_forw). The end stops a forward search and lands a backward
// one.
KPIX_API kflvd_crawl_op kflvd_crawl_check_aud_forw, kflvd_crawl_check_aud_backw,
    kflvd_crawl_check_vid_forw_kf, kflvd_crawl_check_vid_forw, kflvd_crawl_check_vid_backw_next,
    kflvd_crawl_check_vid_backw, kflvd_crawl_check_keyfrm, kflvd_crawl_check_any_forw;

// Move the file, and set `result`, to the current tag or the saved one when the check finds a landing, or to
// the first of the two that is valid.
KPIX_API kflvd_crawl_op kflvd_crawl_setpos_tag, kflvd_crawl_setpos_prevtag, kflvd_crawl_setpos_tag_any;

// Save the current tag when it is the stream's, when it is a key frame too, or always.
KPIX_API kflvd_crawl_op kflvd_crawl_save_aud, kflvd_crawl_save_vid, kflvd_crawl_save_any;

// ---- A debug allocator over one table for the process, without a lock ----

// Counts a user; the first clears the table, and the last frees every block that it still holds.
KPIX_API void kflv_memstat_init(void);
KPIX_API void kflv_memstat_deinit(void);
// The last three arguments are only recorded.
KPIX_API void* kflv_malloc_ext(int size, const char* file, const char* function, int line);
KPIX_API void kflv_mfree_ext(void* block);

KPIX_END_DECLS

#endif
