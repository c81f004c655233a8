// MP4 files built by hand, and the demuxer opened on them.
#pragma once

#include <memory>

#include "parsers/mp4/kmp4fd_tools.h"
#include "tests/support/media_file.hpp"

namespace kpix::test {

inline Data words(std::initializer_list<int64_t> values) {
  Data bytes;
  for (const int64_t value : values) bytes = std::move(bytes) + be(4, value);
  return bytes;
}

inline Data box(std::string_view type, const Data& payload = {}) {
  return be(4, payload.size() + 8) + text(type) + payload;
}

// `head` is the version and the flags.
inline Data full(std::string_view type, const Data& payload, uint32_t head = 0) {
  return box(type, be(4, head) + payload);
}

inline Data video_entry(std::string_view type, const Data& children = {}) {
  return box(type, Data(24) + be(2, 64) + be(2, 48) + Data(50) + children);
}

inline Data sound_entry(std::string_view type, const Data& children = {}) {
  return box(type, Data(16) + be(2, 2) + be(2, 16) + Data(4) + be(2, 22050) + Data(2) + children);
}

inline Data esds(uint8_t object_type, const Data& config) {
  return full("esds", hex("03 80 80 40 0001 00  04 20") + Data{object_type} +
                          hex("15 000100 00000000 0000FA00") + Data{5, static_cast<uint8_t>(config.size())} +
                          config + hex("06 01 02"));
}

// The SPS 67 01 and the PPS 68 02, and NAL unit lengths of two bytes.
inline Data avcc() { return box("avcC", hex("01 42 00 0A FD E1 0002 6701 01 0002 6802")); }

// Where movie() puts the first byte of its media data.
inline constexpr int kMediaAt = 32;

inline Data empty_tables() {
  return full("stts", words({0})) + full("stsc", words({0})) + full("stsz", words({0, 0})) +
         full("stco", words({0}));
}

// `count` samples of `size` bytes and 100 ms each, in one chunk.
inline Data even_tables(uint32_t count, int size) {
  return full("stts", words({1, count, 100})) + full("stsc", words({1, 1, count, 1})) +
         full("stsz", words({size, count})) + full("stco", words({1, kMediaAt}));
}

// Times are in milliseconds unless another timescale is given.
struct TrackPlan {
  std::string_view handler = "vide";
  std::vector<Data> entries = {video_entry("mp4v")};
  Data tables = even_tables(1, 4);
  int id = 1;
  uint32_t duration = 100;
  uint16_t language = 0;
  uint32_t timescale = 1000;
};

inline Data trak(const TrackPlan& plan = {}) {
  Data entries = be(4, plan.entries.size());
  for (const Data& entry : plan.entries) entries = std::move(entries) + entry;
  return box("trak",
             full("tkhd", words({0, 0, plan.id}) + Data(68)) +
                 box("mdia", full("mdhd", words({0, 0, plan.timescale, plan.duration, plan.language << 16})) +
                                 full("hdlr", Data(4) + text(plan.handler) + Data(12) + text("name")) +
                                 box("minf", box("stbl", full("stsd", entries) + plan.tables))));
}

inline Data movie(const Data& children, const Data& media = Data(4), std::string_view brand = "isom") {
  return box("ftyp", text(brand) + Data(4)) + be(4, 1) + text("mdat") + be(8, media.size() + 16) + media +
         box("moov", full("mvhd", words({0, 0, 1000, 0}) + Data(80)) + children);
}

class Demuxed {
 public:
  explicit Demuxed(Data content) : file(std::move(content)) {
    demuxer = kmp4fd_create(&file.ops, 0, &info, &error);
    stream = kmp4fds_open(demuxer, 0, nullptr);
  }

  ~Demuxed() {
    kmp4fds_close(stream);
    kmp4fd_delete(demuxer);
  }

  void switch_to(int index) { kmp4fds_close(std::exchange(stream, kmp4fds_open(demuxer, index, nullptr))); }

  Data format() const {
    int length = 0;
    EXPECT_EQ(kmp4fds_get_format(stream, nullptr, &length), 0);
    Data bytes(length);
    EXPECT_EQ(kmp4fds_get_format(stream, bytes.data(), &length), 0);
    return bytes;
  }

  // Reads into the room that the demuxer asked for, less `shortfall`. Empty when `result` is not 0.
  Data read(int shortfall = 0) {
    int length = 0;
    result = kmp4fds_get_frm(stream, nullptr, 0, &length, nullptr, nullptr);
    if (result != 0) return {};
    Data bytes(length - shortfall);
    result = kmp4fds_get_frm(stream, bytes.data(), length - shortfall, &length, &start, nullptr);
    bytes.resize(length);
    return bytes;
  }

  // The landed time in milliseconds, or the failure.
  int64_t seek(int64_t milliseconds, int mode = KPIX_SEEK_AT_OR_BEFORE) {
    kpix_time time = ms(milliseconds);
    result = kmp4fds_seek(stream, &time, &time, mode);
    return result != 0 ? result : time / KPIX_TIME_PER_MS;
  }

  MemoryFile file;
  kmp4fd_info info = {};
  int error = 1;
  kmp4fd_handle* demuxer = nullptr;
  kmp4fds_handle* stream = nullptr;  // at first, of track 0
  int result = 0;
  kpix_time start = 0;
};

}  // namespace kpix::test
