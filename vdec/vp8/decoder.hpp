// The state of a VP8 decoder, and its stages. Each macroblock goes through all of them at once. Prediction
// keeps its own copy of the unfiltered neighbours, so the frame is written only by the loop filter.
#pragma once

#include <optional>

#include "vdec/support/decoder.hpp"
#include "vdec/vp8/bool_decoder.hpp"
#include "vdec/vp8/edge_filters.hpp"
#include "vdec/vp8/intra_pred.hpp"
#include "vdec/vp8/transform.hpp"

namespace kpix::vp8 {

inline constexpr int kSegments = 4, kMaxPartitions = 8, kMaxLevel = 63, kDeltaBits = 4;

enum BlockType { kLumaAfterY2, kY2, kChromaBlock, kLumaWithDc, kBlockTypes };

// The upper and the lower half of luma, then Cb and Cr.
inline constexpr int kGroups = 3, kChromaGroup = 2;

// All that reading a token needs to know of its place in the scan.
struct ScanStep {
  uint8_t probs[3][11];  // by context
  uint8_t index;
  uint8_t offset;  // of the coefficient from its block's first
};

// The probabilities of a block's first two bools, a byte for each context. Held in registers, they let a
// block start without a load that waits for its context.
struct Openers {
  uint32_t more, not_zero;
};

// What a macroblock leaves to the next one below it, or to its right.
struct Contexts {
  uint8_t b_modes[4];
  // Whether the blocks had tokens: a bit for each column, or row, of blocks.
  uint8_t luma, chroma, y2;
};

struct Column {
  U8 luma, chroma;  // the unfiltered row above
  Contexts contexts;
};

struct Factors {
  int16_t dc, ac;
};

struct Quantiser {
  Factors luma, y2, chroma;
};

// What the loop filter needs to know of a macroblock.
struct FilterNote {
  uint8_t segment : 2;
  bool subblocks : 1, inner_edges : 1;
};

struct LevelLimits {
  Limits macroblock, inner;
};

// The last four columns of the macroblock filtered last, as the filter of its right neighbour's left edge
// takes them: luma in the lower 16 bytes of each, then Cb and Cr. Only builds whose vectors hold 32 bytes
// keep them, and only from a macroblock that they filtered.
struct LeftColumns {
  const uint8_t* right = nullptr;  // the luma of the macroblock that may take them
  alignas(32) uint8_t at[4][32];
};

struct Readers {
  BoolDecoder modes;
  BoolDecoder tokens[kMaxPartitions];
};

}  // namespace kpix::vp8

struct kvp8td_mb_work {
  int x, y;
  kpix::vp8::Place place;
  kvp8td_mode_info modes;
  kpix::vp8::Contexts left;
  kpix::vp8::Neighbours luma, chroma;
  // The end positions of a group's blocks, or-ed: above 1 when any has more than a DC coefficient.
  uint8_t ends[kpix::vp8::kGroups];
  // Both are cleared as they are transformed.
  kpix::vp8::Coefficients coefficients[kpix::vp8::kGroups];
  alignas(16) int16_t y2[kpix::vp8::kBlockValues];
  kpix::vp8::Residuals residuals[kpix::vp8::kGroups];
  kpix::vp8::Samples samples;
};

struct kvp8td_handle : kpix::Handle<kpix::fourcc_be("P8TD")> {
  kvp8td_frame_hdr hdr;
  kpix::vp8::Readers readers, first_readers;
  kpix::vp8::ScanStep scans[kpix::vp8::kBlockTypes][kpix::vp8::kBlockValues + 1];
  kpix::vp8::Openers openers[kpix::vp8::kBlockTypes];
  kpix::vp8::Quantiser quantisers[kpix::vp8::kSegments];
  kpix::vp8::LevelLimits limits[kpix::vp8::kMaxLevel + 1];
  uint8_t levels[kpix::vp8::kSegments][2];  // without and with subblock modes
  kvp8td_mb_work mb;

  int mb_cols, mb_rows;
  kpix::FrameBuffer frame;
  kpix::AlignedBlock<kpix::vp8::Column> columns;
  kpix::AlignedBlock<kpix::vp8::FilterNote> notes;
  // Behind the rest, which so keeps the offsets that 32-bit ARM reaches in one instruction.
  kpix::vp8::LeftColumns left_columns;
};

namespace kpix::vp8 {

using Decoder = kvp8td_handle;

// header.cpp

// 9.1.
struct KeyFrame {
  int width, height;
  bool shown;
  Bytes partitions;
  size_t first_size;
};

// Empty for an inter frame or a damaged one.
std::optional<KeyFrame> parse_key_frame(Bytes payload);
void read_header(Decoder& decoder, const KeyFrame& frame);
void read_partitions(Decoder& decoder, Bytes behind_first);

// modes.cpp

void read_key_modes(Decoder& decoder);
void read_inter_frame_modes(Decoder& decoder);

// tokens.cpp

void prepare_scans(Decoder& decoder);
// The number of scan positions that were read.
int read_tokens(Decoder& decoder);

inline BoolDecoder& token_reader(Decoder& decoder) {
  return decoder.readers.tokens[decoder.mb.y & ((1 << decoder.hdr.part_log2) - 1)];
}

// reconstruct.cpp

void prepare_quantisers(Decoder& decoder);
void transform_macroblock(Decoder& decoder);
// Into the work block's samples.
void reconstruct_macroblock(Decoder& decoder, bool with_residual);

// loop_filter.cpp

void prepare_limits(Decoder& decoder);
void prepare_levels(Decoder& decoder, int frame_level);
// Writes the samples to their place, and filters them.
void filter_macroblock(Decoder& decoder, const Samples& samples, const Place& place, FilterNote note);
// Filters the whole frame again, at the levels prepared.
void filter_frame(Decoder& decoder);

// decoder.cpp

Place place_of(const Decoder& decoder, int x, int y);
// Predicts, writes and moves on; false after the last macroblock, which the first follows.
bool finish_macroblock(Decoder& decoder, bool has_residual);
// False for a frame that is mostly made up of the zeros behind its data.
bool decode_macroblocks(Decoder& decoder);

}  // namespace kpix::vp8
