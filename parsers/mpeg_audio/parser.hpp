// An open MPEG audio file.
#pragma once

#include "parsers/mpeg_audio/kmp123fd.h"
#include "parsers/support/audio_parser.hpp"
#include "parsers/support/time_index.hpp"
#include "parsers/tags/tag_store.hpp"

struct kmp123fd_handle : kpix::Handle<kpix::fourcc_be("M3FD")>, kpix::AudioSource {
  kmp123fd_handle() { tags.set_numbers_unknown(); }

  kmp123fd_info info = {};
  int64_t audio_start = 0;
  int64_t audio_size = 0;
  kpix::FrameClock clock;
  kpix::TimeIndex index;

  kpix::TagStore tags;
  bool has_id3v2 = false;
  bool tags_given_out = false;  // from then on the frame search only passes the tags it meets
};

namespace kpix::mpeg_audio {

using Parser = kmp123fd_handle;

// Leaves the reader at the frame; false when there is none.
bool find_frame(Parser& parser, kmp123fd_frame& frame);

}  // namespace kpix::mpeg_audio
