// What the movie box says about one track.
#pragma once

#include "parsers/mp4/kmp4fd_tools.h"
#include "parsers/mp4/table_reader.hpp"

namespace kpix::mp4 {

inline constexpr uint32_t kVideoHandler = fourcc_le("vide");
inline constexpr uint32_t kSoundHandler = fourcc_le("soun");
inline constexpr uint32_t kTextHandler = fourcc_le("text");

// WAVE format tags that stand in for a sample entry's type.
inline constexpr uint32_t kFormatMpegAudio = 0x55;
inline constexpr uint32_t kFormatAac = 0xFF;

inline constexpr uint32_t kMaxSampleEntries = 10;

kmp4fd_track_kind kind_of(uint32_t handler_type);

// The fixed fields of a track's first sample entry.
struct SampleEntry {
  int width = 0;
  int height = 0;
  int depth = 0;
  int channels = 0;
  int sample_bits = 0;
  int sample_rate = 0;
};

// ISO/IEC 14496-1, 7.2.6.6.
struct DecoderSummary {
  uint8_t object_type = 0;
  uint32_t buffer_size = 0;
  uint32_t average_bit_rate = 0;
};

struct SampleDefaults {
  uint32_t description = 0;
  uint32_t duration = 0;
  uint32_t size = 0;
  uint32_t flags = 0;
};

// As "tenc" lays it out.
struct EncryptionParameters {
  uint8_t algorithm[3];
  uint8_t iv_size;
  uint8_t key_id[16];
};

// A "tfra" box, which may be another track's.
struct RandomAccessIndex {
  TableLocation entries;
  uint32_t track_id = 0;
  uint32_t timescale = 0;
  uint8_t field_sizes[5] = {};  // of the time, the offset and the traf, trun and sample numbers
};

struct Segment {
  int64_t offset;
  kpix_time time;
  bool is_candidate;
};

// The references of all "sidx" boxes of one track.
struct SegmentIndex {
  struct Extent {
    uint32_t track_id = 0;
    int64_t end_offset = 0;  // of the last segment
    kpix_time end_time = 0;
    int64_t read_to = 0;  // the end of the last box counted
  };

  Array<Segment> segments;
  Extent extent;
};

// The part of a track that owns no memory.
struct TrackFields {
  int index = 0;
  uint32_t id = 0;
  uint32_t handler = 0;
  uint32_t format = 0;  // the sample entry's type
  uint32_t timescale = 0;
  kpix_time duration = 0;
  uint16_t language = 0;
  char name[256] = {};
  int rotation = 0;
  int32_t display_width = 0;
  int32_t display_height = 0;

  uint32_t entries_announced = 0;
  uint32_t entries_kept = 0;
  uint32_t last_config = 0;  // index of Track::configs
  SampleEntry entry;
  DecoderSummary decoder;
  int nal_length_size = 0;  // 0 when the samples are not NAL units
  Bytes extra_config;       // a constant

  kpix_file_region index_region = {};
  TableLocation time_runs, offset_runs, chunk_runs, chunk_offsets, sizes, sync_samples;
  uint32_t constant_size = 0;

  SampleDefaults defaults;
  EncryptionParameters encryption = {};
  RandomAccessIndex random_access;
  int64_t first_fragment = 0;
};

struct Track : TrackFields {
  kmp4fd_track_kind kind() const { return kind_of(handler); }
  uint32_t sample_count() const { return sizes.count; }
  bool has_sync_table() const { return sync_samples.count > 0; }
  bool has_samples() const;
  bool is_complete() const;
  // Whether key frames can be found, by a table or by looking at the samples.
  bool is_seekable() const;

  const Array<uint8_t>& config() const { return configs[last_config]; }
  // The configuration of a sample description, counted from 1; the last one read for any it has none for.
  int copy_format(uint32_t description, uint8_t* buffer, int* length) const;

  kmp4fd_vid_info video_info() const;
  kmp4fd_aud_info audio_info() const;
  kmp4fd_txt_info text_info() const;

  [[nodiscard]] bool copy_from(const Track& other);
  [[nodiscard]] bool copy_segments(const Track& other);

  Array<uint8_t> configs[kMaxSampleEntries];
  SegmentIndex segment_index;
};

// Sets the sample rate, channels and object type that the configuration of an AAC or Dolby track names.
void read_audio_config(uint32_t format, Bytes config, kmp4fd_aud_info& info);

// The body of every get_info operation.
template <class Info>
int report(const Track* track, Info (Track::*describe)() const, Info* info) {
  if (!track || !info) return KMP4FD_ERR_FAIL;
  *info = (track->*describe)();
  return KPIX_PARSER_OK;
}

}  // namespace kpix::mp4

struct kmp4fd_sh : kpix::mp4::Track {};
