// An FLV file in memory, with its last stream open.
#pragma once

#include "parsers/flv/kflvd_tools.h"
#include "tests/support/media_file.hpp"

namespace kpix::test {

struct Demuxed {
  explicit Demuxed(Data content, int failing_read = -1) : file(std::move(content)) {
    file.failing_read = failing_read;
    container = kflvd_create(&file.ops, nullptr, &info, &error);
    if (!container) return;
    stream = kflvds_open(container, info.stream_count - 1, nullptr);
    kflvds_get_info_vid(stream, &video);
    kflvds_get_info_aud(stream, &audio);
  }

  ~Demuxed() {
    kflvds_close(stream);
    kflvd_delete(container);
  }

  // The time landed on, or -1.
  kpix_time seek(std::optional<kpix_time> target, int mode) {
    kpix_time landed = -1;
    result = kflvds_seek(stream, target ? &*target : nullptr, &landed, mode);
    return landed;
  }

  Data frame() {
    int size = 0;
    result = kflvds_get_frm(stream, nullptr, 0, &size, nullptr, nullptr);
    Data data(size + 1);
    if (result == 0) result = kflvds_get_frm(stream, data.data(), size, &size, &start, &end);
    data.resize(size);
    return data;
  }

  MemoryFile file;
  kflvd_handle* container = nullptr;
  kflvds_handle* stream = nullptr;
  kflvd_info info = {};
  kflvd_vid_info video = {};
  kflvd_aud_info audio = {};
  int error = 1;   // of the create
  int result = 0;  // of the last seek or read
  kpix_time start = -1, end = -1;
};

}  // namespace kpix::test
