// The headers of ISO/IEC 14496-2, 6.2. A reader that has a start code is entered at it.
#pragma once

#include "common/arithmetic.hpp"
#include "common/bit_reader.hpp"
#include "vdec/support/decoder.hpp"
#include "vdec/support/macroblock.hpp"

namespace kpix::mpeg4 {

enum ReadResult { kMalformed = -1, kAccepted = 0, kRefused = 1 };

inline constexpr int kStartCodeBits = 32;
inline constexpr int kResyncMarkerBits = 17;

// Weights row by row.
using Matrix = std::array<uint16_t, kBlockCoefficients>;

// What intra VOPs need of a video object layer.
struct Layer {
  int mb_width() const { return divide_up(width, kMacroblockSize); }
  int mb_height() const { return divide_up(height, kMacroblockSize); }

  int width = 0;
  int height = 0;
  int time_inc_bits = 1;
  int estimation_bits = 0;  // of complexity estimation in an intra VOP's header
  bool quant_type = false;
  bool resync_marker_disable = false;
  bool data_partitioned = false;
  bool reversible_vlc = false;
  Matrix intra_matrix = {};
};

struct Headers {
  int vo_verid = 1;
  Layer layer;
  bool vop_coded = false;
  int intra_dc_vlc_thr = 0;
  int quant = 0;  // the one in force
  int mbs_per_gob = 0;
};

ReadResult read_sequence(BitReader& bits, Headers& headers);
ReadResult read_visual_object(BitReader& bits, Headers& headers);
ReadResult read_layer(BitReader& bits, Headers& headers);
ReadResult read_group(BitReader& bits, Headers& headers);
ReadResult read_user_data(BitReader& bits, Headers& headers);
ReadResult read_vop(BitReader& bits, Headers& headers);
ReadResult read_short_header(BitReader& bits, Headers& headers);

// From behind the resync marker. Gives the number of the packet's first macroblock, or -1.
int read_packet_header(BitReader& bits, Headers& headers, int mb_count);

// The stuffing up to the next byte boundary is a 0 and then ones: at least one bit.
inline int stuffing_length(const BitReader& bits) { return 8 - static_cast<int>(bits.position() % 8); }
inline uint32_t stuffing_bits(int length) { return (1u << (length - 1)) - 1; }

// Stops behind the first wrong bit.
ReadResult read_stuffing(BitReader& bits);
ReadResult read_short_header_tail(BitReader& bits);

}  // namespace kpix::mpeg4
