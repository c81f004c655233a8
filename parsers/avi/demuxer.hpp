// What the demuxer knows of a file and of each of its streams.
#pragma once

#include "common/handle.hpp"
#include "parsers/avi/strategy.hpp"
#include "parsers/tags/tag_store.hpp"

namespace kpix::avi {

inline constexpr uint32_t kAudioType = fourcc_le("auds");
inline constexpr uint32_t kVideoType = fourcc_le("vids");
inline constexpr kpix_time kTimePerMicrosecond = 10;

// AVIMAINHEADER, AVISTREAMHEADER, WAVEFORMATEX and BITMAPINFOHEADER as the file has them, the last two as far
// as they are needed.
struct MainHeader {
  uint32_t microseconds_per_frame, max_bytes_per_second, padding_granularity, flags;
  uint32_t total_frames, initial_frames, streams, buffer_size;
  int32_t width, height;
  uint32_t reserved[4];
};

struct StreamHeader {
  uint32_t type, handler, flags, priority_and_language, initial_frames;
  uint32_t scale, rate, start, length, buffer_size, quality, sample_size;
  uint16_t left, top, right, bottom;
};

struct WaveFormat {
  static constexpr size_t kFullSize = 18;
  uint16_t tag, channels;
  uint32_t sample_rate, bytes_per_second;
  uint16_t block_align, bits_per_sample;
};

struct BitmapHeader {
  static constexpr size_t kFullSize = 40;
  uint32_t size;
  int32_t width, height;
  uint16_t planes, bit_count;
  uint32_t compression;
};

static_assert(sizeof(MainHeader) == 56 && sizeof(StreamHeader) == 56);

// The record at the head of `bytes`, with zeros for what they lack.
template <class Record>
Record record_of(Bytes bytes) {
  Record record = {};
  copy_bytes(&record, bytes.first(std::min(bytes.size(), sizeof record)));
  return record;
}

}  // namespace kpix::avi

struct kavids_handle : kpix::Handle<kpix::fourcc_be("AVDS")> {
  kavids_handle(kavid_handle& owner, int index) : demuxer(owner), number(index) {}

  bool is_open() const { return strategy != nullptr; }

  kavid_handle& demuxer;
  const int number;
  int kind = KAVID_STREAM_OTHER;
  kpix::avi::StreamHeader header = {};  // its handler is the fourcc or format tag of "strf"
  kpix::Array<uint8_t> format;          // "strf"
  kpix::Array<uint8_t> protection;      // "strd"
  kpix::Text name;
  kpix::avi::Extent super_index;  // the "indx" chunk: the position of its header, the size of its data
  kavid_strm_ids ids = {};
  const kavids_handle* protected_video = nullptr;  // of the DRM stream
  kpix_time duration = 0;
  kavid_vid_info video = {};
  kavid_aud_info audio = {};
  kavid_drm_info drm = {};

  kavid_frmtime clock = {};
  kpix::FileReader file;
  kpix::Owner<kpix::avi::Strategy> strategy;
  std::optional<kpix::avi::Chunk> pending;  // found, but not yet read
  kpix::Array<kpix_idx_entry> key_table;
};

struct kavid_handle : kpix::Handle<kpix::fourcc_be("AVID")> {
  std::span<const kpix::Owner<kavids_handle>> streams() const { return {slots, slots + stream_count}; }

  int count_of(int kind) const {
    int count = 0;
    for (const auto& stream : streams()) count += stream->kind == kind;
    return count;
  }

  // The first movi list that ends behind `position`, or null.
  const kavid_movi* movi_from(int64_t position) const {
    const kavid_movi* list = std::ranges::upper_bound(movi, position, {}, &kavid_movi::end);
    return list == movi.end() ? nullptr : list;
  }

  // The duration that the main header states.
  kpix_time stated_duration() const {
    return kpix::saturating_mul(main.microseconds_per_frame * kpix::avi::kTimePerMicrosecond,
                                main.total_frames);
  }

  kcmn_fal_ops ops = {};
  int index_mode = KAVID_INDEX_FULL;
  kavid_info info = {};
  kpix::avi::MainHeader main = {};
  kpix::Owner<kavids_handle> slots[KAVID_MAX_STREAMS];
  int stream_count = 0;
  kpix::Array<kavid_movi> movi;  // in the file's order
  kpix::avi::Extent idx1;        // its entries; only a guess until the chunk has been seen
  bool idx1_met = false;
  bool absolute_offsets = false;
  bool opendml = false;  // every stream has a super index
  bool info_met = false;
  kpix::TagStore tags;
};

namespace kpix::avi {

// Fills the demuxer from the chunks at the file's position. A kavid_result.
int parse_header(kavid_handle& demuxer, FileReader& file);
// Derives the info records from a parsed header.
void describe(kavid_handle& demuxer);

// These answer as the operations of the C interface do, for a stream that need not be open.
int get_info(const kavids_handle* stream, kavid_vid_info* info);
int get_info(const kavids_handle* stream, kavid_aud_info* info);
int get_info(const kavids_handle* stream, kavid_drm_info* info);
int get_format(const kavids_handle& stream, void* buffer, int* length);
// Hands out what follows the first `skipped` bytes.
int get_tail(Bytes bytes, size_t skipped, void* buffer, int* length);

}  // namespace kpix::avi
