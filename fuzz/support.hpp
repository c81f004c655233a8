// What the fuzz targets share.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/file_access.hpp"
#include "common/kpix_types.h"

namespace kpix::fuzz {

// The input as a file.
struct InputFile {
  InputFile(const uint8_t* data, size_t size)
      : source{.data = const_cast<uint8_t*>(data), .size = static_cast<int64_t>(size)} {}
  InputFile(const InputFile&) = delete;

  kcmn_fal_mem_src source;
  kcmn_fal_ops ops = memory_ops(&source);
};

// Reads every byte, so that the sanitizers see a block that is not what its record says.
inline void touch(const uint8_t* data, int64_t size) {
  [[maybe_unused]] static volatile uint8_t sink;
  for (int64_t i = 0; i < size; ++i) sink = data[i];
}

inline void touch(const kpix_tags* tags) {
  if (!tags) return;
  for (const kpix_tag_text& text : tags->text) touch(text.data, text.length);
  for (int i = 0; i < tags->picture_count; ++i) touch(tags->pictures[i].data, tags->pictures[i].size);
}

// Reads on from a stream's position, get_frm(buffer, room, &size), each frame into exactly the room asked
// for.
template <class GetFrame>
void read_frames(int count, GetFrame get_frm) {
  constexpr int kLargestFrame = 1 << 20;
  for (int size = 0; count > 0; --count) {
    if (get_frm(nullptr, 0, &size) != 0 || size < 0 || size > kLargestFrame) return;
    std::vector<uint8_t> frame(std::max(size, 1));
    if (get_frm(frame.data(), size, &size) == 0) touch(frame.data(), size);
  }
}

// Reads frames, then seeks, seek(&target, &landed, mode), in every mode to a spread of targets.
template <class GetFrame, class Seek>
void read_and_seek(kpix_time duration, GetFrame get_frm, Seek seek) {
  read_frames(32, get_frm);
  for (kpix_time target :
       {duration / 2, kpix_time{0}, duration, kpix_time{-1}, KPIX_TIME_PER_SECOND, INT64_MAX}) {
    for (int mode = KPIX_SEEK_AT_OR_BEFORE; mode <= KPIX_SEEK_NEAREST; ++mode) {
      kpix_time landed = 0;
      seek(&target, &landed, mode);
      read_frames(2, get_frm);
    }
  }
}

}  // namespace kpix::fuzz
