#include "parsers/mp4/plain_reader.hpp"

#include "common/handle.hpp"

namespace kpix::mp4 {
namespace {

constexpr uint32_t kMaxProbesBack = 256;
constexpr uint32_t kMaxProbesAhead = 4096;

}  // namespace

int PlainReader::read(const FrameRequest& request) {
  const auto place = map_.place_of(sample_);
  const auto duration = clock_.duration_of(sample_);
  if (!place || !duration) return KPIX_PARSER_END;

  const int length = read_sample(file_, track_, *place, request.buffer, request.capacity, request.reach);
  const kpix_time end = saturating_add(time_, *duration);
  set_optional(request.length, std::max(length, 0));
  set_optional(request.start, time_);
  set_optional(request.end, end);
  if (request.buffer && (length >= 0 || length == KMP4FD_ERR_BUFFER)) {
    ++sample_;
    time_ = end;
  }
  return std::min(length, 0);
}

uint32_t PlainReader::description() { return map_.place_of(sample_).value_or(SamplePlace()).description; }

// The table counts samples from 1.
PlainReader::Sample PlainReader::sync_sample(uint32_t index) {
  const auto number = sync_.number(index);
  return number ? Sample(static_cast<uint32_t>(*number - 1)) : Sample();
}

std::optional<uint32_t> PlainReader::sync_samples_before(uint64_t sample) {
  return sync_.partition_point([&](const uint8_t* entry) { return load_be<uint32_t>(entry) <= sample; });
}

PlainReader::Sample PlainReader::key_frame_after(uint32_t sample) {
  const auto index = sync_samples_before(uint64_t{sample} + 1);
  return index ? sync_sample(*index) : Sample();
}

PlainReader::Sample PlainReader::key_frame_before(uint32_t sample) {
  const auto index = sync_samples_before(sample);
  return index > 0u ? sync_sample(*index - 1) : Sample();
}

std::optional<kpix_time> PlainReader::sync_sample_time(uint32_t index) {
  const Sample sample = sync_sample(index);
  return sample ? clock_.time_of(*sample) : std::nullopt;
}

// Key frames are shown in the order in which they are decoded, but the sample on show at a time may be
// decoded after a key frame that is shown later still: the leading pictures of an open GOP (in ITU-T H.265,
// the RASL pictures of a CRA picture). So the count begins with the key frames decoded up to that sample, and
// is then set right by the times at which they are shown.
std::optional<uint32_t> PlainReader::sync_samples_shown_by(kpix_time target, uint32_t shown) {
  const auto decoded = sync_samples_before(uint64_t{shown} + 1);
  if (!decoded) return {};
  uint32_t count = *decoded;
  for (; count > 0; --count) {
    const auto time = sync_sample_time(count - 1);
    if (!time) return {};
    if (*time <= target) break;
  }
  for (; count < sync_.count(); ++count) {
    const auto time = sync_sample_time(count);
    if (!time) return {};
    if (*time > target) break;
  }
  return count;
}

PlainReader::Sample PlainReader::find_in_sync_table(kpix_time target, int mode) {
  const Sample shown = clock_.sample_at(target);
  const auto reached = shown ? sync_samples_shown_by(target, *shown) : std::nullopt;
  if (!reached) return {};
  if (*reached == 0) return sync_sample(0);

  const Sample before = sync_sample(*reached - 1);
  if (!before || mode == KPIX_SEEK_AT_OR_BEFORE) return before;
  const auto time_before = clock_.time_of(*before);
  if (!time_before || *time_before == target) return before;
  const Sample after = sync_sample(*reached);
  // The key frame on show at the target is the sample at it, so it is the next one too.
  if (mode == KPIX_SEEK_NEXT) return before == shown ? before : after;

  const auto time_after = after ? clock_.time_of(*after) : std::nullopt;
  if (!time_after) return before;
  return *time_after - target < target - *time_before ? after : before;
}

bool PlainReader::probe(uint32_t sample) {
  if (sample == 0) return true;
  const auto place = map_.place_of(sample);
  return place && looks_like_key_frame(file_, track_, *place);
}

PlainReader::Sample PlainReader::find_by_probing(kpix_time target) {
  const Sample shown = track_.is_seekable() ? clock_.sample_at(target) : Sample();
  if (!shown) return {};
  const uint32_t first = *shown;
  for (uint32_t back = 0; back < kMaxProbesBack; ++back) {
    if (probe(first - back)) return first - back;
  }
  return {};
}

bool PlainReader::land(Sample sample) {
  const auto time = sample ? clock_.time_of(*sample) : std::nullopt;
  if (!time || !map_.place_of(*sample)) return false;
  sample_ = landed_ = *sample;
  time_ = *time;
  return true;
}

int PlainReader::seek(const kpix_time* target, int mode) {
  if (!target) {
    if (mode != KPIX_SEEK_NEXT && mode != KPIX_SEEK_PREVIOUS) return KMP4FD_ERR_FAIL;
    const bool found = land(mode == KPIX_SEEK_NEXT ? key_frame_after(sample_) : key_frame_before(sample_));
    return found ? KPIX_PARSER_OK : KPIX_PARSER_END;
  }
  if (mode == KPIX_SEEK_NEXT && *target > track_.duration) return KMP4FD_ERR_FAIL;
  const kpix_time time = mode == KPIX_SEEK_PREVIOUS ? 0 : std::clamp<kpix_time>(*target, 0, track_.duration);
  if (mode == KPIX_SEEK_PREVIOUS || (mode == KPIX_SEEK_NEAREST && !track_.has_sync_table())) {
    mode = KPIX_SEEK_AT_OR_BEFORE;
  }

  const bool may_begin_without_key = track_.kind() == KMP4FD_TRACK_VIDEO && track_.has_sync_table();
  if (time == 0 && mode == KPIX_SEEK_AT_OR_BEFORE && !may_begin_without_key) {
    sample_ = landed_ = 0;
    time_ = 0;
    return KPIX_PARSER_OK;
  }
  if (track_.kind() == KMP4FD_TRACK_TEXT) return KMP4FD_ERR_DATA;
  if (land(track_.has_sync_table() ? find_in_sync_table(time, mode) : find_by_probing(time))) {
    return KPIX_PARSER_OK;
  }
  sample_ = track_.sample_count();
  return KMP4FD_ERR_DATA;
}

bool PlainReader::step() {
  if (track_.has_sync_table()) return land(key_frame_after(landed_));
  if (!track_.is_seekable()) return false;
  for (uint32_t ahead = 1; ahead <= kMaxProbesAhead && map_.place_of(landed_ + ahead); ++ahead) {
    if (probe(landed_ + ahead)) return land(landed_ + ahead);
  }
  return false;
}

int PlainReader::list_key_frames(std::span<kpix_idx_entry> rows) {
  for (uint32_t index = 0; index < rows.size(); ++index) {
    const Sample sample = sync_sample(index);
    // Out of order, each row would cost a walk over the time tables.
    const bool in_order = index == 0 || sample >= static_cast<uint32_t>(rows[index - 1].frame);
    const auto time = sample && in_order ? clock_.time_of(*sample) : std::nullopt;
    if (!time) return KMP4FD_ERR_FAIL;
    rows[index].frame = static_cast<int32_t>(*sample);
    rows[index].time = *time;
  }
  return KPIX_PARSER_OK;
}

}  // namespace kpix::mp4
