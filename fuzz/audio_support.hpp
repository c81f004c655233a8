// What the fuzz targets of the audio parsers share.
#pragma once

#include "fuzz/support.hpp"

namespace kpix::fuzz {

// Opens the input, then reads and seeks. `more` gets the open parser for the operations of its own.
template <class Info, auto Create, auto Delete, auto GetFrame, auto Seek, class More>
void run_audio_parser(const uint8_t* data, size_t size, kpix_time hint, More more) {
  const InputFile file(data, size);
  Info info;
  auto* parser = Create(&file.ops, &hint, &info, nullptr);
  if (!parser) return;
  const auto get_frm = [&](uint8_t* buffer, int room, int* length) {
    return GetFrame(parser, buffer, room, length, nullptr, nullptr);
  };
  read_frames(1000, get_frm);
  for (const kpix_time target :
       {info.duration / 2, kpix_time{-1}, info.duration, INT64_MAX, KPIX_TIME_PER_SECOND}) {
    Seek(parser, &target, nullptr);
    read_frames(2, get_frm);
  }
  more(parser);
  touch(info.tags);
  Delete(parser);
}

}  // namespace kpix::fuzz
