// An open FLAC file.
#pragma once

#include <optional>

#include "parsers/flac/kflacfd.h"
#include "parsers/support/audio_parser.hpp"
#include "parsers/support/look_ahead.hpp"
#include "parsers/tags/tag_store.hpp"

namespace kpix::flac {

inline constexpr size_t kStreamInfoSize = 34;

}  // namespace kpix::flac

struct kflacfd_handle : kpix::Handle<kpix::fourcc_be("FLCD")>, kpix::AudioSource {
  kflacfd_handle() { tags.set_numbers_unknown(); }

  kpix::LookAhead ahead{file};
  kflacfd_info info = {.codec_id = KFLACFD_FORMAT_TAG};
  uint8_t stream_info[kpix::flac::kStreamInfoSize] = {};
  int64_t audio_start = 0;
  kpix::TagStore tags;
  bool tags_given_out = false;
};

namespace kpix::flac {

using Parser = kflacfd_handle;

struct Frame : kflacfd_frame {
  int64_t position;
};

// Leaves the reader at the frame.
std::optional<Frame> find_last_frame(Parser& parser);

// The time at which a frame begins, or, with `later` 1, ends. 0 when frames are not numbered.
kpix_time time_of(const kflacfd_info& info, const kflacfd_frame& frame, int later = 0);

}  // namespace kpix::flac
