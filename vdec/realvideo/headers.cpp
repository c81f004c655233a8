/*
 * Turns the stream's type-specific data and the slice headers of all four versions into the
 * records that steer the macroblock decode. The stream data comes first, since the version, option
 * flags and size list found there decide how later headers are laid out. RealVideo 1 and 2 then
 * need their options and picture size set up before a slice header is read, while RealVideo 3 and
 * 4 select or spell out the size in the slice header itself. The picture record lives across
 * slices: the first fills it, later ones are checked against it, and values such as the quantiser
 * are replaced by each slice.
 */
#include "common/arithmetic.hpp"
#include "common/byte_reader.hpp"
#include "vdec/realvideo/decoder.hpp"

namespace kpix::realvideo {
namespace {

// This limit keeps macroblock columns and rows within the uint8_t of mb_x and mb_y, and a row
// within modes_above.
constexpr int kMaxSize = kMaxMacroblocksAcross * kMacroblockSize;
constexpr int kTimeStampBits = 13;

// Bits of spo_flags.
constexpr uint32_t kAdvancedIntra = 1 << 3;
constexpr uint32_t kSlicePosition = 1 << 3;  // in RealVideo 1
constexpr uint32_t kDeblock = 1 << 4;
constexpr uint32_t kSliceStructure = 1 << 5;
constexpr uint32_t kSliceVariants = 3 << 6;
constexpr uint32_t kModifiedQuant = 1 << 11;

int resampled_size_count(uint32_t spo_flags) { return spo_flags >> 16 & 7; }
// Index 0 is the coded size, so n resampled sizes need the indices 0 to n: 3 of them take 2 bits,
// 4 take 3. With none the width is still 1.
int size_index_bits(int resampled_sizes) {
  return std::max<int>(std::bit_width(unsigned(resampled_sizes)), 1);
}

// By the version word's major and minor number; 0 for an unknown pair.
int rv20_sub_version(uint32_t major_and_minor) {
  // The result picks the slice header layout: 10 has a time stamp of 8 bits instead of 13, and 30
  // has one more bit behind the quantiser.
  switch (major_and_minor) {
    case 0x000:
    case 0x201: return 10;
    case 0x280:
    case 0x404: return 20;
    case 0x202: return 30;
    default: return 0;
  }
}

void read_extra_data(ByteReader extra, krvxxtd_stream_info& stream) {
  constexpr uint32_t kFfmpegVersionWord = 0x20103001;
  stream.spo_flags = extra.be32();
  stream.version_word = extra.be32();
  // FFmpeg's encoder uses two more options than it declares.
  if (stream.version_word == kFfmpegVersionWord && stream.spo_flags == kAdvancedIntra) {
    stream.spo_flags |= kDeblock | kModifiedQuant;
  }
  if (const uint32_t major = stream.version_word >> 28; major != 2 && major != 3) return;
  stream.size_count = 1 + resampled_size_count(stream.spo_flags);
  // Two bytes an entry, in units of 4 samples: 44 and 36 give 176 by 144. The count comes from
  // three bits, so 1 + 7 entries just fit size_tbl. The braces ensure that the width is read
  // before the height.
  for (int i = 1; i < stream.size_count; ++i) stream.size_tbl[i] = {4 * extra.u8(), 4 * extra.u8()};
}

// Must run before slice_mb is read, whose width is mba_bits. A refused size leaves `pic`
// untouched.
bool set_dim(krvxxtd_pic_info& pic, krvxxtd_size size) {
  // H.263 Table K.2.
  constexpr struct {
    int macroblocks, bits;
  } kAddressWidths[] = {{48, 6}, {99, 7}, {396, 9}, {1584, 11}, {6336, 13}, {INT_MAX, 14}};
  if (size.width <= 0 || size.height <= 0 || size.width > kMaxSize || size.height > kMaxSize) return false;
  pic.width = size.width;
  pic.height = size.height;
  pic.mb_w = divide_up(size.width, kMacroblockSize);
  pic.mb_h = divide_up(size.height, kMacroblockSize);
  // The first row that holds the macroblock count gives the address width: 176 by 144 is 11 * 9 =
  // 99 macroblocks and 7 bits, while one more column makes 108 and 9 bits. The INT_MAX row ends
  // the search.
  const auto* row = kAddressWidths;
  while (pic.mb_w * pic.mb_h > row->macroblocks) ++row;
  pic.mba_bits = row->bits;
  return true;
}

// A field of the picture: the first slice sets it, and later ones repeat it.
bool agree(bool first, int32_t& field, uint32_t value) {
  if (first) field = static_cast<int32_t>(value);
  return field == static_cast<int32_t>(value);
}

bool choose_size(bool first, uint32_t index, const krvxxtd_stream_info& stream, krvxxtd_pic_info& pic) {
  // The index is checked before it reaches size_tbl, as its bits can say more than the list holds:
  // with 4 resampled sizes, 3 bits reach 7 but the list ends at 4.
  return agree(first, pic.rpr_index, index) && pic.rpr_index < stream.size_count &&
         set_dim(pic, stream.size_tbl[index]);
}

// Type 1 is an intra picture too.
bool agree_on_rv34_type(bool first, uint32_t code, krvxxtd_pic_info& pic) {
  // Decisions use the folded ptype, but slices are compared by the raw code, so codes 0 and 1 do
  // not agree with each other.
  if (first) pic.ptype = code == 1 ? 0 : static_cast<int32_t>(code);
  return agree(first, pic.ptype_raw, code);
}

// A template, so that the decoder's BitReader and the BsrBits around a caller's reader share one
// parser.
template <class Bits>
bool read_rv30_header(Bits& bits, bool first, const krvxxtd_stream_info& stream, krvxxtd_pic_info& pic) {
  if (bits.read(3) != 0 || !agree_on_rv34_type(first, bits.read(2), pic)) return false;
  bits.skip(1);
  pic.qp = bits.read(5);
  pic.no_deblock = bits.flag();
  // The empty list must be refused before the next line, where a count of 0 would become -1 and,
  // as unsigned, an index 32 bits wide.
  if (!agree(first, pic.ts, bits.read(kTimeStampBits)) || stream.size_count == 0) return false;
  if (!choose_size(first, bits.read(size_index_bits(stream.size_count - 1)), stream, pic)) return false;
  pic.slice_mb = bits.read(pic.mba_bits);
  return agree(first, pic.tail, bits.read(1)) && bits.ok();
}

// A listed size, or where the list has 0 one that is spelled out in units of 4.
template <class Bits>
int read_rv40_dimension(Bits& bits, int listed) {
  int size = listed;
  // A byte of 255 says that another follows: 255 and 10 give 4 * 265 = 1060. The size limit ends a
  // long run of them, and set_dim then refuses the result, as it does a 0.
  for (bool more = listed == 0; more && size <= kMaxSize;) {
    const int part = bits.read(8);
    size += 4 * part;
    more = part == UINT8_MAX;
  }
  return size;
}

template <class Bits>
krvxxtd_size read_rv40_size(Bits& bits) {
  constexpr int kWidths[] = {160, 176, 240, 320, 352, 640, 704, 0};
  constexpr int kHeights[] = {120, 132, 144, 240, 288, 480, 180, 360, 576, 0};
  constexpr uint32_t kShortHeightCodes = 6;
  const int width = read_rv40_dimension(bits, kWidths[bits.read(3)]);
  uint32_t code = bits.read(3);
  // Codes 6 and 7 take a fourth bit: 6 becomes 6 or 7, and 7 becomes 8 or 9, so the last four
  // heights are reached and 9 is the spelled-out one.
  if (code >= kShortHeightCodes) code = 2 * code + bits.read(1) - kShortHeightCodes;
  return {width, read_rv40_dimension(bits, kHeights[code])};
}

template <class Bits>
bool read_rv40_header(Bits& bits, bool first, krvxxtd_pic_info& pic) {
  if (bits.flag() || !agree_on_rv34_type(first, bits.read(2), pic)) return false;
  pic.qp = bits.read(5);
  if (bits.read(2) != 0) return false;
  pic.vlc_code = bits.read(2);
  pic.no_deblock = bits.flag();
  if (!agree(first, pic.ts, bits.read(kTimeStampBits))) return false;
  // The flag exists only in pictures that are not intra, so an intra picture brings its size
  // along. A kept size is the one `pic` still holds from before.
  const bool keeps_size = pic.ptype != KRVXXTD_PIC_I && bits.flag();
  const krvxxtd_size size = keeps_size ? krvxxtd_size{pic.width, pic.height} : read_rv40_size(bits);
  // Compared before set_dim, which would overwrite the size of the first slice.
  if (!first && (size.width != pic.width || size.height != pic.height)) return false;
  if (!set_dim(pic, size)) return false;
  pic.slice_mb = bits.read(pic.mba_bits);
  return bits.ok();
}

}  // namespace

// The version is written only for a known fourcc, and for RealVideo 2 a known version pair, so
// `stream` must come in zeroed for the final test to hold.
bool read_stream_header(Bytes unit, krvxxtd_stream_info& stream) {
  constexpr size_t kExtraDataAt = 26;
  if (unit.size() < kExtraDataAt) return false;
  ByteReader fields = ByteReader(unit).at(4);
  const bool is_video = fields.be32() == fourcc_be("VIDO");
  const uint32_t fourcc = fields.be32();
  stream.size_tbl[0] = {fields.be16(), fields.be16()};
  if (is_video) read_extra_data(ByteReader(unit).at(kExtraDataAt), stream);

  constexpr uint32_t kRv40Version = 0x400;
  const uint32_t major_and_minor = stream.version_word >> 20;
  switch (fourcc) {
    case fourcc_be("RV10"): stream.version = KRVXXTD_RV10; break;
    case fourcc_be("RV20"):
    case fourcc_be("RVTR"):
      stream.rv20_sub = rv20_sub_version(major_and_minor);
      if (stream.rv20_sub) stream.version = KRVXXTD_RV20;
      break;
    case fourcc_be("RV30"):
    case fourcc_be("RV40"):
    case fourcc_be("RVT2"):
      stream.version = KRVXXTD_RV30_RV40;
      // The version word, not the fourcc, tells RealVideo 4 from 3, and with it which slice header
      // is read.
      stream.is_rv40 = major_and_minor == kRv40Version;
      break;
    default: break;
  }
  return is_video && stream.version != KRVXXTD_NO_VERSION;
}

bool set_up_rv12_picture(const krvxxtd_stream_info& stream, krvxxtd_pic_info& pic, krvxxtd_opts& opts) {
  const uint32_t flags = stream.spo_flags;
  opts = {};
  if (stream.version == KRVXXTD_RV10) {
    // The same bit means advanced intra coding in RealVideo 2, so the version must be known first.
    opts.slice_pos = (flags & kSlicePosition) != 0;
  } else {
    opts.advanced_intra = (flags & kAdvancedIntra) != 0;
    opts.deblock = (flags & kDeblock) != 0;
    if (!(flags & kSliceStructure) || !(flags & kSliceVariants)) {
      opts.modified_quant = (flags & kModifiedQuant) != 0;
      if (const int count = resampled_size_count(flags)) opts.rpr_bits = size_index_bits(count);
    }
  }
  // The coded size is the starting point; a RealVideo 2 slice header with a size index replaces
  // it.
  return set_dim(pic, stream.size_tbl[0]);
}

bool read_rv10_slice_header(BitReader& bits, bool first, const Decoder& decoder, krvxxtd_pic_info& pic) {
  constexpr int kAddressBits = 12, kCountBits = 12, kTailBits = 3;
  // Skips zeros up to the first set bit; the check ends the search when the data runs out.
  while (!bits.flag()) {
    if (!bits.ok()) return false;
  }
  if (!agree(first, pic.ptype, bits.read(1))) return false;
  bits.skip(1);
  pic.qp = bits.read(5);
  // These three bytes are there only under this condition; reading them otherwise would shift the
  // fields behind them.
  if (decoder.has_dc_differences() && pic.ptype == KRVXXTD_PIC_I) {
    for (uint8_t& dc : pic.dc_init) dc = static_cast<uint8_t>(bits.read(8));
  }
  // A frame of one segment leaves the position out, unless FFmpeg wrote it. No macroblock looks like address
  // 0.
  if (decoder.opts.slice_pos && (decoder.segments.count() != 1 || bits.peek(kAddressBits) == 0)) {
    bits.skip(kAddressBits + kCountBits);
  }
  bits.skip(kTailBits);
  return bits.ok();
}

bool read_rv20_slice_header(BitReader& bits, bool first, const Decoder& decoder, krvxxtd_pic_info& pic) {
  const krvxxtd_stream_info& stream = decoder.stream;
  const int type = bits.read(2);
  // Code 1 gets a value of its own, because 1 in ptype is the P picture of RealVideo 1.
  if (first) pic.ptype = type == 1 ? KRVXXTD_PIC_RV20_I : type;
  bits.skip(1);
  pic.qp = bits.read(5);
  if (stream.rv20_sub == 30) bits.skip(1);
  if (pic.qp == 0 || !agree(first, pic.ts, bits.read(stream.rv20_sub == 10 ? 8 : kTimeStampBits))) {
    return false;
  }
  // With a width of 0 no index is coded, and the size and mba_bits from set_up_rv12_picture stay
  // in force.
  if (const int width = decoder.opts.rpr_bits; width && !choose_size(first, bits.read(width), stream, pic)) {
    return false;
  }
  pic.slice_mb = bits.read(pic.mba_bits);
  return agree(first, pic.tail, bits.read(1)) && bits.ok();
}

bool read_rv34_slice_header(BitReader& bits, bool first, const Decoder& decoder, krvxxtd_pic_info& pic) {
  return decoder.stream.is_rv40 ? read_rv40_header(bits, first, pic)
                                : read_rv30_header(bits, first, decoder.stream, pic);
}

}  // namespace kpix::realvideo

using namespace kpix;
using namespace kpix::realvideo;

int krvxxtd_vld_ph_rv10(kcmn_bsr* /*bsr*/, krvxxtd_pic_info* pic, krvxxtd_opts* opts,
                        const krvxxtd_stream_info* stream) {
  return pic && opts && stream && set_up_rv12_picture(*stream, *pic, *opts) ? 0 : kFailed;
}

// The shared set-up checks the other pointers and takes the options by the version in `stream`.
// The type is only peeked, so the slice header can still read it.
int krvxxtd_vld_ph_rv20(kcmn_bsr* bsr, krvxxtd_pic_info* pic, krvxxtd_opts* opts,
                        const krvxxtd_stream_info* stream) {
  if (!bsr || krvxxtd_vld_ph_rv10(bsr, pic, opts, stream) != 0) return kFailed;
  pic->ptype = static_cast<int32_t>(kcmn_bsr_peek(bsr, 2));
  return 0;
}

// The instance is needed for its size list. Parsing as a first slice sets the fields instead of
// comparing them.
int krvxxtd_vld_ph_rv30(void* instance, kcmn_bsr* bsr, krvxxtd_pic_info* pic) {
  const Decoder* decoder = handle_cast<Decoder>(instance);
  if (!decoder || !bsr || !pic) return KPIXCD_ERR_ARG;
  BsrBits bits(bsr);
  return read_rv30_header(bits, true, decoder->stream, *pic) ? 0 : kFailed;
}

// `pic` should still hold the previous picture's size, since the header of an inter picture may
// keep it.
int krvxxtd_vld_ph_rv40(void* instance, kcmn_bsr* bsr, krvxxtd_pic_info* pic) {
  if (!handle_cast<Decoder>(instance) || !bsr || !pic) return KPIXCD_ERR_ARG;
  BsrBits bits(bsr);
  return read_rv40_header(bits, true, *pic) ? 0 : kFailed;
}
