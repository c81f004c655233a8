// The container and stream handles, and the stages that work on them.
#pragma once

#include "common/handle.hpp"
#include "parsers/matroska/payload.hpp"
#include "parsers/tags/tag_store.hpp"

namespace kpix::matroska {

using Demuxer = kmkvd_handle;
using Stream = kmkvds_handle;

inline constexpr char kLogTag[] = "kmkvd";
inline constexpr int kMaxTracks = 31;
inline constexpr int kNanosecondsPerTick = 100;

// A track entry and the owner of the blocks that it points to.
struct Track : kmkvd_track {
  Track() : kmkvd_track() {}
  Track(const Track&) = delete;
  Track& operator=(const Track&) = delete;
  ~Track();

  Bytes private_data() const { return {codec_private, codec_private_size}; }
  Bytes stripped() const {
    return {encoding.first.compression.settings, encoding.first.compression.settings_size};
  }
};

// One CueTrackPositions with the time of its CuePoint.
struct Cue : kmkvd_cue_entry {
  uint32_t track;
};

// The first SimpleTag for a field of the tag record.
struct TagValue {
  kpix_tag_field field;
  char text[sizeof(kmkvd_simpletag::string)];
};

// What a stream forgets at every seek.
struct Reading {
  kpix_time seek_time = 0;
  int64_t frames_since_seek = 0;
  bool skip_to_seek_time = false;
  bool check_key = false;
  std::optional<kpix_time> previous_start;
  int pending_size = 0;  // of a block that a size query has found
  int laces_left = 0;    // of a block that is read frame by frame
};

}  // namespace kpix::matroska

struct kmkvds_handle : kpix::Handle<kpix::fourcc_be("MKDS")> {
  kmkvds_handle(kmkvd_handle& container, int number) : demuxer(container), index(number) {}

  bool is_video() const { return track.type == KMKVD_TRACK_VIDEO; }
  bool owns(const kmkvd_block& block) const { return static_cast<uint32_t>(block.track) == track.number; }
  kpix::matroska::FrameBytes frame(int lace) { return payload.frame(file, track.stripped(), lace); }

  kmkvd_handle& demuxer;
  int index;
  kpix::matroska::Track track;
  uint32_t fourcc = 0;
  int nal_length_size = 0;  // 0 for other codecs
  bool counts_time = false;
  bool splits_laces = false;

  kpix::matroska::ElementReader file;
  kmkvd_cluster cluster = {};
  kpix::matroska::Payload payload;
  kpix::matroska::Reading reading;
  kpix_time frame_duration = 0;
  kpix_time frame_start = 0;
  kpix_time frame_end = 0;

  kpix::Array<kmkvd_cue_entry> cues;  // empty until they are first needed
  bool uses_all_cues = false;         // none names this track
  kpix::Array<kmkvd_cluster_node> clusters;
};

struct kmkvd_handle : kpix::Handle<kpix::fourcc_be("MKVD")> {
  using Element = kpix::matroska::Element;

  int64_t nanoseconds(int64_t timecode) const { return kpix::saturating_mul(timecode, info.timecode_scale); }
  kpix_time time(int64_t timecode) const {
    return nanoseconds(timecode) / kpix::matroska::kNanosecondsPerTick;
  }
  kpix_time time(const kmkvd_cue_entry& cue) const { return time(kpix::saturate<int64_t>(cue.time)); }

  kcmn_fal_ops ops = {};
  bool keeps_block_times = false;

  kmkvd_ebml_header ebml = {};
  Element segment;
  kmkvd_seginfo info = {};
  std::optional<Element> first_cluster;
  bool has_seek_head = false;
  bool has_info = false;
  bool has_tracks = false;
  bool has_tags = false;
  bool has_chapters = false;
  bool has_attachments = false;

  Element cues_element;
  kpix::Array<kpix::matroska::Cue> cues;
  bool cues_validated = false;
  int64_t base = 0;  // what the positions of Seeks and cues count from
  int current_cue = 0;

  kpix::Array<kpix::matroska::TagValue> tag_values;
  kpix::TagStore tags;

  int stream_count = 0;
  kpix::Owner<kmkvds_handle> streams[kpix::matroska::kMaxTracks];
};

namespace kpix::matroska {

// demuxer.cpp. 0 for an open stream, else the code that refuses it.
int check_stream(const Stream* stream);

// segment.cpp
bool read_file_header(Demuxer& demuxer, ElementReader& file);

// tracks.cpp
bool read_tracks(Demuxer& demuxer, ElementReader& file, const Element& tracks);

// codecs.cpp. Decides from its track how a new stream is read.
void set_up_codec(Stream& stream);
int write_configuration(const Stream& stream, uint8_t* to, int& length);

// tags.cpp. map_tags() answers whether the file has a tag record.
bool read_tags(Demuxer& demuxer, ElementReader& file, const Element& tags);
bool map_tags(Demuxer& demuxer);

// cues.cpp. Without a track, collect_cues() takes all.
bool read_cues(Demuxer& demuxer, ElementReader& file, const Element& cues);
void validate_cues(Demuxer& demuxer, ElementReader& file);
bool collect_cues(const Demuxer& demuxer, std::optional<uint32_t> track, Array<kmkvd_cue_entry>& entries);
int find_cue(const Demuxer& demuxer, std::span<const kmkvd_cue_entry> cues, kpix_time target, bool nearest);

// blocks.cpp
bool enter_cluster(ElementReader& file, const Element& element, kmkvd_cluster& cluster);
// 0, KPIX_PARSER_END, KMKVD_ERR_READ between the Clusters, or KMKVD_ERR_CANNOT within the next.
int enter_next_cluster(Stream& stream);
// False at the end of the Cluster.
bool find_block(ElementReader& file, kmkvd_cluster& cluster, kmkvd_block& block, bool whole_group);
// Reads the track number and timecode, which leaves `file` at the payload.
bool read_block_header(ElementReader& file, kmkvd_block& block);
int next_own_block(Stream& stream, kmkvd_block& block);

inline int64_t block_timecode(const kmkvd_cluster& cluster, const kmkvd_block& block) {
  return saturating_add(cluster.timecode, block.timecode);
}

// crawl.cpp
int crawl(Stream& stream, kpix_time target, bool forwards);

// The exported form of `read(demuxer, file, element)`.
int read_into_handle(Demuxer* demuxer, const kcmn_fal_ops* ops, void* file, const kmkvd_element* element,
                     bool (*read)(Demuxer&, ElementReader&, const Element&));

}  // namespace kpix::matroska
