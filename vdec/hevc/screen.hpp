// A look at the headers before the decoder library allocates by them.
#pragma once

#include "common/memory.hpp"
#include "vdec/hevc/headers.hpp"

namespace kpix::hevc {

class Screen {
 public:
  void start_frame() {
    table_samples_ = 0;
    picture_begun_ = false;
  }

  // Whether these NAL units behind start codes may go to the library.
  bool admits(Bytes units);

 private:
  bool admits_sequence_set(BitReader bits);
  bool admits_picture_set(BitReader bits);
  bool admits_first_slice(BitReader bits, bool idr) const;

  Owner<SequenceSet> sequence_sets_[kMaxSequenceSets];
  std::optional<PictureSet> picture_sets_[kMaxPictureSets];
  int64_t largest_picture_ = 0;
  int64_t table_samples_ = 0;
  // Decoding ends with the first random-access picture, so the sets that follow it do not take effect.
  bool picture_begun_ = false;
};

}  // namespace kpix::hevc
