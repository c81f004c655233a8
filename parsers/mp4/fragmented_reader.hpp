// Reading and seeking in a track whose samples are in movie fragments.
#pragma once

#include "parsers/mp4/fragment.hpp"

namespace kpix::mp4 {

class FragmentedReader {
 public:
  FragmentedReader(FileReader& file, Track& track)
      : file_(file),
        track_(track),
        fragment_(file, track),
        random_access_(file, track.random_access.entries) {}

  [[nodiscard]] bool start();

  int read(const FrameRequest& request);
  int seek(const kpix_time* target, int mode);
  // To the first key frame after the one that the last seek landed on.
  [[nodiscard]] bool step();

  // Both in the mode of the last seek().
  int seek_by_random_access(kpix_time target);
  int seek_by_segments(kpix_time target);

  kpix_time time() const { return time_at(ticks_); }
  // The current sample's; 0 when there is none.
  uint32_t description();

 private:
  struct AccessPoint {
    kpix_time time;
    uint64_t ticks;  // in the timescale of the index
    int64_t fragment_offset;
    uint32_t traf, run, sample;
  };

  struct Landing {
    int64_t fragment_offset = 0;
    uint64_t sample_number = 0;
    uint64_t ticks = 0;
  };

  kpix_time time_at(uint64_t ticks) const { return kmp4f_conv_time(ticks, track_.timescale); }
  const FragmentSample* current_sample();
  void advance();
  void skip_to(uint64_t sample_number);
  void note_landing();
  int finish_seek(kpix_time target);

  AccessPoint access_point_in(const uint8_t* entry) const;
  std::optional<AccessPoint> access_point(uint32_t index);
  std::optional<AccessPoint> choose_access_point(kpix_time target);
  bool extend_segments(kpix_time target);

  FileReader& file_;
  Track& track_;
  Fragment fragment_;
  TableReader random_access_;
  uint64_t ticks_ = 0;  // the current sample's decoding time
  int mode_ = KPIX_SEEK_AT_OR_BEFORE;
  Landing landing_;
};

}  // namespace kpix::mp4
