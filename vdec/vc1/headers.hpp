// The sequence, entry-point and picture layers, as far as an I picture depends on them.
#pragma once

#include "common/arithmetic.hpp"
#include "common/bit_reader.hpp"
#include "vdec/support/decoder.hpp"
#include "vdec/support/wmv_codes.hpp"

namespace kpix::vc1 {

inline constexpr size_t kSequenceLayerSize = 36;

enum class Quantizer { kImplicit, kExplicit, kNonUniform, kUniform };

struct Sequence {
  int mb_w() const { return divide_up(width, kMacroblockSize); }
  int mb_h() const { return divide_up(height, kMacroblockSize); }

  bool advanced = false;
  int max_width = 0;
  int max_height = 0;
  int width = 0;
  int height = 0;
  int hrd_buckets = 0;
  int dquant = 0;
  Quantizer quantizer = Quantizer::kImplicit;
  bool loop_filter = false;
  bool overlap = false;
  // These only say which fields a picture header has.
  bool multires = false;
  bool extended_mv = false;
  bool range_reduction = false;
  bool b_frames = false;
  bool interpolation = false;
  bool postproc = false;
  bool pulldown = false;
  bool frame_counter = false;
  bool pan_scan = false;
};

// One bit a macroblock, a byte each.
struct Bitplane {
  uint8_t* bits = nullptr;
  bool raw = true;  // each macroblock carries its own bit
};

// 8.7.
void read_bitplane(BitReader& bits, int mb_w, int mb_h, Bitplane& plane);

enum class Overlap { kNone, kAll, kByMacroblock };
enum class QuantSource { kPicture, kEdges, kOneBit, kDifference };
enum PictureEdge { kLeftEdge = 1, kTopEdge = 2, kRightEdge = 4, kBottomEdge = 8 };

struct PictureHeader {
  bool intra = false;
  bool range_reduced = false;
  bool reduced_resolution = false;
  int quant = 0;
  int half_step = 0;
  bool uniform = false;
  int intra_offset = 0;
  Overlap overlap = Overlap::kNone;
  QuantSource quant_source = QuantSource::kPicture;
  int alt_edges = 0;
  int alt_quant = 0;
  const wmv::AcSet* ac_sets[2] = {};  // luma, chroma
  int dc_table = 0;
  Bitplane ac_prediction;
  Bitplane overlap_flags;
};

// Annex L.
bool is_sequence_layer(Bytes data);

// These answer a kpixcd_err.
int read_sequence_layer(Bytes layer, Sequence& sequence);
int read_sequence_header(BitReader& bits, Sequence& sequence);
int read_entry_point(BitReader& bits, Sequence& sequence);

// Stops at the type of a picture that is not intra. `planes` has room for two bitplanes.
[[nodiscard]] bool read_picture_header(BitReader& bits, const Sequence& sequence, uint8_t* planes,
                                       PictureHeader& picture);

}  // namespace kpix::vc1
