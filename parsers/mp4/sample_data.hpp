// The bytes of one sample.
#pragma once

#include "parsers/mp4/track.hpp"
#include "parsers/support/nal_units.hpp"

namespace kpix::mp4 {

struct Extent {
  int64_t offset = 0;
  uint32_t size = 0;
};

// How much of a sample a read takes.
enum class Reach {
  kWhole,
  // Of an H.264 sample that is not encrypted, the NAL units in front of its first slice, where its parameter
  // sets and SEI messages stand (ITU-T H.264, 7.4.1.2.3). Other samples are whole.
  kBeforeFirstSlice,
};

// The arguments of a get_frm operation.
struct FrameRequest {
  uint8_t* buffer;
  int capacity;
  int* length;
  kpix_time* start;
  kpix_time* end;
  Reach reach = Reach::kWhole;
};

// Goes through the length-prefixed NAL units of a sample (ISO/IEC 14496-15, 4.3.2).
class NalUnits {
 public:
  NalUnits(FileReader& file, Extent sample, int length_size)
      : file_(file),
        next_(sample.offset),
        left_(sample.size),
        length_size_(static_cast<uint32_t>(length_size)) {}

  // The next unit's size, with the file at its first byte; nothing at the end and on failure.
  std::optional<uint32_t> next();
  // 0 or a kmp4fd_result.
  int status() const { return status_; }

 private:
  FileReader& file_;
  int64_t next_;
  uint32_t left_;
  uint32_t length_size_;
  int status_ = KPIX_PARSER_OK;
};

// The sample's length as it is handed out, or a kmp4fd_result. With a buffer it is read, too.
int read_sample(FileReader& file, const Track& track, Extent sample, uint8_t* buffer, int capacity,
                Reach reach = Reach::kWhole);

// Judges by the sample's first bytes.
bool looks_like_key_frame(FileReader& file, const Track& track, Extent sample);

}  // namespace kpix::mp4
