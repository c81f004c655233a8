// When a sample of an unfragmented track is shown and where it lies (ISO/IEC 14496-12, 8.6 and 8.7). Both
// classes keep their place in the tables, so that a question about a nearby sample is cheap. They answer
// nothing when a table cannot be read or makes no sense.
#pragma once

#include "parsers/mp4/sample_data.hpp"

namespace kpix::mp4 {

// A table of runs of samples that share one value: "stts" or "ctts".
class RunTable {
 public:
  struct Run {
    uint64_t end() const { return first + count; }

    uint64_t first = 0;
    uint32_t count = 0;
    uint32_t value = 0;
    kpix_time start = 0;
  };

  // With a timescale the values are durations, and each run knows its start.
  RunTable(FileReader& file, TableLocation table, uint32_t timescale)
      : table_(file, table), timescale_(timescale) {}

  bool empty() const { return table_.count() == 0; }
  bool at_last_run() const { return index_ + 1 >= table_.count(); }
  const Run& run() const { return run_; }

  // Both stop at the last run for what lies beyond it.
  [[nodiscard]] bool go_to_sample(uint32_t sample);
  [[nodiscard]] bool go_to_time(kpix_time time);

 private:
  kpix_time run_duration() const;
  bool load(uint32_t index);
  bool restart();
  bool step_forward();
  bool step_back();

  TableReader table_;
  uint32_t timescale_;
  bool started_ = false;
  uint32_t index_ = 0;
  Run run_;
};

class SampleClock {
 public:
  SampleClock(FileReader& file, const Track& track)
      : track_(track),
        durations_(file, track.time_runs, track.timescale),
        offsets_(file, track.offset_runs, 0) {}

  std::optional<kpix_time> time_of(uint32_t sample);
  std::optional<kpix_time> duration_of(uint32_t sample);
  // The sample on show at that time, or the first to be shown.
  std::optional<uint32_t> sample_at(kpix_time time);

 private:
  // Samples that are shown at even steps.
  struct Stretch {
    kpix_time time;  // may be negative
    kpix_time step;
    uint32_t count;
  };

  std::optional<Stretch> stretch_from(uint32_t sample);
  std::optional<uint32_t> decoded_at(kpix_time time);
  std::optional<uint32_t> shown_at(kpix_time time, uint32_t search_from);

  const Track& track_;
  RunTable durations_, offsets_;
};

struct SamplePlace : Extent {
  uint32_t description = 0;
};

class SampleMap {
 public:
  SampleMap(FileReader& file, const Track& track)
      : track_(track),
        runs_(file, track.chunk_runs),
        chunks_(file, track.chunk_offsets),
        sizes_(file, track.sizes) {}

  std::optional<SamplePlace> place_of(uint32_t sample);

 private:
  // Chunks that hold the same number of samples.
  struct ChunkRun {
    uint64_t end() const { return first_sample + uint64_t{chunks} * samples_per_chunk; }

    uint32_t next_index = 0;
    uint64_t first_sample = 0;
    uint64_t first_chunk = 0;
    uint32_t chunks = 0;
    uint32_t samples_per_chunk = 0;
    uint32_t description = 0;
  };

  struct Mark {
    uint32_t sample;
    int64_t offset;
  };

  bool next_run();
  std::optional<uint64_t> bytes_between(uint32_t first, uint32_t end);

  const Track& track_;
  TableReader runs_, chunks_, sizes_;
  ChunkRun run_;
  std::optional<Mark> last_;
};

}  // namespace kpix::mp4
