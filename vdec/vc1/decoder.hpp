// A VC-1 decoder instance.
#pragma once

#include "vdec/vc1/macroblock.hpp"

namespace kpix::vc1 {

// Operations that answer an int answer a kpixcd_err.
class Decoder : public Handle<fourcc_be("C1TD")> {
 public:
  // decoder.cpp: the layers above the picture.
  int decode(Bytes data);
  int deliver(kpixcd_param* param, kimgp_image* out, kpixcd_result* res) const;
  int set_unit(Bytes unit);
  int take_sequence_header();
  int take_entry_point();

  // picture.cpp
  int start_picture();
  void end_picture() { mbs_left_ = 0, has_macroblock_ = false; }
  bool decode_rows(int end_row, bool filtered);
  bool read_macroblock();
  void store_residuals();
  void draw_macroblock();
  void smooth_macroblock();
  void filter_complete_rows();

  const Sequence& sequence() const { return sequence_; }
  const FrameBuffer& frame() const { return frame_; }
  bool has_macroblock() const { return has_macroblock_; }
  bool has_macroblocks_left() const { return mbs_left_ > 0; }

 private:
  enum class State { kNoSequence, kSimple, kAdvanced, kRefused };

  int take_sequence_layer(Bytes layer);
  int decode_simple(Bytes data);
  int decode_units(Bytes data);
  int decode_advanced_picture(Bytes following);

  int allocate();
  bool start_slice();
  void draw_levels();
  void finish_smoothing(int mb_x);
  int16_t* residuals(int plane, int mb_x) const;

  State state_ = State::kNoSequence;
  Sequence sequence_;
  PictureHeader picture_;
  BitReader bits_;
  Array<uint8_t> unescaped_;

  FrameBuffer frame_;
  Array<uint8_t> bitplanes_;
  MacroblockReader reader_{sequence_, picture_};
  Macroblock mb_;
  bool has_macroblock_ = false;
  int mbs_left_ = 0;
  int slice_row_ = 0;

  // For overlap smoothing: a row of macroblocks below the last two lines of the row before, and for each
  // column whether the macroblocks of those two rows take part.
  struct OverlapFlags {
    bool above;
    bool own;
  };
  AlignedBlock<int16_t> residuals_;
  ptrdiff_t residual_stride_ = 0;
  Array<OverlapFlags> overlap_flags_;
};

// The largest picture, in macroblocks.
inline constexpr int kMaxSide = 241;

inline bool has_supported_size(const Sequence& sequence) {
  return std::min(sequence.mb_w(), sequence.mb_h()) >= 1 &&
         std::max(sequence.mb_w(), sequence.mb_h()) <= kMaxSide;
}

}  // namespace kpix::vc1
