/*
 * Hands out the samples of one fragmented track in order and moves to its key frames. A read takes
 * the sample that `fragment_` stands at, loads the following fragment when one has run out, and
 * derives the times from `ticks_`. A seek picks a fragment by random access entry or segment,
 * loads it, sets `ticks_` and settles in finish_seek(). `ticks_` has to match the sample in
 * `fragment_`, so samples are passed through advance(). The landing is kept apart from the read
 * position, and step() starts from it.
 */
#include "parsers/mp4/fragmented_reader.hpp"

#include "common/byte_writer.hpp"
#include "parsers/mp4/boxes.hpp"

namespace kpix::mp4 {
namespace {

// Each start code that replaces a shorter length field lengthens the clear part that it lies in.
void put_subsamples(ByteWriter& prefix, ByteReader subsamples, std::span<const uint32_t> unit_sizes,
                    int length_size) {
  prefix.le32(static_cast<uint32_t>(subsamples.remaining() / SampleEncryption::kSubsampleSize));
  for (auto unit = unit_sizes.begin(); !subsamples.empty();) {
    const int clear = subsamples.be16();
    int growth = 0;
    // Counts the units whose length fields begin in this clear part, also the one that runs on
    // into encrypted bytes. With length fields of 2 bytes, units of 10, 20 and 500 and a clear
    // part of 40, `covered` goes 12, 34, 536, so three units add to the growth. `unit` keeps its
    // place for the next subsample.
    for (int64_t covered = 0; covered < clear && unit != unit_sizes.end(); ++unit) {
      covered += int64_t{*unit} + length_size;
      growth += int{sizeof kNalStartCode} - length_size;
    }
    prefix.le16(saturate<uint16_t>(clear + growth));
    prefix.le32(subsamples.be32());
  }
}

// Gives the length of what stands in front of an encrypted sample, and writes it unless `to` is null.
int64_t write_prefix(const SampleEncryption& encryption, std::span<const uint32_t> unit_sizes,
                     int length_size, uint8_t* to) {
  ByteWriter prefix(to);
  prefix.bytes(encryption.parameters.algorithm);
  prefix.u8(encryption.parameters.iv_size);
  prefix.bytes(encryption.iv);
  prefix.bytes(encryption.parameters.key_id);
  if (length_size > 0) {
    put_subsamples(prefix, ByteReader(encryption.subsamples), unit_sizes, length_size);
    prefix.le32(static_cast<uint32_t>(unit_sizes.size()));
    for (const uint32_t size : unit_sizes) prefix.le32(size);
  }
  return prefix.size();
}

// The payload's place depends on the prefix, and the prefix on the number of units, so the sizes
// are collected before anything is written. With an IV of 8 bytes, one subsample and two units,
// the prefix takes 28 + 10 + 12 = 50 bytes. The sample must have its encryption set, as read()
// checks.
int read_encrypted_sample(FileReader& file, const Track& track, const FragmentSample& sample, uint8_t* buffer,
                          int capacity) {
  Array<uint32_t> unit_sizes;
  if (track.nal_length_size > 0) {
    NalUnits units(file, sample, track.nal_length_size);
    while (const auto size = units.next()) {
      if (!unit_sizes.push_back(*size)) return KMP4FD_ERR_NOMEM;
    }
    if (units.status() != KPIX_PARSER_OK) return units.status();
  }
  const int64_t prefix = write_prefix(*sample.encryption, unit_sizes, track.nal_length_size, nullptr);
  const int64_t room = (buffer ? capacity : INT_MAX) - prefix;
  if (room < 0) return KMP4FD_ERR_BUFFER;
  const int length =
      read_sample(file, track, sample, buffer ? buffer + prefix : nullptr, static_cast<int>(room));
  if (length < 0) return length;
  if (length > room) return KMP4FD_ERR_BUFFER;
  // Written last, so a failed read leaves the front of the buffer without a prefix.
  write_prefix(*sample.encryption, unit_sizes, track.nal_length_size, buffer);
  return static_cast<int>(prefix + length);
}

bool parser_later_sidx(FileReader& file, const Box& box, Track& track) {
  return file.be32() != track.segment_index.extent.track_id || read_segment_index(file, box, track, true);
}

// Sorted by type with the last character weighing most, hence f, t, x. All three are leaves, so
// the walk steps over fragments and media data without entering them.
constexpr kmp4fd_handler kSegmentBoxes[] = {
    {fourcc_le("moof"), kPlain, kLeaf, nullptr},
    {fourcc_le("mdat"), kPlain, kLeaf, nullptr},
    {fourcc_le("sidx"), kFull, kLeaf,
     [](const kcmn_fal_ops*, void* file, const Box* box, void* track) {
       return run_handler<parser_later_sidx>(file, box, *static_cast<Track*>(track));
     }},
};

// Whether a seek that lies between two key frames takes the later one.
bool prefers_later(int mode, kpix_time earlier, kpix_time target, kpix_time later) {
  if (mode == KPIX_SEEK_NEXT) return earlier != target;
  // A tie goes to the earlier: between 4 s and 6 s, a target of 5 s compares 1 < 1, which is
  // false.
  return mode == KPIX_SEEK_NEAREST && later - target < target - earlier;
}

}  // namespace

bool FragmentedReader::start() {
  ticks_ = 0;
  if (!fragment_.load(track_.first_fragment)) return false;
  note_landing();
  return true;
}

// Loops because a loaded fragment can turn out to have no sample to give. `ticks_` is not touched,
// so in plain reading the times run on from the sum of the durations across fragments.
const FragmentSample* FragmentedReader::current_sample() {
  while (!fragment_.sample()) {
    if (!fragment_.load(fragment_.end())) return nullptr;
  }
  return fragment_.sample();
}

uint32_t FragmentedReader::description() { return current_sample() ? fragment_.sample()->description : 0; }

void FragmentedReader::advance() {
  ticks_ += fragment_.sample()->duration;
  fragment_.advance();
}

void FragmentedReader::skip_to(uint64_t sample_number) {
  while (fragment_.sample() && fragment_.sample_number() < sample_number) advance();
}

int FragmentedReader::read(const FrameRequest& request) {
  const FragmentSample* sample = current_sample();
  if (!sample) return KPIX_PARSER_END;
  const int length =
      sample->encryption
          ? read_encrypted_sample(file_, track_, *sample, request.buffer, request.capacity)
          : read_sample(file_, track_, *sample, request.buffer, request.capacity, request.reach);
  set_optional(request.length, std::max(length, 0));
  set_optional(request.start, time());
  set_optional(request.end, time_at(ticks_ + sample->duration));
  // Comes after the times, which need the old `ticks_`. A request for the length alone or a failed
  // read stays on the sample, so it can be repeated.
  if (request.buffer && length >= 0) advance();
  return std::min(length, 0);
}

void FragmentedReader::note_landing() {
  landing_ = {
      .fragment_offset = fragment_.start(), .sample_number = fragment_.sample_number(), .ticks = ticks_};
}

// Every audio sample is a key frame, so an audio track goes on to the one that holds the target.
int FragmentedReader::finish_seek(kpix_time target) {
  // A sample that ends exactly at the target is passed. With samples of 20 ms from 100 ms on and a
  // target of 130 ms, the one from 120 to 140 is kept. The search does not go beyond the loaded
  // fragment.
  if (track_.kind() == KMP4FD_TRACK_AUDIO) {
    while (fragment_.sample() && time_at(ticks_ + fragment_.sample()->duration) <= target) advance();
  }
  note_landing();
  return KPIX_PARSER_OK;
}

int FragmentedReader::seek(const kpix_time* target, int mode) {
  if (target && *target == 0) return start() ? int{KPIX_PARSER_OK} : KMP4FD_ERR_FAIL;
  const bool relative = mode == KPIX_SEEK_NEXT || mode == KPIX_SEEK_PREVIOUS;
  if (!target && !relative) return KMP4FD_ERR_FAIL;
  const bool has_random_access = random_access_.count() > 0;
  if (mode == KPIX_SEEK_NEAREST && !has_random_access && track_.segment_index.segments.empty() &&
      !track_.has_sync_table()) {
    return KMP4FD_ERR_FORMAT;
  }
  if (track_.kind() == KMP4FD_TRACK_TEXT) return KMP4FD_ERR_DATA;

  // Both searches read the mode from here, also when they are called on their own later.
  mode_ = mode;
  kpix_time time = target && mode != KPIX_SEEK_PREVIOUS ? *target : 0;
  // In a track of 10 s, a target of 12 s becomes 10 s. KPIX_SEEK_NEXT keeps the 12 s, which
  // seek_by_random_access() refuses.
  if (!relative) time = std::min(time, track_.duration);
  const int result = has_random_access ? seek_by_random_access(time) : seek_by_segments(time);
  return result < 0 ? int{KMP4FD_ERR_DATA} : KPIX_PARSER_OK;
}

// Some writers mark every sample as a sync sample, so inside a fragment the sample itself has to agree.
bool FragmentedReader::step() {
  constexpr int kMaxSamples = 1 << 14;
  if (!fragment_.load(landing_.fragment_offset)) return false;
  skip_to(landing_.sample_number);
  // Set after skip_to(), which has added the durations of the passed samples to a stale count.
  ticks_ = landing_.ticks;
  if (!current_sample()) return false;
  for (int passed = 0; passed < kMaxSamples; ++passed) {
    advance();
    const FragmentSample* sample = current_sample();
    if (!sample) return false;
    const bool may_be_inside = track_.format != fourcc_le("vc-1");
    if (sample->is_marked_sync() &&
        (fragment_.sample_number() == 0 || (may_be_inside && looks_like_key_frame(file_, track_, *sample)))) {
      note_landing();
      return true;
    }
  }
  return false;
}

FragmentedReader::AccessPoint FragmentedReader::access_point_in(const uint8_t* entry) const {
  const RandomAccessIndex& index = track_.random_access;
  uint64_t fields[std::size(RandomAccessIndex().field_sizes)] = {};
  for (size_t field = 0; field < std::size(fields); ++field) {
    for (int i = 0; i < index.field_sizes[field]; ++i) fields[field] = fields[field] << 8 | *entry++;
  }
  return {.time = kmp4f_conv_time(fields[0], index.timescale),
          .ticks = fields[0],
          .fragment_offset = saturate<int64_t>(fields[1]),
          .traf = static_cast<uint32_t>(fields[2]),
          .run = static_cast<uint32_t>(fields[3]),
          .sample = static_cast<uint32_t>(fields[4])};
}

std::optional<FragmentedReader::AccessPoint> FragmentedReader::access_point(uint32_t index) {
  const uint8_t* entry = random_access_.entry(index);
  return entry ? std::optional(access_point_in(entry)) : std::nullopt;
}

// Needs the entries in order of time. For entries at 0, 2 and 5 s and a target of 3 s, `later` is
// 5 s and `earlier` 2 s; the nearest mode compares 2 < 1 and keeps 2 s. A target ahead of the
// first entry gets that entry in every mode.
std::optional<FragmentedReader::AccessPoint> FragmentedReader::choose_access_point(kpix_time target) {
  const auto index = random_access_.partition_point(
      [&](const uint8_t* entry) { return access_point_in(entry).time < target; });
  if (!index) return {};
  const auto later = access_point(*index);
  if (*index == 0 || mode_ == KPIX_SEEK_NEXT || (later && later->time == target)) return later;
  const auto earlier = access_point(*index - 1);
  return earlier && later && prefers_later(mode_, earlier->time, target, later->time) ? later : earlier;
}

int FragmentedReader::seek_by_random_access(kpix_time target) {
  target = std::max<kpix_time>(target, 0);
  const auto point = target <= track_.duration ? choose_access_point(target) : std::nullopt;
  if (!point) return KMP4FD_ERR_FAIL;
  if (!fragment_.load(point->fragment_offset)) return KMP4FD_ERR_DATA;

  const RandomAccessIndex& index = track_.random_access;
  if (index.track_id == track_.id) {
    const uint64_t before = fragment_.samples_before(point->traf, point->run, point->sample);
    ticks_ = fragment_.decode_time().value_or(0);
    skip_to(before);
    // The entry's time belongs to the sample itself, so as a substitute it is set after the
    // skipping.
    if (!fragment_.decode_time()) ticks_ = point->ticks;
    return finish_seek(target);
  }
  // With another track's index, this track's fragments may lag behind the one that the entry names.
  while (fragment_.start() != point->fragment_offset && fragment_.decode_time() &&
         time_at(*fragment_.decode_time()) < point->time) {
    if (!fragment_.load(fragment_.end())) return KMP4FD_ERR_DATA;
  }
  ticks_ = fragment_.decode_time().value_or(mul_div(point->ticks, track_.timescale, index.timescale));
  return finish_seek(target);
}

// Finds the "sidx" boxes that the walk at open did not come to. False when one may have been missed.
bool FragmentedReader::extend_segments(kpix_time target) {
  const SegmentIndex& index = track_.segment_index;
  file_.clear_error();
  // Goes on where the known index ends. `index` is a reference, so the loop sees segments added
  // during the walk; its back() relies on a list that is not empty, which seek_by_segments()
  // checks.
  file_.seek(index.extent.end_offset);
  BoxWalker walker(file_, {.rows = kSegmentBoxes}, &track_);
  while (index.segments.back().time < target && !walker.at_end()) {
    // A walk that breaks off does not matter when the target lies within the time already indexed.
    if (!walker.step()) return target <= index.extent.end_time;
  }
  return true;
}

int FragmentedReader::seek_by_segments(kpix_time target) {
  if (track_.segment_index.segments.empty()) return KMP4FD_ERR_FAIL;
  target = std::max<kpix_time>(target, 0);
  if (!extend_segments(target)) return KMP4FD_ERR_FORMAT;

  // Pointers into the array are taken only after extend_segments(), which may make it grow and
  // move.
  const Array<Segment>& segments = track_.segment_index.segments;
  const Segment* earlier = segments.begin();
  const Segment* later = earlier;
  // `later` stops at the first candidate behind the target. With candidates at 0, 4 and 8 s,
  // another segment at 6 s and a target of 5 s, `earlier` is 4 s and `later` 8 s.
  for (; later != segments.end() && (later->time <= target || !later->is_candidate); ++later) {
    if (later->is_candidate) earlier = later;
  }
  const Segment* chosen = earlier;
  if (later != segments.end()) {
    if (prefers_later(mode_, earlier->time, target, later->time)) chosen = later;
  } else if (mode_ == KPIX_SEEK_NEXT && earlier->time != target) {
    return KMP4FD_ERR_FORMAT;
  }
  if (chosen->offset >= file_.size()) return KMP4FD_ERR_FAIL;
  if (!fragment_.load(chosen->offset)) return KMP4FD_ERR_DATA;
  ticks_ = fragment_.decode_time().value_or(mul_div(chosen->time, track_.timescale, KPIX_TIME_PER_SECOND));
  return finish_seek(target);
}

}  // namespace kpix::mp4
