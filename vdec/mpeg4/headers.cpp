/*
 * Turns the headers in front of a picture into the fields of Headers, each function leaving the
 * bit reader behind what it has read. A layer has to be read before a VOP, whose time stamp and
 * complexity fields have lengths that the layer sets. The quantiser and the DC threshold are set
 * by each coded VOP and may be replaced by packet headers inside it. The picture, packet and layer
 * readers look at bits.ok() once, behind their fields, so values read past the end of the data are
 * turned down there.
 */
#include "vdec/mpeg4/headers.hpp"

#include "vdec/support/macroblock_codes.hpp"

namespace kpix::mpeg4 {
namespace {

constexpr unsigned kIntraVop = 0;
constexpr int kShortStartCodeBits = 22;

// ISO/IEC 14496-2, 6.3.3.
constexpr Matrix kDefaultIntraMatrix = {
    8,  17, 18, 19, 21, 23, 25, 27,  //
    17, 18, 19, 21, 23, 25, 27, 28,  //
    20, 21, 22, 23, 24, 26, 28, 30,  //
    21, 22, 23, 24, 26, 28, 30, 32,  //
    22, 23, 24, 26, 28, 30, 32, 35,  //
    23, 24, 26, 28, 30, 32, 35, 38,  //
    25, 26, 28, 30, 32, 35, 38, 41,  //
    27, 28, 30, 32, 35, 38, 41, 45,  //
};

// Accepts whatever stuffing it passes. That is 3 bits at bit 5 of a byte and a whole byte on a
// boundary, unless the 24-bit prefix of a start code already comes next.
ReadResult next_start_code(BitReader& bits) {
  if (bits.peek(24) != 1) bits.skip(stuffing_length(bits));
  return kAccepted;
}

// Skips fields that each have a marker bit behind them.
bool skip_marked(BitReader& bits, std::initializer_list<int> lengths) {
  for (const int length : lengths) {
    bits.skip(length);
    if (!bits.flag()) return false;
  }
  return true;
}

bool skip_time(BitReader& bits, const Layer& layer) {
  while (bits.flag()) continue;  // modulo_time_base
  // A marker, the time increment and another marker. The increment's length comes from the layer,
  // so a wrong time_inc_bits would shift all fields behind it.
  return bits.flag() && skip_marked(bits, {layer.time_inc_bits});
}

// A version number and a priority, if a flag says so.
int read_version(BitReader& bits, int otherwise) {
  // The seven bits are four of version and three of priority, which the shift drops: 0010001 gives
  // version 2.
  return bits.flag() ? static_cast<int>(bits.read(7) >> 3) : otherwise;
}

// A 0 ends the list, and the rest repeats the weight before it.
void read_matrix(BitReader& bits, Matrix& matrix) {
  uint16_t weight = 0;
  bool ended = false;
  for (const int at : kZigzagOrder) {
    // Once a 0 has been read, no more bits are taken, and `ended` stays true because `read` is
    // then 0 too. The list 8, 17, 0 gives 8 at the first position and 17 at the other 63.
    const uint16_t read = ended ? 0 : bits.read(8);
    ended = read == 0;
    if (!ended) weight = read;
    matrix[at] = weight;
    if (weight == 0) return;
  }
}

void read_matrices(BitReader& bits, Layer& layer) {
  if (bits.flag()) {
    read_matrix(bits, layer.intra_matrix);
  } else {
    // Needed even for a new header, because the layer being filled is a copy of the one before and
    // may hold that one's own matrix.
    layer.intra_matrix = kDefaultIntraMatrix;
  }
  // Intra VOPs do not use this matrix. It is read only to get behind it.
  if (Matrix non_intra; bits.flag()) read_matrix(bits, non_intra);
}

// define_vop_complexity_estimation_header(): each flag stands for a field of that length in an intra VOP.
bool read_complexity_estimation(BitReader& bits, Layer& layer) {
  // A length of 0 marks a field that an intra VOP does not carry; its flag still has to be read.
  // The flags 1, 1, 0, 0, 0, 0 of the shape group add 16 bits, which read_vop later skips.
  const auto read_flags = [&](std::initializer_list<int> lengths) {
    if (const bool disabled = bits.flag(); disabled) return;
    for (const int length : lengths) layer.estimation_bits += bits.flag() ? length : 0;
  };
  const unsigned method = bits.read(2);
  if (method > 1) return true;
  read_flags({8, 8, 8, 8, 8, 8});  // shape
  read_flags({8, 0, 0, 8});        // texture 1
  if (!bits.flag()) return false;
  read_flags({8, 8, 8, 4});        // texture 2
  read_flags({0, 0, 0, 0, 0, 0});  // motion
  if (!bits.flag()) return false;
  if (method == 1) read_flags({8, 0});
  return true;
}

// From aspect_ratio_info to the height.
ReadResult read_geometry(BitReader& bits, Layer& layer) {
  constexpr unsigned kExtendedAspect = 15, kRectangular = 0;
  if (bits.read(4) == kExtendedAspect) bits.skip(16);
  if (bits.flag()) {
    bits.skip(3);  // chroma_format, low_delay
    // The 14 bits are two fields, of 3 and 11 bits, with no marker between them.
    if (const bool vbv = bits.flag(); vbv && !skip_marked(bits, {15, 15, 15, 14, 15})) return kMalformed;
  }
  if (bits.read(2) != kRectangular) return kRefused;
  if (!bits.flag()) return kMalformed;
  // Enough bits for the largest increment, one less than the resolution: 25 ticks give 5 bits,
  // since 24 is 11000. The lower bound of 2 keeps the length at one bit or more.
  layer.time_inc_bits = static_cast<int>(std::bit_width(std::max(bits.read(16), 2u) - 1));
  if (!bits.flag()) return kMalformed;
  if (const bool fixed_rate = bits.flag(); fixed_rate) bits.skip(layer.time_inc_bits);
  // A marker stands before each side and behind the height. A side of 0 passes here and is turned
  // down by read_vop.
  for (int* side : {&layer.width, &layer.height}) {
    if (!bits.flag()) return kMalformed;
    *side = static_cast<int>(bits.read(13));
  }
  return bits.flag() ? kAccepted : kMalformed;
}

// From interlaced to scalability.
ReadResult read_tools(BitReader& bits, Layer& layer, bool version_1) {
  constexpr unsigned kStaticSprite = 1, kGlobalMotion = 2;
  if (const bool interlaced = bits.flag(); interlaced) return kRefused;
  if (const bool obmc_disable = bits.flag(); !obmc_disable) return kRefused;
  const unsigned sprite = bits.read(version_1 ? 1 : 2);
  if (sprite == kStaticSprite) return kRefused;
  // The global motion fields: a 6-bit count of points, 2 bits of accuracy and a brightness flag.
  // They change nothing in an intra VOP.
  if (sprite == kGlobalMotion) bits.skip(9);
  if (const bool not_8_bit = bits.flag(); not_8_bit) return kRefused;
  layer.quant_type = bits.flag();
  if (layer.quant_type) read_matrices(bits, layer);
  if (!version_1) bits.skip(1);  // quarter_sample
  // The copied layer may still hold a sum, and read_complexity_estimation adds to this field.
  layer.estimation_bits = 0;
  if (!bits.flag() && !read_complexity_estimation(bits, layer)) return kMalformed;
  layer.resync_marker_disable = bits.flag();
  layer.data_partitioned = bits.flag();
  // The order of the operands matters: the flag is in the data only with data partitioning. The
  // two bits below likewise exist only outside version 1.
  layer.reversible_vlc = layer.data_partitioned && bits.flag();
  if (const bool newpred_or_reduced = !version_1 && bits.read(2); newpred_or_reduced) return kRefused;
  const bool scalability = bits.flag();
  return scalability ? kRefused : kAccepted;
}

}  // namespace

ReadResult read_sequence(BitReader& bits, Headers&) {
  bits.skip(kStartCodeBits + 8);
  return kAccepted;
}

ReadResult read_visual_object(BitReader& bits, Headers& headers) {
  constexpr unsigned kVideo = 1, kStillTexture = 2;
  bits.skip(kStartCodeBits);
  headers.vo_verid = read_version(bits, 1);
  if (const unsigned type = bits.read(4); type != kVideo && type != kStillTexture) return kRefused;
  if (const bool signal_type = bits.flag(); signal_type) {
    bits.skip(4);
    if (const bool colour = bits.flag(); colour) bits.skip(24);
  }
  return next_start_code(bits);
}

ReadResult read_layer(BitReader& bits, Headers& headers) {
  constexpr unsigned kFineGranularity = 0x12;
  bits.skip(kStartCodeBits + 1);
  if (bits.read(8) == kFineGranularity) return kRefused;
  const int version = read_version(bits, headers.vo_verid);
  // Work on a copy leaves the earlier layer in force if this header is damaged or refused.
  Layer layer = headers.layer;
  ReadResult result = read_geometry(bits, layer);
  if (result == kAccepted) result = read_tools(bits, layer, version == 1);
  // Comes before the look at `result`, since a refusal may rest on bits from behind the end of the
  // data. Truncated data thus counts as malformed.
  if (!bits.ok()) return kMalformed;
  if (result != kAccepted) return result;
  headers.layer = layer;
  return next_start_code(bits);
}

ReadResult read_group(BitReader& bits, Headers&) {
  bits.skip(kStartCodeBits + 20);
  return next_start_code(bits);
}

ReadResult read_user_data(BitReader& bits, Headers&) {
  bits.skip(kStartCodeBits);
  // The search starts behind this header's own start code, which it would otherwise find again.
  bits.seek(uint64_t{find_start_code(bits.bytes(), bits.position() / 8)} * 8);
  return kAccepted;
}

ReadResult read_vop(BitReader& bits, Headers& headers) {
  const Layer& layer = headers.layer;
  if (layer.width == 0 || layer.height == 0) return kMalformed;
  bits.skip(kStartCodeBits);
  const unsigned type = bits.read(2);
  if (!skip_time(bits, layer)) return kMalformed;
  headers.vop_coded = bits.flag();
  // Comes before the check of the type, so a VOP of any type is accepted if it is not coded.
  if (!headers.vop_coded) return read_stuffing(bits);
  if (type != kIntraVop) return kMalformed;
  bits.skip(layer.estimation_bits);
  headers.intra_dc_vlc_thr = static_cast<int>(bits.read(3));
  headers.quant = static_cast<int>(bits.read(5));
  return bits.ok() ? kAccepted : kMalformed;
}

int read_packet_header(BitReader& bits, Headers& headers, int mb_count) {
  // The number has as many bits as the last macroblock's needs: 7 for 99 macroblocks, since 98 is
  // 1100010. Those bits can also hold 99 to 127, hence the comparison below.
  const int number =
      static_cast<int>(bits.read(static_cast<int>(std::bit_width(static_cast<unsigned>(mb_count - 1)))));
  headers.quant = static_cast<int>(bits.read(5));
  if (number >= mb_count || headers.quant == 0) return kMalformed;
  if (const bool extension = bits.flag(); extension) {
    if (!skip_time(bits, headers.layer)) return kMalformed;
    const unsigned type = bits.read(2);
    headers.intra_dc_vlc_thr = static_cast<int>(bits.read(3));
    if (type != kIntraVop && bits.read(3) == 0) return kMalformed;  // vop_fcode_forward
  }
  return bits.ok() ? number : kMalformed;
}

// ISO/IEC 14496-2, 6.2.5.2.
ReadResult read_short_header(BitReader& bits, Headers& headers) {
  static constexpr struct { int width, height; } kSizes[] = {{}, {128, 96}, {176, 144}, {352, 288}};
  bits.skip(kShortStartCodeBits + 8);
  if (bits.read(2) != 0b10) return kMalformed;
  bits.skip(3);  // split screen, document camera, freeze release
  const auto [width, height] = kSizes[bits.read(3) % std::size(kSizes)];
  bits.skip(1);  // picture_coding_type
  if (width == 0 || bits.read(4) != 0) return kMalformed;
  const int quant = static_cast<int>(bits.read(5));
  if (bits.flag()) return kMalformed;
  skip_spare_bytes(bits);
  // Replaces the whole layer, so that fields not named here fall back to their defaults: no
  // weighting matrix and no data partitioning from an earlier layer.
  headers.layer = {.width = width, .height = height};
  headers.vop_coded = true;
  headers.quant = quant;
  // A GOB is one row of macroblocks at these sizes, 11 of them at a width of 176.
  headers.mbs_per_gob = headers.layer.mb_width();
  return bits.ok() ? kAccepted : kMalformed;
}

// On a byte boundary this takes a whole byte, 01111111. At bit 5 it takes 011.
ReadResult read_stuffing(BitReader& bits) {
  if (bits.bits_left() <= 0 || bits.flag()) return kMalformed;
  while (!bits.aligned()) {
    if (!bits.flag()) return kMalformed;
  }
  return kAccepted;
}

// The end marker may be absent. The zeros behind it may be none at all, unlike the stuffing of
// read_stuffing, which has at least one bit.
ReadResult read_short_header_tail(BitReader& bits) {
  constexpr uint32_t kEndMarker = 0x3F;
  if (bits.peek(kShortStartCodeBits) == kEndMarker) bits.skip(kShortStartCodeBits);
  while (!bits.aligned()) {
    if (bits.flag()) return kMalformed;
  }
  return kAccepted;
}

}  // namespace kpix::mpeg4
