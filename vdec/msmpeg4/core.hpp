// What the MS-MPEG4 v3, WMV7 and WMV8 decoders have in common: an instance's state and the walk over its
// data.
#pragma once

#include "vdec/msmpeg4/kmp43td_tools.h"
#include "vdec/support/acdc_prediction.hpp"
#include "vdec/support/borrowed_bits.hpp"
#include "vdec/support/decoder.hpp"
#include "vdec/support/wmv_codes.hpp"

namespace kpix::msmpeg4 {

enum class Format { kV3, kWmv7, kWmv8 };

inline constexpr int kIntra = 0;
inline constexpr size_t kSizeBytes = 4;

// Pairs are luma, then chroma.
struct PictureSyntax {
  int type = kIntra;
  int quant = kMinQuantiser;
  int dc_scale[2] = {8, 8};
  int grey_dc[2] = {128, 128};  // the level of a missing neighbour
  int ac_choice[2] = {};
  bool dc_table = false;
  bool tables_by_macroblock = false;
  int slice_rows = 0;  // 0: the picture is predicted as a whole
  wmv::EscapeSizes escape_sizes;
};

constexpr int grey_level(int dc_scale) { return (kDefaultDc + dc_scale / 2) / dc_scale; }

inline PredictorStore* store_of(const kmp43td_acdc* acdc) {
  return acdc ? static_cast<PredictorStore*>(acdc->store) : nullptr;
}

// A table choice is coded 0, 10 or 11.
inline int read_choice(BitReader& bits) { return bits.flag() ? 1 + bits.flag() : 0; }

// Nothing but padding is left.
inline bool is_exhausted(const BitReader& bits) { return bits.bits_left() < 8 && bits.peek(8) == 0; }

struct Core {
  explicit Core(Format its_format) : format(its_format) {}
  ~Core() { kmp43td_acdc_delete(&acdc); }

  // Takes the size from the start of the frame data, and allocates for it. Both give 0 or a kpixcd_err.
  [[nodiscard]] int start_frame(Bytes data);
  [[nodiscard]] int allocate();

  void start_picture(int quant, kmp43td_mb& mb);
  // Makes the macroblocks from that one on grey.
  void fill_from(int mb_x, int mb_y) const;
  // What a picture function says of the picture just read.
  kpixcd_bs_info report();

  // These are 0 unless all memory is there.
  int mb_width() const { return frame.width / kMacroblockSize; }
  int mb_height() const { return frame.height / kMacroblockSize; }
  bool contains(const kmp43td_mb* mb) const { return mb && mb->mb_x < mb_width() && mb->mb_y < mb_height(); }
  PredictorStore& predictors() const { return *store_of(&acdc); }

  const Format format;
  int width = 0;
  int height = 0;
  int pictures = 0;
  PictureSyntax syntax;
  kcmn_bsr bsr = {};
  kmp43td_acdc acdc = {};
  Array<uint8_t> patterns;  // the latest of each column
  int corner_pattern = 0;
  FrameBuffer frame;
};

using PictureFunction = int (*)(void* instance, const uint8_t* data, int len, void* spare,
                                kpixcd_bs_info* info);

// Decodes and delivers the first of the length-prefixed `units`; the result is the decode call's.
int decode_first_unit(Core& core, PictureFunction decode, void* instance, Bytes units, kpixcd_param* param,
                      kimgp_image* out, kpixcd_result* res);

// The decode call for data in which the units follow the size.
int decode_frame(Core* core, PictureFunction decode, void* instance, const kpix_frame* frame,
                 kpixcd_param* param, kimgp_image* out, kpixcd_result* res);

// Checks the arguments of a picture function, clears `info` and sets the reader on the unit.
[[nodiscard]] int start_unit(Core* core, const uint8_t* data, int len, kpixcd_bs_info* info);

// The instance, if its frame has that macroblock.
template <class Decoder>
Decoder* decoder_for(void* instance, const kmp43td_mb* mb) {
  Decoder* decoder = handle_cast<Decoder>(instance);
  return decoder && decoder->contains(mb) ? decoder : nullptr;
}

template <class Decoder>
int get_parts(void* instance, kmp43td_parts* parts) {
  Decoder* decoder = handle_cast<Decoder>(instance);
  if (!decoder || !parts) return -1;
  *parts = {reinterpret_cast<kmp43td_mb*>(&decoder->mb), &decoder->bsr, &decoder->acdc, &decoder->frame};
  return 0;
}

}  // namespace kpix::msmpeg4
