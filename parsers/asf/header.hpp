// All that the objects around the packets say about a file.
#pragma once

#include <array>

#include "parsers/asf/index.hpp"
#include "parsers/asf/kwmfd_tools.h"
#include "parsers/tags/tag_store.hpp"

namespace kpix::asf {

inline constexpr char kHeaderLogTag[] = "kwmfd_hdr";
inline constexpr int kObjectHeaderSize = 24;
inline constexpr int kDataHeaderSize = 50;

struct ObjectHeader {
  bool is(const kwmf_guid& other) const { return kwmf_cmp_guid(&id, &other); }
  uint64_t body_size() const { return size - std::min<uint64_t>(size, kObjectHeaderSize); }

  kwmf_guid id;
  uint64_t size;
};

ObjectHeader read_object_header(FileReader& file);

struct ExtendedProperties {
  uint32_t bit_rate = 0;
  uint32_t max_object_size = 0;
  uint32_t language_index = 0;
  uint32_t bytes_after_sample_id = 0;  // in the replicated data
  kpix_time frame_time = 0;
  Text name;
};

struct Track {
  int number = 0;
  kwmfd_stream_kind kind = KWMFD_STREAM_OTHER;
  uint32_t fourcc = 0;
  int32_t bits = 0;  // of a sample or a pixel
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 0;
  int32_t sample_rate = 0;
  int32_t bytes_per_second = 0;
  int32_t block_align = 0;
  std::string_view language;
  Array<uint8_t> codec_data;
  ExtendedProperties extended;
};

struct Protection : kwmfd_protection {
  Protection() : kwmfd_protection() {}

  // The objects that the record points into.
  Array<uint8_t> content_object, extended_object, system_object;
};

struct Header {
  Header() { tags.set_numbers_unknown(); }

  kpix_time duration() const { return std::max<kpix_time>(play_duration - preroll, 0); }
  bool is_single_audio() const { return track_count == 1 && audio_count == 1; }
  // A lone audio stream needs no table: its packets are evenly spaced in time.
  bool is_indexed() const { return index.rows() > 0 || is_single_audio(); }
  kpix_time frame_time(uint32_t presentation_ms) const {
    return std::max<kpix_time>(presentation_ms * KPIX_TIME_PER_MS - preroll, 0);
  }
  int64_t packet_position(int64_t packet) const {
    return saturating_add(first_packet, saturating_mul(packet, packet_size));
  }
  int64_t estimate_packet(kpix_time time) const {
    return mul_div(std::max<kpix_time>(time, 0), packet_count, duration());
  }

  int64_t file_size = 0;
  kpix_time play_duration = 0;
  kpix_time preroll = 0;
  int32_t min_packet_size = 0;
  int32_t max_packet_size = 0;

  int64_t packet_size = 0;  // at least 1
  uint32_t packet_count = 0;
  int64_t first_packet = 0;
  int64_t data_end = 0;

  int track_count = 0;
  int video_count = 0;
  int audio_count = 0;
  Track tracks[KWMFD_MAX_STREAMS];

  KeyIndex index;
  int index_owner = 0;

  TagStore tags;
  bool has_tags = false;
  // The objects that the covers lie in, by the number of each one's first cover.
  Array<uint8_t> cover_objects[KPIX_TAG_PICTURES];
  Protection protection;
};

// A kwmfd_result.
int read_header(const kcmn_fal_ops& ops, Header& header);

// The bodies of the objects with tags. Covers are views of `body`. False when one is cut short or memory runs
// out.
bool read_content_description(ByteReader body, Header& header);
bool read_extended_content_description(ByteReader body, Header& header);
bool read_metadata(ByteReader body, Header& header);

// The first two characters of an RFC 1766 tag, and their three-letter code or "und".
using LanguageId = std::array<char, 2>;
std::string_view language_code(LanguageId id);

}  // namespace kpix::asf
