// The container handle: what the walk over a file has found.
#pragma once

#include "common/handle.hpp"
#include "parsers/mp4/track.hpp"
#include "parsers/tags/tag_store.hpp"

namespace kpix::mp4 {

struct ProtectionData {
  // Null while the file has shown none.
  kmp4fd_protection* publish() { return record.present ? &record : nullptr; }
  void update() { record = {.size = bytes.isize(), .data = bytes.data(), .present = 1}; }

  Array<uint8_t> bytes;
  kmp4fd_protection record = {};
};

struct TrackDefaults {
  uint32_t track_id;
  SampleDefaults defaults;
};

}  // namespace kpix::mp4

struct kmp4fd_handle : kpix::Handle<kpix::fourcc_be("MP4F")> {
  using Track = kpix::mp4::Track;
  static constexpr int32_t kDefaultKaut = 0x0522B7C3;

  std::span<kpix::Owner<kmp4fd_sh>> tracks() { return {slots, static_cast<size_t>(track_count)}; }
  Track* track_with_id(uint32_t id);
  int count_of(kmp4fd_track_kind kind);
  bool is_fragmented() const { return fragment_kind != KMP4FD_UNFRAGMENTED; }

  kcmn_fal_ops ops = {};
  kpix::Owner<kmp4fd_sh> slots[KMP4FD_MAX_TRACKS];
  int track_count = 0;
  kpix::Owner<kmp4fd_sh> current;  // the track that the walk is building
  bool header_read = false;

  uint32_t movie_timescale = 0;
  kpix_time movie_duration = 0;
  kpix_time fragment_duration = 0;

  int64_t track_end = 0;
  int64_t movie_end = 0;  // 0 before the "moov" box
  bool media_seen = false;
  kpix_file_region media_region = {};

  bool quicktime = false;
  bool stereoscopic = false;
  kmp4fd_fragment_kind fragment_kind = KMP4FD_UNFRAGMENTED;
  bool movie_extends = false;
  kpix::mp4::TrackDefaults track_defaults[KMP4FD_MAX_TRACKS + 1] = {};
  size_t track_defaults_count = 0;
  int64_t first_fragment = 0;
  int64_t fragments_seen = 0;
  kpix::mp4::ProtectionData piff_header, pssh;

  kpix::Array<uint8_t> user_data, meta;  // covers point into them
  bool has_tags = false;
  kpix::TagStore tags;
  kmp4fd_vndtag vendor = {.kaut = kDefaultKaut};
};

namespace kpix::mp4 {

using Demuxer = kmp4fd_handle;

}  // namespace kpix::mp4
