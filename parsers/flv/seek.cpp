// Finding a key frame: by the metadata's table, from an estimated position, or from the current frame.
#include "parsers/flv/demuxer.hpp"

namespace kpix::flv {
namespace {

using Landing = std::optional<kflvd_tag>;

constexpr int kSearchWindow = 2048;
constexpr kpix_time kIndexTolerance = KPIX_TIME_PER_MS;

// Some writers count the trailer in its own value.
bool has_matching_trailer(FileReader& file, const kflvd_tag& tag) {
  file.seek(position_after(tag) - kTagTrailerSize);
  // The trailer holds the size of header and payload: for a payload of 100 bytes, 111 gives excess
  // 0, and 115, which counts the trailer too, gives 4.
  const int64_t excess = int64_t{file.be32()} - tag.data_size - kTagHeaderSize;
  return excess == 0 || excess == kTagTrailerSize;
}

// The first bytes from `position` to `limit` that can only be a tag.
Landing kflvds_seek_bytestream_tag(kflvds_handle& stream, int64_t position, int64_t limit) {
  uint8_t window[kSearchWindow];
  for (const int64_t first = position; position < limit;) {
    stream.file.seek(position);
    const size_t size = stream.file.read_up_to(window, sizeof window);
    if (size < kTagHeaderSize) {
      if (position + kTagHeaderSize > stream.slot.data_end) break;
      log_line(Log::kError, kLogTag, "frm search: %d bytes checked", saturate<int>(position - first));
      log_line(Log::kError, kLogTag, "kflvds_seek_bytestream_tag() failed");
      break;
    }
    // Windows overlap: the last 10 bytes can't hold a whole header, so after 2048 bytes the next
    // window starts 2038 further on, and a header across the border isn't missed.
    for (size_t at = 0; at + kTagHeaderSize <= size && position < limit; ++at, ++position) {
      const Bytes header(window + at, kTagHeaderSize);
      // Payload bytes may look like a header, so a known type and a zero stream id still need the
      // trailer to confirm them. These tests come first because the trailer costs a read that
      // moves the file.
      if (!is_known_tag(header[0]) || !has_text(header, "\0\0\0", kTagHeaderSize - 3)) continue;
      const kflvd_tag tag = parse_tag(ByteReader(header), position);
      if (position_after(tag) <= stream.slot.data_end && has_matching_trailer(stream.file, tag)) return tag;
    }
  }
  return std::nullopt;
}

// Audio may be stored ahead of or behind the video of its time, so only a video tag tells where video stands.
kpix_time stream_time_at(kflvds_handle& stream, kflvd_tag tag) {
  constexpr int kSearchedTags = 32;
  // The walk overwrites `tag`, so its own time is kept for an audio stream and for when no video
  // tag turns up within the limit.
  const kpix_time own = tag.time;
  for (int i = 0; stream.is_video() && i < kSearchedTags; ++i) {
    if (tag.type == KFLVD_TAG_VIDEO) return tag.time;
    if (!read_tag(stream.file, position_after(tag), tag)) break;
  }
  return own;
}

// A tag before the target, or the first of the data. The steps back grow, as the estimate may be far off.
Landing find_start_tag(kflvds_handle& stream, kpix_time target) {
  constexpr int64_t kFirstStep = 32 << 10, kLongestStep = 1 << 20;
  const kflvd_slot& slot = stream.slot;
  // Assumes an even data rate: a target at a quarter of the duration gives a quarter of the data.
  // kflvds_seek_bytestream has made sure that the duration is above 0.
  int64_t position = slot.data_start + mul_div(std::max<kpix_time>(target, 0), slot.data_size, slot.duration);
  int64_t searched_from = slot.data_end;
  // The probes lie 32, 96, 224, 480, 992 and 2016 KiB before the estimate, then 1 MiB apart. Each
  // scans only up to where the previous one began.
  for (int64_t step = kFirstStep; (position -= step) > slot.data_start;
       step = std::min(2 * step, kLongestStep)) {
    const Landing tag = kflvds_seek_bytestream_tag(stream, position, searched_from);
    if (tag && stream_time_at(stream, *tag) < target) return tag;
    searched_from = position;
  }
  kflvd_tag first;
  return read_tag(stream.file, slot.data_start, first) ? Landing(first) : std::nullopt;
}

Landing kflvds_seek_bytestream(kflvds_handle& stream, kpix_time target, int mode) {
  if (stream.slot.duration <= 0 || target > stream.slot.duration) return std::nullopt;
  const Landing start = find_start_tag(stream, target);
  return start ? crawl_to_time(stream, *start, target, mode) : std::nullopt;
}

// A tie goes to the earlier one.
bool is_later_nearer(kpix_time earlier, kpix_time target, kpix_time later) {
  return target > earlier && later - target < target - earlier;
}

Landing seek_without_index(kflvds_handle& stream, kpix_time target, int mode) {
  if (mode != KPIX_SEEK_NEAREST) return kflvds_seek_bytestream(stream, target, mode);
  const Landing earlier = kflvds_seek_bytestream(stream, target, KPIX_SEEK_AT_OR_BEFORE);
  if (!earlier) return earlier;
  const Landing later = kflvds_seek_bytestream(stream, target, KPIX_SEEK_NEXT);
  return later && is_later_nearer(earlier->time, target, later->time) ? later : earlier;
}

// Tools that rewrite the metadata often leave its positions a little off.
Landing search_near(kflvds_handle& stream, const KeyFrame& key, kpix_time target, int mode) {
  constexpr int kWindows = 10, kWindowStep = 100;
  if (key.position >= stream.slot.data_end + kSearchWindow) return std::nullopt;
  Landing tag;
  for (int i = 0; i < kWindows; ++i) {
    const int64_t from = std::max<int64_t>(key.position - kSearchWindow + i * kWindowStep, 0);
    // The last tag found is still the first one from here, so another scan would only give it
    // again.
    if (tag && tag->position >= from) continue;
    tag = kflvds_seek_bytestream_tag(stream, from, stream.slot.data_end);
    if (!tag) break;
    // As the position is unreliable, the tag must prove to be the entry's by its type, by a time
    // within 1 ms and, for video, by being a key frame.
    if (tag->type == stream.slot.type && std::abs(tag->time - key.time) <= kIndexTolerance &&
        (mode != KPIX_SEEK_NEXT || tag->time >= target) &&
        (!stream.is_video() || video_frame_of(stream.file, *tag) == VideoFrame::kKey)) {
      return tag;
    }
    if (mode != KPIX_SEEK_NEXT && tag->time > target) break;
  }
  return std::nullopt;
}

// Tries the entry's position first, then its neighbourhood, and last an estimate from the time. A
// tag without a picture goes straight to the estimate.
Landing land_on_entry(kflvds_handle& stream, const KeyFrame& key, kpix_time target, int mode) {
  kflvd_tag tag;
  if (read_tag(stream.file, key.position, tag) && is_media_tag(tag.type) && tag.stream_id == 0) {
    // Tables list AVC's sequence headers and ends of sequence too.
    const bool is_empty = stream.is_video() && tag.type == KFLVD_TAG_VIDEO &&
                          video_frame_of(stream.file, tag) == VideoFrame::kNoPicture;
    tag.time = key.time;
    if (!is_empty) return tag;
  } else if (const Landing near = search_near(stream, key, target, mode)) {
    return near;
  }
  // The search lands at or before its time, so for an entry behind the target it aims 1 ms beyond
  // that entry. The cap is needed because kflvds_seek_bytestream refuses times beyond the
  // duration.
  const kpix_time time =
      key.time > target ? std::min(saturating_add(key.time, kIndexTolerance), stream.slot.duration) : target;
  const Landing found = kflvds_seek_bytestream(stream, time, KPIX_SEEK_AT_OR_BEFORE);
  if (found && (mode != KPIX_SEEK_NEXT || found->time > target)) return found;
  log_line(Log::kError, kLogTag, "kflvds_validate_keytag() failed");
  return std::nullopt;
}

// Null when there is no next one.
const KeyFrame* choose_entry(const Array<KeyFrame>& index, kpix_time target, int mode) {
  // The index must be sorted by time and not empty. With entries at 0, 2 and 4 s, a target of 2 s
  // gives 4 for KPIX_SEEK_NEXT and 2 otherwise; 3 s with KPIX_SEEK_NEAREST is a tie and gives 2. A
  // target before the first entry gives that entry in every mode.
  const KeyFrame* later = std::ranges::upper_bound(index, target, {}, &KeyFrame::time);
  if (later == index.begin()) return later;
  const KeyFrame* earlier = later - 1;
  if (later == index.end()) return mode == KPIX_SEEK_NEXT ? nullptr : earlier;
  const bool take_later = mode == KPIX_SEEK_NEXT ||
                          (mode == KPIX_SEEK_NEAREST && is_later_nearer(earlier->time, target, later->time));
  return take_later ? later : earlier;
}

Landing step_from_current(kflvds_handle& stream, int mode) {
  const kflvd_slot& slot = stream.slot;
  kflvd_tag start = stream.current;
  // A rewind leaves a current tag that is not valid, so the next step begins at the stream's first
  // tag.
  if (!start.valid &&
      !find_tag(stream.file, slot.first_tag, slot.type, kAnyNumberOfTags, slot.data_end, start)) {
    return std::nullopt;
  }
  return crawl_to_key_frame(stream, start, mode == KPIX_SEEK_NEXT);
}

// Picks the way to search and the error for a miss: KPIX_PARSER_END when there is no key frame to
// step to or no later table entry, KFLVD_ERR_FORMAT when a search by time fails.
int find_landing(kflvds_handle& stream, const kpix_time* target, int mode, Landing& landing) {
  if (!target) {
    landing = step_from_current(stream, mode);
    return landing ? 0 : KPIX_PARSER_END;
  }
  if (*target == 0) {
    landing = kflvd_tag{.position = stream.slot.first_tag};
  } else if (stream.index.empty()) {
    landing = seek_without_index(stream, *target, mode);
  } else if (const KeyFrame* key = choose_entry(stream.index, *target, mode)) {
    landing = land_on_entry(stream, *key, *target, mode);
  } else {
    return KPIX_PARSER_END;
  }
  return landing ? 0 : KFLVD_ERR_FORMAT;
}

}  // namespace
}  // namespace kpix::flv

using namespace kpix;
using namespace kpix::flv;

int kflvds_seek(kflvds_handle* stream, const kpix_time* target, kpix_time* landed, int mode) {
  if (!handle_cast<kflvds_handle>(stream) || mode < KPIX_SEEK_AT_OR_BEFORE || mode > KPIX_SEEK_NEAREST) {
    return KFLVD_ERR_FAIL;
  }
  if (!target && mode != KPIX_SEEK_NEXT && mode != KPIX_SEEK_PREVIOUS) {
    log_line(Log::kError, kLogTag, "kflvds_seek(): invalid mode arg");
    return KFLVD_ERR_FAIL;
  }
  // The searches move the file, so its place is kept and restored when nothing is found; `current`
  // and `pending` are set here only after a landing.
  const int64_t before = stream->file.position();
  Landing landing;
  const int result = find_landing(*stream, target, mode, landing);
  stream->file.seek(landing ? landing->position : before);
  if (!landing) return result;
  stream->current = *landing;
  stream->pending = true;
  set_optional(landed, landing->time);
  return 0;
}
