// A look at the parameter sets before the decoder library allocates by them.
#pragma once

#include "common/bytes.hpp"

namespace kpix::hevc {

class Screen {
 public:
  void start_frame() {
    table_samples_ = 0;
    in_picture_ = false;
  }

  // Whether these NAL units behind start codes may go to the library.
  bool admits(Bytes units);

 private:
  bool admits_sequence(Bytes payload);

  int64_t largest_picture_ = 0;
  int64_t table_samples_ = 0;
  bool in_picture_ = false;
};

}  // namespace kpix::hevc
