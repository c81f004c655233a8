// The state of an H.263 decoder.
#pragma once

#include "vdec/h263/deblock.hpp"
#include "vdec/h263/macroblock.hpp"
#include "vdec/support/decoder.hpp"

namespace kpix::h263 {

struct Decoder : Handle<fourcc_be("63TD")> {
  explicit Decoder(int data_variant) : variant(data_variant) {}

  int mb_width() const { return frame.width / kMacroblockSize; }
  int mb_height() const { return frame.height / kMacroblockSize; }
  int mb_count() const { return mb_width() * mb_height(); }

  // The k263td_neighbour bits of a macroblock of the current segment.
  int neighbours_of(const Macroblock& at) const {
    return neighbours_in_segment(at.mb_no - segment_start, at.mb_x, mb_width()) |
           (at.mb_x + 1 == mb_width() ? K263TD_LAST_COLUMN : 0);
  }

  // The next macroblock. Its raster is clear between macroblocks, and its quantiser is the one in force.
  alignas(16) Macroblock mb = {};
  k263td_pic_header header = {};
  Syntax syntax = {};
  FrameBuffer frame;
  PredictorStore predictors;
  Array<MacroblockInfo> mb_info;
  bool in_picture = false;
  int pictures_begun = 0;  // in this call
  int segment = 0;         // of the current GOB or slice: from 1 in H.263 pictures, 0 in Sorenson pictures
  int segment_start = 0;
  kcmn_bsr bsr = {};
  const int variant;
};

}  // namespace kpix::h263
