// Clause numbers are those of SMPTE 421M.
#include "vdec/vc1/headers.hpp"

#include "common/byte_reader.hpp"

namespace kpix::vc1 {
namespace {

// Reads the sequence, entry-point and picture headers into Sequence and PictureHeader. Fields that
// have no use here are still read or skipped, since one wrong width would shift all that follows.
// A Sequence decides which fields a picture header has, so it must be complete before
// read_picture_header, which resets the picture and picks the simple or the advanced layout.
// Functions that fail may leave their output half filled.
enum Profile { kSimple = 0, kMain = 4, kComplex = 8 };
constexpr uint32_t kAdvancedProfile = 3;
constexpr uint32_t kExplicitAspectRatio = 15;
constexpr int kLastFineQuant = 8;
constexpr int kMidGrey = 128;

// PQUANT by PQINDEX under the implicit quantiser.
constexpr uint8_t kImplicitQuant[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  6,  7,  8,  9,  10, 11, 12,
                                      13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 27, 29, 31};

int read_int(BitReader& bits, int count) { return static_cast<int>(bits.read(count)); }

// The number of ones before a zero, at most `limit`.
int read_ones(BitReader& bits, int limit) {
  // The closing zero is consumed, but at the limit there is none: with limit 2 the codes 0, 10 and
  // 11 give 0, 1 and 2.
  int ones = 0;
  while (ones < limit && bits.flag()) ++ones;
  return ones;
}

// Always even and from 2 to 8192; 359 stands for 720.
int read_coded_size(BitReader& bits) { return 2 * (read_int(bits, 12) + 1); }

void skip_display_extension(BitReader& bits) {
  bits.skip(14 + 14);  // DISP_HORIZ_SIZE, DISP_VERT_SIZE
  if (bits.flag() && bits.read(4) == kExplicitAspectRatio) bits.skip(8 + 8);
  // The inner flag chooses between the two forms of the rate, 16 bits or 8 + 4.
  if (bits.flag()) bits.skip(bits.flag() ? 16 : 8 + 4);  // the frame rate
  if (bits.flag()) bits.skip(8 + 8 + 8);                 // the colour format
}

// Answers PQINDEX.
int read_quantiser(BitReader& bits, const Sequence& sequence, PictureHeader& picture) {
  const int index = read_int(bits, 5);
  // Different indices can share a quantiser: implicit indices 6 and 9 both give 6. That is why the
  // tests on half_step and uniform use the index, and only index 6 is uniform there.
  picture.quant = sequence.quantizer == Quantizer::kImplicit ? kImplicitQuant[index] : index;
  // The bit is present only up to index 8; the order of the operands keeps it from being read
  // otherwise.
  picture.half_step = index <= kLastFineQuant && bits.flag();
  switch (sequence.quantizer) {
    case Quantizer::kImplicit: picture.uniform = index <= kLastFineQuant; break;
    case Quantizer::kExplicit: picture.uniform = bits.flag(); break;
    default: picture.uniform = sequence.quantizer == Quantizer::kUniform;
  }
  // This test goes by the quantiser, not the index: implicit index 9 (quantiser 6) does not force
  // smoothing, index 12 (quantiser 9) does.
  if (sequence.overlap && picture.quant > kLastFineQuant) picture.overlap = Overlap::kAll;
  if (sequence.advanced || picture.overlap == Overlap::kAll) picture.intra_offset = kMidGrey;
  return index;
}

// TRANSACFRM, TRANSACFRM2 and TRANSDCTAB.
void read_table_choices(BitReader& bits, int quant_index, PictureHeader& picture) {
  // The chroma choice comes first in the stream.
  for (const int chroma : {1, 0}) {
    const int choice = read_ones(bits, 2);
    // Tests the index again, so implicit index 9 keeps the low motion set although its quantiser
    // is 6.
    const bool high_rate = choice == wmv::kLowMotion && quant_index <= kLastFineQuant;
    picture.ac_sets[chroma] = &wmv::kAcSets[high_rate ? wmv::kHighRate : choice][chroma];
  }
  picture.dc_table = bits.flag();
}

// VOPDQUANT. Under DQUANT 2 every macroblock keeps PQUANT.
void read_macroblock_quantisers(BitReader& bits, int dquant, PictureHeader& picture) {
  enum { kFourEdges, kTwoEdges, kOneEdge };
  constexpr int kEdgePairs[] = {kLeftEdge | kTopEdge, kTopEdge | kRightEdge, kRightEdge | kBottomEdge,
                                kBottomEdge | kLeftEdge};
  constexpr int kOnlyAltQuant = 2, kAbsolute = 7;
  if (dquant != kOnlyAltQuant) {
    // With a 0 here quant_source stays kPicture and no other field follows.
    if (!bits.flag()) return;
    picture.quant_source = QuantSource::kEdges;
    switch (bits.read(2)) {
      case kFourEdges: picture.alt_edges = kLeftEdge | kTopEdge | kRightEdge | kBottomEdge; break;
      case kTwoEdges: picture.alt_edges = kEdgePairs[bits.read(2)]; break;
      // The values 0 to 3 give left, top, right and bottom, in the order of the PictureEdge bits.
      case kOneEdge: picture.alt_edges = 1 << bits.read(2); break;
      default: picture.quant_source = bits.flag() ? QuantSource::kOneBit : QuantSource::kDifference;
    }
    // Here each macroblock brings its own quantiser, so the header has no alternative one.
    if (picture.quant_source == QuantSource::kDifference) return;
  }
  const int difference = read_int(bits, 3);
  // With quantiser 10, a difference of 2 gives 13; 7 announces five bits with the value itself.
  picture.alt_quant = difference == kAbsolute ? read_int(bits, 5) : picture.quant + difference + 1;
}

bool read_simple_header(BitReader& bits, const Sequence& sequence, PictureHeader& picture) {
  bits.skip(sequence.interpolation + 2);  // INTERPFRM, FRMCNT
  picture.range_reduced = sequence.range_reduction && bits.flag();
  // A first bit of 1 is not intra. After a 0, a sequence with B frames has a second bit, which is
  // 1 for an intra picture.
  picture.intra = !bits.flag() && (!sequence.b_frames || bits.flag());
  // Not a failure: the caller has to look at picture.intra as well as at the answer.
  if (!picture.intra) return true;
  bits.skip(7);  // BF
  const int quant_index = read_quantiser(bits, sequence, picture);
  if (sequence.extended_mv) read_ones(bits, 3);  // MVRANGE
  picture.reduced_resolution = sequence.multires && bits.read(2) != 0;
  read_table_choices(bits, quant_index, picture);
  // Index 0 is refused, although the whole header has been read by then.
  return quant_index != 0;
}

bool read_advanced_header(BitReader& bits, const Sequence& sequence, PictureHeader& picture) {
  constexpr int kIntraType = 2, kPanScanWindowBits = 18 + 18 + 14 + 14;
  // Only 110 counts as intra; 0, 10, 1110 and 1111 are the other types.
  picture.intra = read_ones(bits, 4) == kIntraType;
  if (!picture.intra) return true;
  if (sequence.frame_counter) bits.skip(8);
  const int repeats = sequence.pulldown ? read_int(bits, 2) : 0;
  // There is one window for each showing of the frame: 2 repeats mean 3 windows of 64 bits.
  if (sequence.pan_scan && bits.flag()) bits.skip((repeats + 1) * kPanScanWindowBits);
  bits.skip(1 + sequence.interpolation);  // RNDCTRL, INTERPFRM
  const int quant_index = read_quantiser(bits, sequence, picture);
  if (sequence.postproc) bits.skip(2);
  read_bitplane(bits, sequence.mb_w(), sequence.mb_h(), picture.ac_prediction);
  // The field is absent when read_quantiser has already chosen kAll. Its codes 0, 10 and 11 follow
  // the order of Overlap.
  if (sequence.overlap && picture.overlap == Overlap::kNone) picture.overlap = Overlap{read_ones(bits, 2)};
  if (picture.overlap == Overlap::kByMacroblock) {
    read_bitplane(bits, sequence.mb_w(), sequence.mb_h(), picture.overlap_flags);
  }
  read_table_choices(bits, quant_index, picture);
  if (sequence.dquant != 0) read_macroblock_quantisers(bits, sequence.dquant, picture);
  return quant_index != 0;
}

}  // namespace

bool is_sequence_layer(Bytes data) {
  // The size is tested first because the second match reaches beyond offset 20.
  return data.size() >= kSequenceLayerSize && has_text(data, "\xC5\4\0\0\0", 3) &&
         has_text(data, "\14\0\0\0", 20);
}

int read_sequence_layer(Bytes layer, Sequence& sequence) {
  ByteReader fields = ByteReader(layer).at(8);
  BitReader bits(fields.take(4));
  sequence = {};
  // Height comes before width. A size such as 70000 becomes 65535, which has_supported_size then
  // refuses, instead of wrapping to a small one.
  sequence.height = saturate<uint16_t>(fields.le32());
  sequence.width = saturate<uint16_t>(fields.le32());
  const uint32_t profile = bits.read(4);
  bits.skip(3 + 5);  // FRMRTQ_POSTPROC, BITRTQ_POSTPROC
  sequence.loop_filter = bits.flag();
  bits.skip(1);
  sequence.multires = bits.flag();
  bits.skip(1 + 1);  // reserved, FASTUVMC
  sequence.extended_mv = bits.flag();
  bits.skip(2 + 1 + 1);  // DQUANT, VSTRANSFORM, reserved
  sequence.overlap = bits.flag();
  bits.skip(1);  // SYNCMARKER
  sequence.range_reduction = bits.flag();
  sequence.b_frames = bits.read(3) != 0;
  sequence.quantizer = Quantizer{read_int(bits, 2)};
  sequence.interpolation = bits.flag();
  // The last bit must be 1 for any profile, so a complex stream without it is unsupported rather
  // than refused for good.
  if (!bits.flag() || (profile != kSimple && profile != kMain && profile != kComplex)) {
    return KPIXCD_ERR_UNSUPPORTED;
  }
  return profile == kComplex ? KPIXCD_ERR_ARG : KPIXCD_OK;
}

// 6.1.
int read_sequence_header(BitReader& bits, Sequence& sequence) {
  if (bits.read(2) != kAdvancedProfile) return KPIXCD_ERR_DECODE;
  sequence.advanced = true;
  bits.skip(3 + 2 + 3 + 5);  // LEVEL, COLORDIFF_FORMAT, FRMRTQ_POSTPROC, BITRTQ_POSTPROC
  sequence.postproc = bits.flag();
  // The maximum is also the current size until an entry point gives a smaller one.
  sequence.width = sequence.max_width = read_coded_size(bits);
  sequence.height = sequence.max_height = read_coded_size(bits);
  sequence.pulldown = bits.flag();
  if (bits.flag()) return KPIXCD_ERR_UNSUPPORTED;  // INTERLACE
  sequence.frame_counter = bits.flag();
  sequence.interpolation = bits.flag();
  bits.skip(1 + 1);  // reserved, PSF
  if (bits.flag()) skip_display_extension(bits);
  // read_entry_point needs this count to skip 8 bits a bucket. It is reset to 0 because `sequence`
  // may hold the count of an earlier header.
  sequence.hrd_buckets = bits.flag() ? read_int(bits, 5) : 0;
  return KPIXCD_OK;
}

// 6.2.
int read_entry_point(BitReader& bits, Sequence& sequence) {
  constexpr uint32_t kBrokenLinkAndClosedEntry = 3;
  if (bits.read(2) == kBrokenLinkAndClosedEntry) return KPIXCD_ERR_NO_INFO;
  sequence.pan_scan = bits.flag();
  bits.skip(1);  // REFDIST_FLAG
  sequence.loop_filter = bits.flag();
  bits.skip(1 + 1);  // FASTUVMC, EXTENDED_MV
  sequence.dquant = read_int(bits, 2);
  bits.skip(1);  // VSTRANSFORM
  sequence.overlap = bits.flag();
  sequence.quantizer = Quantizer{read_int(bits, 2)};
  bits.skip(8 * sequence.hrd_buckets);
  const bool has_size = bits.flag();
  // Without a size of its own an entry point returns to the maximum, not to the size of the entry
  // point before it.
  sequence.width = has_size ? read_coded_size(bits) : sequence.max_width;
  sequence.height = has_size ? read_coded_size(bits) : sequence.max_height;
  const bool fits = sequence.width <= sequence.max_width && sequence.height <= sequence.max_height;
  return fits ? KPIXCD_OK : KPIXCD_ERR_NO_INFO;
}

// 7.1.1.
bool read_picture_header(BitReader& bits, const Sequence& sequence, uint8_t* planes, PictureHeader& picture) {
  // Clears what the last picture left; the readers set some fields only when they differ from the
  // defaults. The two bitplanes lie one behind the other in `planes`, a byte for each macroblock.
  picture = {.ac_prediction = {planes}, .overlap_flags = {planes + sequence.mb_w() * sequence.mb_h()}};
  return (sequence.advanced ? read_advanced_header : read_simple_header)(bits, sequence, picture);
}

}  // namespace kpix::vc1
