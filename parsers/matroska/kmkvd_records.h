// The elements of a Matroska file (RFC 9559) as the demuxer holds them. Each record begins with where its
// element's data lies; texts end with a NUL.
#ifndef KMKVD_RECORDS_H_
#define KMKVD_RECORDS_H_

#include "kpix/kmkvd.h"

#define KMKVD_TEXT_SIZE 256
#define KMKVD_UID_SIZE 16

typedef struct kmkvd_element {
  int64_t start;  // of its ID
  int64_t data_start;
  uint32_t size;
} kmkvd_element;

typedef struct kmkvd_ebml_header {
  uint32_t size;
  uint32_t version;
  uint32_t read_version;
  uint32_t max_id_length;
  uint32_t max_size_length;
  uint32_t doc_type_version;
  uint32_t doc_type_read_version;
  char doc_type[12];
} kmkvd_ebml_header;

typedef struct kmkvd_seginfo {
  kmkvd_element element;
  uint8_t uid[KMKVD_UID_SIZE];
  char filename[KMKVD_TEXT_SIZE];
  uint8_t prev_uid[KMKVD_UID_SIZE];
  char prev_filename[KMKVD_TEXT_SIZE];
  uint8_t next_uid[KMKVD_UID_SIZE];
  char next_filename[KMKVD_TEXT_SIZE];
  uint32_t timecode_scale;  // nanoseconds per timecode
  uint64_t duration;        // in timecodes
  char title[KMKVD_TEXT_SIZE];
  char muxing_app[KMKVD_TEXT_SIZE];
  char writing_app[KMKVD_TEXT_SIZE];
  int64_t date_utc;  // nanoseconds since 2001
} kmkvd_seginfo;

typedef struct kmkvd_video {
  int64_t data_start;
  int64_t size;
  uint32_t pixel_width;
  uint32_t pixel_height;
  uint32_t crop_bottom;
  uint32_t crop_top;
  uint32_t crop_left;
  uint32_t crop_right;
  uint32_t display_width;
  uint32_t display_height;
  uint32_t display_unit;
  kmkvd_colour* colour;
} kmkvd_video;

typedef struct kmkvd_audio {
  int64_t data_start;
  uint32_t size;
  int32_t frequency;
  int32_t output_frequency;  // the same
  int32_t channels;
  int32_t bit_depth;
} kmkvd_audio;

#define KMKVD_HEADER_STRIPPING 3

typedef struct kmkvd_compression {
  int64_t data_start;
  uint32_t size;
  uint32_t algorithm;
  uint8_t* settings;  // with KMKVD_HEADER_STRIPPING, the bytes that every frame has lost
  uint32_t settings_size;
} kmkvd_compression;

typedef struct kmkvd_encoding {
  int64_t data_start;
  uint32_t size;
  uint32_t order;
  uint32_t type;
  kmkvd_compression compression;
  int64_t encryption_start;
  uint32_t encryption_size;
} kmkvd_encoding;

typedef struct kmkvd_content_encoding {
  int64_t data_start;
  uint32_t size;
  int32_t count;
  kmkvd_encoding first;
} kmkvd_content_encoding;

typedef struct kmkvd_track {
  int64_t data_start;
  uint32_t size;
  uint32_t number;
  uint64_t uid;  // its low 32 bits
  uint8_t type;
  uint8_t flag_enabled;
  uint8_t flag_default;
  uint8_t flag_forced;
  uint8_t flag_lacing;
  uint32_t min_cache;
  uint32_t max_cache;
  uint32_t default_duration;  // nanoseconds per frame
  uint32_t timecode_scale;
  uint32_t max_block_addition_id;
  char name[KMKVD_TEXT_SIZE];
  char language[KMKVD_TEXT_SIZE];
  char codec_id[KMKVD_TEXT_SIZE];
  uint8_t* codec_private;
  uint32_t codec_private_size;
  char codec_name[KMKVD_TEXT_SIZE];
  uint32_t attachment_link;
  uint32_t overlay;
  uint64_t seek_pre_roll;
  uint64_t codec_delay;
  kmkvd_video video;
  kmkvd_audio audio;
  kmkvd_content_encoding encoding;
} kmkvd_track;

typedef struct kmkvd_cue_positions {
  int64_t data_start;
  uint32_t size;
  uint32_t track;
  int64_t cluster_position;  // -1 when absent
  uint32_t block_number;
} kmkvd_cue_positions;

typedef struct kmkvd_cue {
  int64_t data_start;
  uint32_t size;
  int32_t positions_count;
  uint64_t time;                  // in timecodes
  kmkvd_cue_positions positions;  // the last of them
} kmkvd_cue;

typedef struct kmkvd_cue_entry {
  uint64_t time;
  int64_t cluster_position;
} kmkvd_cue_entry;

// The cues of one track.
typedef struct kmkvd_cue_vector {
  kmkvd_cue_entry* entries;
  int32_t count;
  int32_t capacity;
} kmkvd_cue_vector;

typedef struct kmkvd_simpletag {
  int64_t data_start;
  char name[KMKVD_TEXT_SIZE];
  char language[KMKVD_TEXT_SIZE];
  char string[1024];
  uint32_t size;
} kmkvd_simpletag;

// Where a reader stands among the blocks.
typedef struct kmkvd_cluster {
  int64_t data_start;
  uint32_t size;
  int64_t first_data_start;  // the file's first Cluster
  uint32_t first_size;
  int64_t next_block;
  uint32_t block_group_size;
  uint32_t simple_block_size;
  int64_t timecode;
  int64_t position;
  int64_t prev_size;
} kmkvd_cluster;

typedef struct kmkvd_block {
  uint32_t duration;   // in timecodes; 0 when absent
  int64_t data_start;  // of the Block or SimpleBlock
  uint32_t size;
  int32_t track;
  int16_t timecode;  // relative to the Cluster's
} kmkvd_block;

typedef struct kmkvd_cluster_node {
  struct kmkvd_cluster_node* prev;
  struct kmkvd_cluster_node* next;
  int64_t data_start;
  int64_t time;  // of its first block, in nanoseconds
  uint32_t size;
} kmkvd_cluster_node;

#endif
