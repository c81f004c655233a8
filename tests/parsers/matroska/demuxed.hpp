// The Matroska demuxer over bytes in memory, with one stream open.
#pragma once

#include "parsers/matroska/kmkvd_tools.h"
#include "tests/support/media_file.hpp"

namespace kpix::test {

struct Demuxed {
  struct Frame {
    int result;
    Data data;
    kpix_time start = -1, end = -1;
  };

  explicit Demuxed(Data content, int index = 0, uint8_t config = KMKVD_KEEP_BLOCK_TIMES)
      : file(std::move(content)) {
    handle = kmkvd_create(&file.ops, &config, &info, &error);
    stream = kmkvds_open(handle, index, nullptr);
  }
  ~Demuxed() { kmkvd_delete(handle); }

  // Into exactly the room that a size query, made twice, asks for.
  Frame next() {
    int size = 0, again = 0;
    Frame frame = {};
    frame.result = kmkvds_get_frm(stream, nullptr, 0, &size, &frame.start, &frame.end);
    if (frame.result != 0 || size == 0) return frame;
    EXPECT_EQ(kmkvds_get_frm(stream, nullptr, 0, &again, nullptr, nullptr), 0);
    EXPECT_EQ(again, size);
    frame.data.resize(size);
    frame.result = kmkvds_get_frm(stream, frame.data.data(), size, &size, nullptr, nullptr);
    frame.data.resize(size);
    return frame;
  }

  // The landed time, or the result when that is not 0.
  kpix_time seek(kpix_time target, int mode = KPIX_SEEK_AT_OR_BEFORE) {
    kpix_time landed = -99;
    const int result = kmkvds_seek(stream, &target, &landed, mode);
    return result != 0 ? result : landed;
  }

  Data format(int index = 0) {
    int size = -1;
    EXPECT_EQ(kmkvd_get_format(handle, index, nullptr, &size), 0);
    Data bytes(size, 0xA5);
    int too_little = size - 1;
    EXPECT_EQ(kmkvd_get_format(handle, index, bytes.data(), &too_little), size ? -1 : 0);
    EXPECT_EQ(kmkvd_get_format(handle, index, bytes.data(), &size), 0);
    return bytes;
  }

  MemoryFile file;
  kmkvd_info info = {};
  int error = 1;
  kmkvd_handle* handle;
  kmkvds_handle* stream;
};

}  // namespace kpix::test
