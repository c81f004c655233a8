/*
 * Parses the picture, GOB and slice headers from a bit reader into plain records. A picture header
 * is built in a local copy and committed by finish_header at the very end, so a refused one leaves
 * the caller's record alone. The H.263 reader starts that copy from the previous header, which
 * lets a short extended header inherit format, annexes and size; the Sorenson reader starts from a
 * fresh record. Slice headers then depend on the picture header, whose macroblock counts and
 * source format decide the length and limit of the address.
 */
#include "vdec/h263/headers.hpp"

#include "common/arithmetic.hpp"
#include "vdec/support/decoder.hpp"
#include "vdec/support/macroblock_codes.hpp"

namespace kpix::h263 {
namespace {

constexpr int kFailed = -1;

enum SourceFormat { kForbidden = 0, k16Cif = 5, kCustom = 6, kExtended = 7 };

struct Size {
  uint32_t width, height;
};

// By source format. H.263, Table 1.
constexpr Size kStandardSizes[] = {{}, {128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};

// By source format: the largest macroblock address and its length. H.263, Table K.2.
constexpr struct {
  // The first and last rows have a maximum of -1, so formats 0 and 7 refuse every address.
  int max, bits;
} kAddresses[] = {{-1, 0}, {47, 6}, {98, 7}, {395, 9}, {1583, 11}, {6335, 13}, {9215, 14}, {-1, 0}};

constexpr unsigned kAnnexD = K263TD_LONG_VECTORS | K263TD_ANNEX_D;
constexpr unsigned kAnnexF = K263TD_LONG_VECTORS | K263TD_FOUR_VECTORS | K263TD_ANNEX_F;
constexpr unsigned kAnnexJ = K263TD_LONG_VECTORS | K263TD_FOUR_VECTORS | K263TD_ANNEX_J;

// The fields are stored before the range check, so after a false result they are unusable and the
// callers drop their copy. The counts must fit a byte: a width of 4080 gives 255 macroblocks and
// passes, 4081 gives 256 and fails. A zero side fails too.
bool set_size(k263td_pic_header& header, Size size) {
  const uint32_t mb_width = divide_up(size.width, kMacroblockSize);
  const uint32_t mb_height = divide_up(size.height, kMacroblockSize);
  header.width = size.width;
  header.height = size.height;
  header.mb_width = mb_width;
  header.mb_height = mb_height;
  return mb_width > 0 && mb_height > 0 && mb_width <= UINT8_MAX && mb_height <= UINT8_MAX;
}

// A zero mb_width means that no size is fixed yet. Later pictures must repeat the size in samples;
// equal macroblock counts are not enough.
bool set_or_confirm_size(k263td_pic_header& header, Size size) {
  if (header.mb_width == 0) return set_size(header, size);
  return size.width == header.width && size.height == header.height;
}

// Sets bits but does not clear them, so callers zero `annex` first.
void read_annex(BitReader& bits, k263td_pic_header& header, unsigned annex) {
  if (bits.flag()) header.annex |= annex;
}

// H.263, 5.1.3, from bit 9.
bool read_baseline_type(BitReader& bits, k263td_pic_header& header, unsigned format) {
  if (format == kForbidden || format > k16Cif || !set_or_confirm_size(header, kStandardSizes[format])) {
    return false;
  }
  header.src_format = format;
  // The record began as a copy of the previous header, which may have left extended fields set.
  header.annex = header.rtype = header.custom_pcf = 0;
  header.pic_type = bits.read(1);
  read_annex(bits, header, kAnnexD);
  // A refused tool's flag is still read in its place, or the flags after it would shift by a bit.
  const bool arithmetic_coding = bits.flag();
  read_annex(bits, header, kAnnexF);
  const bool pb_frames = bits.flag();
  return !arithmetic_coding && !pb_frames;
}

// OPPTYPE. H.263, 5.1.4.2. Annex S changes only inter blocks, so whether it is on is told to the caller.
bool read_optional_type(BitReader& bits, k263td_pic_header& header, bool& alternative_inter_vlc) {
  header.src_format = bits.read(3);
  header.custom_pcf = bits.read(1);
  header.annex = 0;
  read_annex(bits, header, kAnnexD | K263TD_UNLIMITED_VECTORS);
  const bool arithmetic_coding = bits.flag();
  for (const unsigned annex : std::array<unsigned, 4>{kAnnexF, K263TD_ANNEX_I, kAnnexJ, K263TD_ANNEX_K}) {
    read_annex(bits, header, annex);
  }
  const bool annexes_n_r = bits.read(2);
  alternative_inter_vlc = bits.flag();
  read_annex(bits, header, K263TD_ANNEX_T);
  return !arithmetic_coding && !annexes_n_r && bits.read(4) == 0b1000;
}

// MPPTYPE. H.263, 5.1.4.3.
bool read_mandatory_type(BitReader& bits, k263td_pic_header& header) {
  header.pic_type = bits.read(3);
  const bool resampled_or_reduced = bits.read(2);
  header.rtype = bits.read(1);
  bits.skip(1);
  return header.pic_type <= 1 && !resampled_or_reduced && bits.read(2) == 0b01;
}

// CPFMT and EPAR. H.263, 5.1.5 and 5.1.6.
bool read_custom_format(BitReader& bits, k263td_pic_header& header) {
  constexpr unsigned kExtendedAspect = 15;
  const unsigned aspect = bits.read(4);
  // The width is sent less one and the height as it is: fields of 79 and 60 give 320x240.
  const uint32_t width = (bits.read(9) + 1) * 4;
  if (!bits.flag()) return false;
  const uint32_t height = bits.read(9) * 4;
  if (aspect == kExtendedAspect && (bits.read(8) == 0 || bits.read(8) == 0)) return false;
  return set_or_confirm_size(header, {width, height});
}

// H.263, 5.1.4 to 5.1.10.
bool read_extended_type(BitReader& bits, k263td_pic_header& header) {
  const unsigned update = bits.read(3);
  bool alternative_inter_vlc = false;
  // Without an update, the format, clock flag and annexes stay as copied from the previous header.
  // If there was none, src_format is still 0 and the next check refuses the picture.
  if (update > 1 || (update && !read_optional_type(bits, header, alternative_inter_vlc))) return false;
  if (header.src_format == kForbidden || header.src_format >= kExtended) return false;
  if (!read_mandatory_type(bits, header) || (alternative_inter_vlc && header.pic_type != 0)) return false;
  if (const bool multipoint = bits.flag(); multipoint) return false;
  if (header.src_format == kCustom) {
    if (update && !read_custom_format(bits, header)) return false;
  } else if (!set_or_confirm_size(header, kStandardSizes[header.src_format])) {
    return false;
  }
  if (header.custom_pcf) bits.skip(update ? 8 + 2 : 2);  // CPCFC, ETR
  if (!update) return true;
  // The field is 1 or 01: the second flag is read when the first is 0, and 00 is refused.
  if (header.annex & K263TD_ANNEX_D && !bits.flag() && !bits.flag()) return false;  // UUI
  return !(header.annex & K263TD_ANNEX_K) || bits.read(2) == 0;                     // SSS
}

int finish_header(BitReader& bits, const k263td_pic_header& read, k263td_pic_header& header) {
  skip_spare_bytes(bits);
  // Tested after the spare bytes are skipped, so that a read failure among them also counts.
  if (read.pquant == 0 || !bits.ok()) return kFailed;
  header = read;
  return 0;
}

Size read_sorenson_size(BitReader& bits) {
  static constexpr Size kSizes[] = {{352, 288}, {176, 144}, {128, 96}, {320, 240}, {160, 120}, {}};
  const unsigned format = bits.read(3);
  // Formats 2 to 6 pick a listed size and 7 the empty last entry, which set_size refuses. Formats
  // 0 and 1 send the width, then the height, in 8 or 16 bits.
  if (format >= 2) return kSizes[format - 2];
  const int length = format == 0 ? 8 : 16;
  const uint32_t width = bits.read(length);
  return {width, bits.read(length)};
}

}  // namespace

int read_picture_header(BitReader& bits, k263td_pic_header& header) {
  k263td_pic_header read = header;
  bits.skip(kStartCodeBits);
  read.tr = bits.read(8);
  if (bits.read(2) != 0b10) return kFailed;
  bits.skip(3);  // split screen, document camera, freeze release
  const unsigned format = bits.read(3);
  read.plus = format == kExtended;
  if (!(read.plus ? read_extended_type(bits, read) : read_baseline_type(bits, read, format))) return kFailed;
  read.pquant = bits.read(5);
  // The extended type has this flag before its size and has already checked it; here it follows
  // the quantiser.
  if (const bool multipoint = !read.plus && bits.flag(); multipoint) return kFailed;
  return finish_header(bits, read, header);
}

int read_sorenson_header(BitReader& bits, k263td_pic_header& header) {
  if (bits.read(kGobStartCodeBits) != 1) return kFailed;
  if (const unsigned version = bits.read(5); version > 1) return kFailed;
  // Nothing is inherited, so the size may change from one picture to the next.
  k263td_pic_header read = {.annex = K263TD_LONG_VECTORS | K263TD_ANNEX_J};
  read.tr = bits.read(8);
  if (!set_size(read, read_sorenson_size(bits))) return KPIXCD_ERR_DECODE;
  read.pic_type = bits.read(2);
  bits.skip(1);  // the deblocking flag: a still picture is always better for the filter
  read.pquant = bits.read(5);
  return finish_header(bits, read, header);
}

// H.263, 5.2.
int read_gob_header(BitReader& bits, k263td_gob_header& gob) {
  constexpr unsigned kMaxNumber = 24;
  if (!skip_gob_start_code(bits)) return 0;
  const unsigned number = bits.read(5);
  const uint16_t frame_id = bits.read(2);
  const uint8_t quantiser = bits.read(5);
  // Number 0 belongs to a picture start and 31 to an end of sequence. A refused header has been
  // read over, but `gob` keeps its old values.
  if (number == 0 || number > kMaxNumber) return kFailed;
  gob = {.gfid = frame_id, .gquant = quantiser};
  return 1;
}

// H.263, K.2.
int read_slice_header(BitReader& bits, const k263td_pic_header& header, bool first,
                      k263td_slice_header& slice) {
  constexpr int kLongestUnguardedAddress = 11;
  if (!first) bits.skip(kGobStartCodeBits);
  const int last = header.mb_width * header.mb_height - 1;
  // The limit on `last` ensures that the search below ends on a usable row, and the one on
  // src_format keeps the later table index in range.
  if (!bits.flag() || last > kAddresses[kCustom].max || header.src_format > kExtended) return kFailed;
  // The length follows from the macroblock count, not the source format: 45x30 macroblocks have
  // the last address 1349, which fits the 1583 row and takes 11 bits. If no earlier row fits, the
  // search stops at the custom row with 14.
  const int length =
      std::find_if(kAddresses, kAddresses + kCustom, [&](auto row) { return last <= row.max; })->bits;
  slice = {.mba = static_cast<uint16_t>(bits.read(length))};
  if (slice.mba > kAddresses[header.src_format].max) return kFailed;
  if ((first || length > kLongestUnguardedAddress) && !bits.flag()) return kFailed;
  // The first slice has no quantiser or GFID of its own; both stay 0 from the assignment above.
  if (first) return 0;
  slice.squant = bits.read(5);
  if (!bits.flag()) return kFailed;
  slice.gfid = bits.read(2);
  return slice.gfid;
}

}  // namespace kpix::h263
