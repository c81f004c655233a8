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
    const int above = at.mb_no - mb_width();
    const bool first = at.mb_x == 0, last = at.mb_x == mb_width() - 1;
    return (above >= segment_start ? K263TD_ABOVE : 0) |
           (!first && at.mb_no > segment_start ? K263TD_LEFT : 0) |
           (!first && above > segment_start ? K263TD_ABOVE_LEFT : 0) |
           (last                         ? K263TD_LAST_COLUMN
            : above + 1 >= segment_start ? K263TD_ABOVE_RIGHT
                                         : 0);
  }

  // The next macroblock. Its raster is clear between macroblocks, and its quantiser is the one in force.
  alignas(16) Macroblock mb = {};
  k263td_pic_header header = {};
  Syntax syntax = {};
  FrameBuffer frame;
  PredictorStore predictors;
  Array<MacroblockInfo> mb_info;
  bool in_picture = false;
  int segment = 0;  // of the current GOB or slice: from 1 in H.263 pictures, 0 in Sorenson pictures
  int segment_start = 0;
  kcmn_bsr bsr = {};
  const int variant;
};

}  // namespace kpix::h263
