// Reading and seeking in a track whose samples the movie box lists.
#pragma once

#include "parsers/mp4/sample_tables.hpp"

namespace kpix::mp4 {

class PlainReader {
 public:
  PlainReader(FileReader& file, const Track& track)
      : file_(file), track_(track), clock_(file, track), map_(file, track), sync_(file, track.sync_samples) {}

  int read(const FrameRequest& request);
  int seek(const kpix_time* target, int mode);
  // To the first key frame after the one that the last seek landed on.
  [[nodiscard]] bool step();

  kpix_time time() const { return time_; }
  // The current sample's; 0 when there is none.
  uint32_t description();

  int list_key_frames(std::span<kpix_idx_entry> rows);

 private:
  using Sample = std::optional<uint32_t>;

  Sample sync_sample(uint32_t index);
  std::optional<uint32_t> sync_samples_before(uint64_t sample);
  std::optional<kpix_time> sync_sample_time(uint32_t index);
  // How many key frames are shown at or before that time, at which `shown` is on show.
  std::optional<uint32_t> sync_samples_shown_by(kpix_time target, uint32_t shown);
  Sample find_in_sync_table(kpix_time target, int mode);
  Sample find_by_probing(kpix_time target);
  Sample key_frame_after(uint32_t sample);
  Sample key_frame_before(uint32_t sample);
  bool probe(uint32_t sample);
  bool land(Sample sample);

  FileReader& file_;
  const Track& track_;
  SampleClock clock_;
  SampleMap map_;
  TableReader sync_;
  uint32_t sample_ = 0;
  uint32_t landed_ = 0;
  kpix_time time_ = 0;
};

}  // namespace kpix::mp4
