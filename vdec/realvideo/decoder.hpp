// The instance that all four versions share, and the stages that work on it.
#pragma once

#include "common/bit_reader.hpp"
#include "common/code_table.hpp"
#include "vdec/h263/deblock.hpp"
#include "vdec/h263/macroblock.hpp"
#include "vdec/realvideo/krvxxtd_tools.h"
#include "vdec/support/decoder.hpp"

namespace kpix::realvideo {

inline constexpr int kFailed = -1;
inline constexpr int kMaxMacroblocksAcross = 255;

// A RealVideo 3 or 4 macroblock has 16 luma blocks of 4 by 4, then 4 of U and 4 of V.
inline constexpr int kBlockValues = 16;
inline constexpr int kFirstChromaBlock = 16;
inline constexpr uint32_t kLumaPattern = 0xFFFF;

using Macroblock = krvxxtd_mb_state;

// The macroblock types of RealVideo 3 and 4.
enum MacroblockType {
  kIntra4x4,
  kIntra16x16,
  kInter8x8 = 3,
  kForward,
  kBackward,
  kSkipped,
  kDirect,
  kInter16x8,
  kInter8x16,
  kBoth,
  kInter16x16
};

// The segment table of a frame unit. An empty one stands for a single segment.
class Segments {
 public:
  static constexpr size_t kEntrySize = 8;

  Segments() = default;
  explicit Segments(Bytes table) : table_(table) {}

  size_t count() const { return std::max<size_t>(table_.size() / kEntrySize, 1); }
  size_t count_to_last_valid() const {
    size_t usable = count();
    while (usable > 0 && field(usable - 1, 0, 1) == 0) --usable;
    return usable;
  }
  // In bytes; all ones behind the last segment.
  uint32_t offset(size_t index) const { return field(index, 4, index == 0 ? 0 : UINT32_MAX); }

 private:
  uint32_t field(size_t index, size_t at, uint32_t otherwise) const {
    return index < table_.size() / kEntrySize ? load_be<uint32_t>(&table_[index * kEntrySize + at])
                                              : otherwise;
  }

  Bytes table_;
};

// Which macroblocks around the current one lie in the picture and in its slice.
struct Neighbours {
  bool left;
  bool above;
  bool above_right;
};

struct Decoder : Handle<fourcc_be("RVTD")> {
  int mb_count() const { return mb_w * mb_h; }
  bool has_macroblocks_left() const { return mb_index < mb_count(); }
  int32_t bytes_read() const {
    return static_cast<int32_t>(std::min((bits.position() + 7) / 8, bits.bytes().size()));
  }
  // Whether RealVideo 1 codes each DC against the one before it.
  bool has_dc_differences() const {
    return stream.version == KRVXXTD_RV10 && stream.version_word >= 0x10001000;
  }

  Neighbours neighbours(const Macroblock& mb) const {
    const int found = neighbours_in_segment(mb.mb_y * mb_w + mb.mb_x - slice_start, mb.mb_x, mb_w);
    return {(found & kMbLeft) != 0, (found & kMbAbove) != 0, (found & kMbAboveRight) != 0};
  }

  uint8_t* origin(int plane, int mb_x, int mb_y) const {
    const int size = plane == 0 ? kMacroblockSize : kMacroblockSize / 2;
    return frame.at(plane, mb_x * size, mb_y * size);
  }

  template <class Record>
  void locate(Record& mb) const {
    mb.mb_x = static_cast<uint8_t>(mb_index % mb_w);
    mb.mb_y = static_cast<uint8_t>(mb_index / mb_w);
  }

  void record_macroblock() { mb_info[mb_index++] = {slice_number, static_cast<uint8_t>(qp)}; }

  // Records the current macroblock and moves `mb` on.
  template <class Record>
  void advance(Record& mb) {
    record_macroblock();
    if (++mb.mb_x == mb_w) {
      mb.mb_x = 0;
      ++mb.mb_y;
    }
  }

  // Frame memory for `pic`, and its first macroblock. 0, KRVXXTD_FRAME_ALLOCATED or a kpixcd_err.
  int begin_picture();
  void end_picture(kpixcd_bs_info& info);

  Owner<Macroblock> state;
  bool header_done = false;
  krvxxtd_stream_info stream = {};
  int (*decode_picture)(Decoder&, Bytes, kpixcd_bs_info&) = nullptr;

  FrameBuffer frame;
  int mb_w = 0;
  int mb_h = 0;
  Array<h263::MacroblockInfo> mb_info;
  int pictures_begun = 0;  // counted up to 2
  int32_t pic_counter = 0;
  bool ec_pending = false;

  Segments segments;
  BitReader bits;
  krvxxtd_pic_info pic = {};
  // Those two at the first macroblock.
  BitReader first_bits;
  krvxxtd_pic_info first_pic = {};
  int mb_index = 0;
  int slice_start = 0;
  uint8_t slice_number = 0;
  int qp = 0;

  // RealVideo 1 and 2.
  krvxxtd_opts opts = {};
  const CodeTable<>* dc_size_codes = nullptr;  // luma, chroma
  PredictorStore predictors;

  // RealVideo 3 and 4.
  krvxxtd_db db = {};
  const krvxxtd_motion* motion = nullptr;
  size_t next_segment = 0;
  size_t usable_segments = 0;
  size_t segment_end = 0;  // in bits
  uint8_t modes_above[kMaxMacroblocksAcross][4] = {};
  uint8_t modes_left[4] = {};
};

// headers.cpp

// False for a header that names no version.
bool read_stream_header(Bytes unit, krvxxtd_stream_info& stream);
// The first slice's header fills `pic`; a later one must agree with it.
bool read_rv10_slice_header(BitReader& bits, bool first, const Decoder& decoder, krvxxtd_pic_info& pic);
bool read_rv20_slice_header(BitReader& bits, bool first, const Decoder& decoder, krvxxtd_pic_info& pic);
bool read_rv34_slice_header(BitReader& bits, bool first, const Decoder& decoder, krvxxtd_pic_info& pic);
bool set_up_rv12_picture(const krvxxtd_stream_info& stream, krvxxtd_pic_info& pic, krvxxtd_opts& opts);

// The picture decodes, which answer as krvxxtd_bs does.
int decode_rv12_picture(Decoder& decoder, Bytes data, kpixcd_bs_info& info);
int decode_rv34_picture(Decoder& decoder, Bytes data, kpixcd_bs_info& info);

// The stages of a RealVideo 3 or 4 macroblock.
void clear_levels(Macroblock& mb);
bool read_rv30_modes(BitReader& bits, const uint8_t* above, const uint8_t* left, uint8_t* modes);
void read_rv40_modes(BitReader& bits, const uint8_t* above, const uint8_t* left, uint8_t* modes);
// From levels to residuals; `cbp` gains the blocks that have only a DC.
void restore_residuals(Macroblock& mb, bool is_rv40);
// The residuals of uncoded blocks must be zero.
bool reconstruct_intra(const Decoder& decoder, const Macroblock& mb);

// The instance and state of an exported macroblock step; false when either is missing.
struct Step {
  Step(void* instance, Macroblock* state) : decoder(handle_cast<Decoder>(instance)), mb(state) {
    if (decoder && !mb) mb = decoder->state.get();
  }

  explicit operator bool() const { return decoder && mb; }
  bool is_in_frame() const { return mb->mb_x < decoder->mb_w && mb->mb_y < decoder->mb_h; }

  Decoder* decoder;
  Macroblock* mb;
};

}  // namespace kpix::realvideo
