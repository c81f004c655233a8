// An open media file.
#pragma once

#include <optional>

#include "common/file_reader.hpp"
#include "common/handle.hpp"
#include "front/kpix_formats.h"

namespace kpix {

struct VideoStream {
  int number = 0;                      // the container's own
  void* handle = nullptr;              // opened on first use, and kept
  std::optional<kpix_time> extracted;  // the time of the key frame last handed out
};

// Null for a media type that has no adapter.
const kpix_format_ops* find_format(int media_type);

}  // namespace kpix

struct kpix_handle : kpix::Handle<kpix::fourcc_be("KPXA")> {
  // What the open context of `fal` points to, unless the table is the caller's.
  kpix::Array<char> path;
  kcmn_fal_mem_src memory = {};

  kcmn_fal_ops fal = {};  // every parser and stream is created on this copy
  kpix::FileReader fe_file;

  const kpix_format_ops* fmt_ops = nullptr;
  void* parser = nullptr;
  bool seekable = false;
  kpix_details details = {};  // extract reads this copy, never the caller's record
  kpix::VideoStream streams[KPIX_MAX_VIDEO];
};
