/*
 * Turns sample numbers into times and file positions, and times back into samples, without
 * unpacking the tables. RunTable moves a cursor over runs of equal values. SampleClock sets a
 * cursor over durations beside one over composition offsets; to find the sample for a time it
 * looks up the decode time first, then searches around it in display order. SampleMap finds the
 * chunk of a sample and adds up the sizes in front of it there. Queries move these cursors, so
 * threads must not share an object without a lock.
 */
#include "parsers/mp4/sample_tables.hpp"

namespace kpix::mp4 {
namespace {

// Far more samples than any codec shows out of order.
constexpr uint32_t kReorderSpan = 128;

// A stored duration of 0 counts as one tick, as in run_duration, so that later samples still move
// on in time.
kpix_time step_of(const RunTable::Run& run, uint32_t timescale) {
  return kmp4f_conv_time(std::max(run.value, 1u), timescale);
}

// Writers put negative offsets into both versions of the box.
kpix_time composition_offset(uint32_t value, uint32_t timescale) {
  // Subtracting from 0u stays defined even for the lowest value. For example 0xFFFFFFFE gives 2,
  // and the result is minus two ticks.
  const bool negative = static_cast<int32_t>(value) < 0;
  return negative ? -kmp4f_conv_time(0u - value, timescale) : kmp4f_conv_time(value, timescale);
}

}  // namespace

inline kpix_time RunTable::run_duration() const {
  return timescale_ ? kmp4f_conv_time(uint64_t{run_.count} * std::max(run_.value, 1u), timescale_) : 0;
}

// Fills in count and value only; first and start are left to the caller. A failed read clears
// started_, so the next search begins again at the first run.
inline bool RunTable::load(uint32_t index) {
  const uint8_t* entry = table_.entry(index);
  started_ = entry != nullptr;
  if (!entry) return false;
  index_ = index;
  run_.count = load_be<uint32_t>(entry);
  run_.value = load_be<uint32_t>(entry + sizeof(uint32_t));
  return true;
}

bool RunTable::restart() {
  run_ = {};
  return load(0);
}

inline bool RunTable::step_forward() {
  // Both sums need the count and value of the run being left, so they come before load.
  run_.start = saturating_add(run_.start, run_duration());
  run_.first = run_.end();
  return load(index_ + 1);
}

bool RunTable::step_back() {
  if (run_.start == INT64_MAX) return restart();  // what saturation lost cannot be taken away again
  // Loads first, because the count and value to take away are those of the earlier run.
  if (!load(index_ - 1)) return false;
  run_.first -= run_.count;
  run_.start -= run_duration();
  return true;
}

bool RunTable::go_to_sample(uint32_t sample) {
  // Walks on from the current run unless the start of the table is nearer. From a run that begins
  // at sample 1000, sample 600 is reached by stepping back, sample 400 by restarting.
  bool ok = (started_ && sample >= run_.first / 2) || restart();
  while (ok && sample < run_.first) ok = step_back();
  while (ok && sample >= run_.end() && !at_last_run()) ok = step_forward();
  return ok;
}

bool RunTable::go_to_time(kpix_time time) {
  bool ok = (started_ && time >= run_.start / 2) || restart();
  while (ok && time < run_.start) ok = step_back();
  while (ok && !at_last_run() && time - run_.start >= run_duration()) ok = step_forward();
  return ok;
}

// A stretch ends where either table changes its value. With one duration up to sample 100 and an
// offset run over samples 8 to 11, sample 9 gives a count of 3. The count is at least 1, which
// shown_at needs to move forward.
std::optional<SampleClock::Stretch> SampleClock::stretch_from(uint32_t sample) {
  if (sample >= track_.sample_count() || !durations_.go_to_sample(sample)) return {};
  const RunTable::Run& run = durations_.run();
  const kpix_time step = step_of(run, track_.timescale);
  kpix_time time = saturating_add(run.start, saturating_mul(static_cast<int64_t>(sample - run.first), step));
  uint64_t end = track_.sample_count();
  // The last run is taken to last until the end of the track, whatever its own count.
  if (!durations_.at_last_run()) end = std::min(end, run.end());

  if (!offsets_.empty()) {
    if (!offsets_.go_to_sample(sample)) return {};
    if (sample < offsets_.run().end()) {
      time = saturating_add(time, composition_offset(offsets_.run().value, track_.timescale));
      end = std::min(end, offsets_.run().end());
    }
  }
  return Stretch{.time = time, .step = step, .count = static_cast<uint32_t>(end - sample)};
}

std::optional<kpix_time> SampleClock::time_of(uint32_t sample) {
  const auto stretch = stretch_from(sample);
  if (!stretch) return {};
  return std::max<kpix_time>(stretch->time, 0);
}

std::optional<kpix_time> SampleClock::duration_of(uint32_t sample) {
  if (sample >= track_.sample_count() || !durations_.go_to_sample(sample)) return {};
  const kpix_time duration = kmp4f_conv_time(durations_.run().value, track_.timescale);
  // A duration that converts to 0 is replaced by the track's average. The divisor is not 0, since
  // sample lies below it.
  return duration ? duration : track_.duration / track_.sample_count();
}

std::optional<uint32_t> SampleClock::decoded_at(kpix_time time) {
  if (track_.sample_count() == 0 || !durations_.go_to_time(time)) return {};
  const RunTable::Run& run = durations_.run();
  const kpix_time steps = (time - run.start) / std::max<kpix_time>(step_of(run, track_.timescale), 1);
  // In a run of 50 samples from sample 100, with start 1000 and step 10, time 1234 gives sample
  // 123. The cap keeps times beyond the run at sample 149.
  const uint64_t sample = run.first + std::min(saturate<uint32_t>(steps), std::max(run.count, 1u) - 1);
  return std::min(saturate<uint32_t>(sample), track_.sample_count() - 1);
}

// Takes from each stretch the last sample shown by the given time and keeps the latest of them; on
// a tie the higher sample number wins. The scan ends after kReorderSpan stretches in a row that
// begin too late. Shown times are clamped to 0, so a latest_time of -1 means that nothing was
// found.
std::optional<uint32_t> SampleClock::shown_at(kpix_time time, uint32_t search_from) {
  uint32_t latest = 0, earliest = search_from;
  kpix_time latest_time = -1, earliest_time = INT64_MAX;
  for (uint32_t sample = search_from, too_late = 0;
       sample < track_.sample_count() && too_late < kReorderSpan;) {
    const auto stretch = stretch_from(sample);
    if (!stretch) return {};
    if (stretch->time > time) {
      ++too_late;
      if (stretch->time < earliest_time) {
        earliest = sample;
        earliest_time = stretch->time;
      }
    } else {
      too_late = 0;
      const kpix_time fit = saturating_add(time, -stretch->time) / std::max<kpix_time>(stretch->step, 1);
      const uint32_t steps = std::min(saturate<uint32_t>(fit), stretch->count - 1);
      const kpix_time shown = std::max<kpix_time>(stretch->time + steps * stretch->step, 0);
      if (shown >= latest_time) {
        latest = sample + steps;
        latest_time = shown;
      }
    }
    sample += stretch->count;
  }
  return latest_time >= 0 ? latest : earliest;
}

// With composition offsets the search begins a little before the sample that is decoded at that time, and
// further back while the offsets put that one after the time.
std::optional<uint32_t> SampleClock::sample_at(kpix_time time) {
  time = std::max<kpix_time>(time, 0);
  const auto decoded = decoded_at(time);
  if (!decoded || offsets_.empty()) return decoded;
  uint32_t first = *decoded;
  // The steps double: from sample 1000 it tries 872, 616, 104 and then 0.
  for (uint64_t back = kReorderSpan; first > 0; back *= 2) {
    const auto shown = time_of(first);
    if (!shown) return {};
    if (*shown <= time) break;
    first -= std::min(first, saturate<uint32_t>(back));
  }
  return shown_at(time, first - std::min(first, kReorderSpan));
}

bool SampleMap::next_run() {
  const uint8_t* entry = runs_.entry(run_.next_index);
  if (!entry) return false;
  // Fields are copied out before the following entry is fetched, as that call may refill the
  // window that entry points into.
  const auto first_chunk_number = load_be<uint32_t>(entry);
  ChunkRun next = {.next_index = run_.next_index + 1,
                   .first_sample = run_.end(),
                   .first_chunk = run_.first_chunk + run_.chunks,
                   .samples_per_chunk = load_be<uint32_t>(entry + sizeof(uint32_t)),
                   .description = load_be<uint32_t>(entry + 2 * sizeof(uint32_t))};
  int64_t chunks = int64_t{chunks_.count()} - static_cast<int64_t>(next.first_chunk);
  if (next.next_index < runs_.count()) {
    const uint8_t* following = runs_.entry(next.next_index);
    if (!following) return false;
    chunks = int64_t{load_be<uint32_t>(following)} - first_chunk_number;
  }
  // Such a run would hold no samples, and place_of divides by samples_per_chunk. run_ is replaced
  // only after this check.
  if (chunks <= 0 || next.samples_per_chunk == 0) return false;
  next.chunks = static_cast<uint32_t>(chunks);
  run_ = next;
  return true;
}

std::optional<uint64_t> SampleMap::bytes_between(uint32_t first, uint32_t end) {
  if (track_.constant_size != 0) return uint64_t{track_.constant_size} * (end - first);
  uint64_t bytes = 0;
  for (uint32_t sample = first; sample < end; ++sample) {
    const uint8_t* size = sizes_.entry(sample);
    if (!size) return {};
    bytes += load_be<uint32_t>(size);
  }
  return bytes;
}

std::optional<SamplePlace> SampleMap::place_of(uint32_t sample) {
  if (sample >= track_.sample_count()) return {};
  // The empty run ends at sample 0, so the loop below starts over with the first entry.
  if (sample < run_.first_sample) run_ = {};
  while (sample >= run_.end()) {
    if (!next_run()) return {};
  }
  const auto in_run = static_cast<uint32_t>(sample - run_.first_sample);
  Mark from = {.sample = sample - in_run % run_.samples_per_chunk};
  // Within one chunk the last answer serves as the starting point. With 10 samples per chunk and a
  // run from sample 30, sample 47 lies in the chunk that starts at 40; if 46 was asked for last,
  // only its size is added.
  if (last_ && last_->sample >= from.sample && last_->sample <= sample) {
    from = *last_;
  } else {
    const auto chunk = chunks_.number(saturate<uint32_t>(run_.first_chunk + in_run / run_.samples_per_chunk));
    if (!chunk) return {};
    from.offset = saturate<int64_t>(*chunk);
  }
  const auto before = bytes_between(from.sample, sample);
  const auto size = bytes_between(sample, sample + 1);
  if (!before || !size) return {};
  last_ = {sample, saturating_add(from.offset, saturate<int64_t>(*before))};
  return SamplePlace{{last_->offset, static_cast<uint32_t>(*size)}, run_.description};
}

}  // namespace kpix::mp4
