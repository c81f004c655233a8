// An open AAC file.
#pragma once

#include "parsers/aac/headers.hpp"
#include "parsers/support/audio_parser.hpp"
#include "parsers/support/look_ahead.hpp"
#include "parsers/support/time_index.hpp"

struct kaacfd_handle : kpix::Handle<kpix::fourcc_be("KACD")>, kpix::AudioSource {
  kpix::LookAhead ahead{file};
  kpix_time duration_hint = KAACFD_HINT_COUNT;
  kaacfd_info info = {};
  kaacfd_frame first_frame = {};
  int64_t audio_start = 0;
  kpix::FrameClock clock;
  kpix::TimeIndex index;  // ADTS only
};

namespace kpix::aac {

using Parser = kaacfd_handle;

// A whole ADTS frame, and the start of what follows it.
inline constexpr size_t kReach = kLongestAdtsFrame + 4;

// Leaves the reader at the frame.
std::optional<Header> find_adts_frame(Parser& parser);

// value x numerator / denominator in double precision; 0 unless all three are positive.
inline int64_t in_proportion(int64_t value, int64_t numerator, int64_t denominator) {
  if (value <= 0 || numerator <= 0 || denominator <= 0) return 0;
  const double product = static_cast<double>(value) * static_cast<double>(numerator);
  return whole_part<int64_t>(product / static_cast<double>(denominator));
}

}  // namespace kpix::aac
