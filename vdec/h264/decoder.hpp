// The decoder's instance, and the stages that work on it.
#pragma once

#include "common/bit_reader.hpp"
#include "platform/targets.hpp"
#include "vdec/h264/cabac_engine.hpp"
#include "vdec/h264/macroblock.hpp"
#include "vdec/h264/scaling.hpp"
#include "vdec/support/borrowed_bits.hpp"
#include "vdec/support/decoder.hpp"

namespace kpix::h264 {

inline constexpr int kRefused = -1;

constexpr int result_of(bool accepted) { return accepted ? 0 : kRefused; }

// Table 7-1.
enum NalType {
  kNalSlice = 1,
  kNalIdrSlice = 5,
  kNalSei = 6,
  kNalSps = 7,
  kNalPps = 8,
  kNalDelimiter = 9,
  kNalFiller = 12,
  kNalPrefix = 14
};

enum SliceType { kSliceP, kSliceB, kSliceI };

// disable_deblocking_filter_idc.
enum FilterSwitch { kFilterAll, kFilterNothing, kFilterWithinSlices };

// Table D-8.
enum FramePacking { kSideBySide = 3, kTopAndBottom = 4 };

// slice_group_map_type.
enum MapType { kInterleaved, kDispersed, kForeground, kBoxOut, kRasterScan, kWipe, kExplicit };

struct Picture {
  // Kernels read round a block whether or not it has neighbours there, so the frame has rows to spare above.
  static constexpr int kMargin = 4;

  int mb_count() const { return mb_width * mb_height; }

  uint8_t* luma(int mb_x, int mb_y) const {
    return frame.at(0, mb_x * kMacroblockSize, mb_y * kMacroblockSize + kMargin);
  }
  uint8_t* chroma(int plane, int mb_x, int mb_y) const {
    return frame.at(plane, mb_x * kChromaSize, mb_y * kChromaSize + kMargin / 2);
  }

  FrameBuffer frame;
  int mb_width, mb_height;
  int mbs_left;  // 0 when no picture is in progress
  Array<k264td_mb_info> info;
  Array<Border> borders;        // of the last macroblock in each column
  Array<uint8_t> slice_groups;  // empty until a slice of the picture needs them
};

// Where the samples of a macroblock start.
struct Samples {
  Samples(const Picture& picture, int mb_x, int mb_y)
      : luma(picture.luma(mb_x, mb_y)),
        cb(picture.chroma(1, mb_x, mb_y)),
        cr(picture.chroma(2, mb_x, mb_y)),
        luma_stride(picture.frame.luma_stride),
        chroma_stride(picture.frame.chroma_stride) {}

  uint8_t *luma, *cb, *cr;
  ptrdiff_t luma_stride, chroma_stride;
};

// The NAL unit at the start of `data`.
struct Unit {
  size_t size;    // in `data`
  Bytes payload;  // without emulation prevention bytes; empty when memory ran out
};
// The payload is `data`'s first bytes, rewritten in place where `writable` points to them, or else `data`
// itself when it has no emulation prevention byte, or `scratch`.
Unit extract_unit(Bytes data, uint8_t* writable, Array<uint8_t>& scratch);

// Puts the set that the reader stands before into the list. A faulty set with a known id is ignored.
[[nodiscard]] bool store_parameter_set(kcmn_bsr& reader, k264td_sps*& list);
[[nodiscard]] bool store_parameter_set(kcmn_bsr& reader, k264td_pps*& list);

// From the slice header, where the instance's reader stands, up to the first macroblock.
[[nodiscard]] bool begin_slice(k264td_handle& decoder, const k264td_nal_hdr& nal);
[[nodiscard]] bool decode_macroblocks(k264td_handle& decoder);

void deblock(const Picture& picture, const k264td_slice_hdr& slice, const k264td_pps& pps);

// A CAVLC slice's data, and the levels of one block in the order they come: a block's reader reaches both
// through one pointer. The levels stay here rather than in the frame of each block's call, which would cost
// that call a guard on its stack.
struct CavlcData {
  BitReader bits;
  int levels[16];
};

// The most bits that a 4x4 block takes under CAVLC (9.2): a coeff_token of at most 16 bits, 3 signs of
// trailing ones, 16 level codes of at most 48 bits (a level_prefix of at most 25 zeros and its 1, and a
// suffix of at most 22 bits), a total_zeros code of at most 9 bits and 15 run_before codes of at most 11
// bits. A code that is not valid takes no bits.
inline constexpr size_t kMostCavlcBlockBits = 16 + 3 + 16 * 48 + 9 + 15 * 11;

// The most bits that an intra macroblock takes under CAVLC (7.3.5). Its head holds four Exp-Golomb codes,
// mb_type, intra_chroma_pred_mode, coded_block_pattern and mb_qp_delta, each of at most 63 bits (the reader
// ends a code at 32 leading zeros), transform_size_8x8_flag, and 16 prediction modes of at most 4 bits. Its
// residual holds at most 27 blocks: luma DC, 16 luma blocks (or 16 quarters of 8x8 blocks), 2 chroma DC and 8
// chroma AC. I_PCM takes at most 7 bits of alignment and 384 bytes behind mb_type, fewer.
inline constexpr size_t kMostCavlcMacroblockBits = 4 * 63 + 1 + 16 * 4 + 27 * kMostCavlcBlockBits;

// The bytes from a macroblock's first byte that its reader may load: 8 bytes at a time, from any bit that the
// macroblock reaches.
inline constexpr size_t kCavlcReach = kMostCavlcMacroblockBits / 8 + 1 + 8;

// Where a CAVLC slice's reader loads without a test of its own: one test at each macroblock's start makes
// sure that kCavlcReach bytes lie ahead, else the reader moves to a copy of the slice's last bytes with zeros
// behind them.
struct CavlcRoom {
  size_t bytes;  // that may be loaded from the start of the reader's data
  size_t base;   // bits of the slice before the reader's data
  uint8_t tail[2 * kCavlcReach];
};

}  // namespace kpix::h264

struct k264td_handle : kpix::Handle<kpix::fourcc_be("64TD")> {
  ~k264td_handle() {
    k264td_pps_free_all(&pps_list);
    k264td_sps_free_all(&sps_list);
  }

  bool length_prefixed;
  int frame_packing;
  int pictures_begun;  // in this call
  k264td_sps* sps_list;
  k264td_pps* pps_list;

  // The current unit.
  kcmn_bsr reader;
  kpix::Array<uint8_t> unescaped;

  // The current slice. Its sets are null once a new set may have replaced one.
  k264td_slice_hdr slice;
  bool at_macroblock;  // `mb` is one of the picture's that is still to be decoded
  const k264td_sps* sps;
  const k264td_pps* pps;
  kpix::h264::CavlcData cavlc;
  size_t stop_bit;
  k264td_cabac cabac;
  k264td_mb_ctx mb;

  kpix::h264::Picture picture;
  kpix::h264::Scaling scaling;
  kpix::h264::CavlcRoom cavlc_room;
};
