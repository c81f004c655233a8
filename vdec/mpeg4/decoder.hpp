// The state of an MPEG-4 Part 2 decoder, and its macroblock readers.
#pragma once

#include "vdec/mpeg4/headers.hpp"
#include "vdec/mpeg4/prediction.hpp"

namespace kpix::mpeg4 {

// What a macroblock has in front of its texture.
struct MacroblockHeader {
  int16_t dc[kBlocks];  // with data partitioning
  uint8_t mcbpc;
  uint8_t cbpy;
  uint8_t quant;
  bool ac_pred;
  bool has_dc_codes;  // else the DC is the first of the coefficients
};

struct Decoder : Handle<fourcc_be("4VTD")> {
  int mb_width() const { return frame.width / kMacroblockSize; }
  int mb_height() const { return frame.height / kMacroblockSize; }
  int mb_count() const { return mb_width() * mb_height(); }

  // Makes the memory fit the layer, and starts at the first macroblock. 0 or a kpixcd_err.
  [[nodiscard]] int begin_picture();

  alignas(16) Macroblock mb = {};
  Headers headers;
  FrameBuffer frame;
  Prediction prediction;
  int packet_start = 0;  // the first macroblock of the current video packet or GOB
  // The first two partitions of the current packet, whose macroblocks end at partition_end.
  Array<MacroblockHeader> partition;
  int partition_end = 0;
  kcmn_bsr bsr = {};
};

// Each reads the macroblock at mb's position into its cleared raster; see the exported forms.
enum MacroblockResult { kDamaged = -1, kRead = 0, kOnlyStuffing = 1 };
MacroblockResult read_macroblock(Decoder& decoder, BitReader& bits, Macroblock& mb);
MacroblockResult read_partitioned_macroblock(Decoder& decoder, BitReader& bits, Macroblock& mb);
MacroblockResult read_short_header_macroblock(Decoder& decoder, BitReader& bits, Macroblock& mb);

// Reads a packet header from behind its resync marker, and moves `mb` to its first macroblock.
[[nodiscard]] bool begin_packet(Decoder& decoder, BitReader& bits, Macroblock& mb);

}  // namespace kpix::mpeg4
