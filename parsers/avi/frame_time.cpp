/*
 * Turns counts of frames or bytes into times, and times back into frame numbers.
 * kavid_frmtime_ctor() decides from the stream's headers whether a clock runs by frames or by
 * bytes, and kavid_frmtime_upd() and Pace follow that flag. The clock holds the span of one chunk
 * as start and end, which an update moves forward or back.
 */
#include "parsers/avi/demuxer.hpp"

namespace kpix::avi {
namespace {

// A float outside the range of the integer has no defined cast, so it is first held within 2^62
// either way.
kpix_time truncate(float time) {
  constexpr float kLimit = 0x1p62f;
  return static_cast<kpix_time>(std::clamp(time, -kLimit, kLimit));
}

}  // namespace

Pace::Pace(const kavid_frmtime& clock) {
  if (clock.frame_timed) {
    // The byte rate stays zero here, which makes length() answer with the frame's duration
    // whatever the size.
    frame_ = truncate(clock.duration);
  } else {
    bytes_per_second_ = clock.bytes_per_second;
  }
}

}  // namespace kpix::avi

using namespace kpix;
using namespace kpix::avi;

int kavid_frmtime_ctor(kavid_frmtime* clock, const kavids_handle* stream) {
  // Without a rate the main header decides: 40000 microseconds a frame become a duration of
  // 400000.
  const StreamHeader& header = stream->header;
  *clock = {.duration = header.rate ? frame_duration(header.scale, header.rate)
                                    : static_cast<float>(stream->demuxer.main.microseconds_per_frame) *
                                          static_cast<float>(kTimePerMicrosecond),
            .frame_timed = true};
  if (header.type != kAudioType) return KPIX_PARSER_OK;
  if (stream->format.empty()) return KAVID_ERR_FAIL;
  // Audio runs by frames if it has no fixed sample size and a scale above 1, otherwise by bytes.
  clock->frame_timed = header.sample_size == 0 && header.scale > 1;
  clock->bytes_per_second = record_of<WaveFormat>(stream->format).bytes_per_second;
  return KPIX_PARSER_OK;
}

void kavid_frmtime_cpy_ctor(kavid_frmtime* clock, const kavid_frmtime* source) {
  *clock = {source->bytes_per_second, source->duration, source->frame_timed};
}

void kavid_frmtime_set(kavid_frmtime* clock, const kpix_time* time) {
  clock->start = clock->end = time ? *time : 0;
}

void kavid_frmtime_upd(kavid_frmtime* clock, int n, int bytes, kpix_time* start, kpix_time* end) {
  // Held in 64 bits, so that even the smallest int has a magnitude.
  const int64_t amount = clock->frame_timed ? n : bytes;
  const auto magnitude = static_cast<uint32_t>(std::abs(amount));
  const kpix_time length =
      clock->frame_timed ? kavid_frmtime_to_time(clock, magnitude) : Pace(*clock).length(magnitude);
  // With a frame of 400000, a span of 0 to 400000 moves to 400000 to 800000 for n = 1, and n = -1
  // brings it back.
  if (amount >= 0) {
    clock->start = std::exchange(clock->end, saturating_add(clock->end, length));
  } else {
    clock->end = std::exchange(clock->start, saturating_add(clock->start, -length));
  }
  set_optional(start, clock->start);
  set_optional(end, clock->end);
}

uint32_t kavid_frmtime_to_frm(const kavid_frmtime* clock, kpix_time time) {
  // Rules out a division by zero below; a clock that runs by bytes has no frame numbers and also
  // gets 0.
  if (!clock->frame_timed || clock->duration <= 0) return 0;
  return saturate<uint32_t>(avi::truncate(static_cast<float>(time) / clock->duration));
}

kpix_time kavid_frmtime_to_time(const kavid_frmtime* clock, uint32_t frames) {
  return avi::truncate(static_cast<float>(frames) * clock->duration);
}
