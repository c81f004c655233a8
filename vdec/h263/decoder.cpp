// From frame data to a picture: units, segments and the macroblock loop.
#include "vdec/h263/decoder.hpp"

#include "platform/targets.hpp"
#include "vdec/h263/headers.hpp"
#include "vdec/h263/k263td.h"
#include "vdec/support/block_transform.hpp"

namespace kpix::h263 {
namespace {

// The last five bits of a start code.
enum StartCode {
  kPicture = 0,
  kSorensonPicture = 1,
  kFirstSlice = 16,
  kLastSlice = 29,
  kEndOfSequence = 31,
  kNone = 255
};

// `unit_size` reads the fifth byte and subtracts this from the size, so it must not be given less.
constexpr size_t kMinUnitBytes = 5;

bool has_slices(const Decoder& decoder) { return decoder.header.annex & K263TD_ANNEX_K; }

// A StartCode or GOB number, with the reader at it; negative when the unit has none.
int find_start_code(BitReader& bits) {
  if (bits.bits_left() < kStartCodeBits) return kNone;
  // Moves on by whole bytes, so the reader has to be byte-aligned on entry; `decode_unit` aligns
  // it after each segment.
  for (; bits.bits_left() > 0; bits.skip(8)) {
    const uint32_t code = bits.peek(kStartCodeBits);
    if (code >> 5 == 1) return static_cast<int>(code & 31);
  }
  return -1;
}

int allocate_picture(Decoder& decoder) {
  const k263td_pic_header& header = decoder.header;
  if (header.mb_width == decoder.mb_width() && header.mb_height == decoder.mb_height()) return KPIXCD_OK;
  kpixc_frmbuf_free(&decoder.frame);
  if (!decoder.mb_info.resize_for_overwrite(header.mb_width * header.mb_height) ||
      !decoder.predictors.allocate(header.mb_width)) {
    return KPIXCD_ERR_NOMEM;
  }
  return decoder.frame.allocate(header.width, header.height);
}

int begin_picture(Decoder& decoder, BitReader& bits, bool sorenson) {
  k263td_pic_header& header = decoder.header;
  // Cleared first, so that after any failure below slices are refused until a picture header has
  // been read in full.
  decoder.in_picture = false;
  // The count restarts with each call from outside, which bounds the number of pictures one piece
  // of data can begin.
  if (++decoder.pictures_begun > kMaxPicturesBegun) return KPIXCD_ERR_DECODE;
  if ((sorenson ? read_sorenson_header(bits, header) : read_picture_header(bits, header)) < 0) {
    return KPIXCD_ERR_DECODE;
  }
  if (header.pic_type != 0) return KPIXCD_ERR_DECODE;
  if (k263td_slice_header slice; has_slices(decoder) && read_slice_header(bits, header, true, slice) < 0) {
    return KPIXCD_ERR_DECODE;
  }
  if (const int result = allocate_picture(decoder); result != KPIXCD_OK) return result;
  decoder.syntax = {.advanced_intra = (header.annex & K263TD_ANNEX_I) != 0,
                    .modified_quantisation = (header.annex & K263TD_ANNEX_T) != 0,
                    .sorenson = sorenson};
  decoder.mb = {.quant = header.pquant};
  // Start code 1 is taken for a Sorenson picture only while the segment is 0. Starting at 1 for
  // other streams keeps that from happening later on, when the same code is a GOB number.
  decoder.segment = sorenson ? 0 : 1;
  decoder.segment_start = 0;
  decoder.in_picture = true;
  return KPIXCD_OK;
}

void begin_segment(Decoder& decoder, int quantiser) {
  decoder.mb.quant = quantiser;
  decoder.segment_start = decoder.mb.mb_no;
  ++decoder.segment;
}

int begin_slice(Decoder& decoder, BitReader& bits) {
  k263td_slice_header slice;
  if (read_slice_header(bits, decoder.header, false, slice) < 0) return KPIXCD_ERR_DECODE;
  if (!decoder.in_picture) return KPIXCD_ERR_ARG;
  // A slice must go on exactly where the last one stopped. A gap or a repeat is an error, since
  // macroblocks are counted on from `mb_no` and not placed by address.
  if (slice.mba != decoder.mb.mb_no) return KPIXCD_ERR_FORMAT;
  begin_segment(decoder, slice.squant);
  return KPIXCD_OK;
}

// No macroblock begins with 16 zeros: they are padding at the end of the unit, or a start code.
bool segment_ends(const Decoder& decoder, const BitReader& bits) {
  // Without slices, zeros followed by enough bits for a start code do not end the segment: the
  // loop carries on and reads them as a GOB header at the start of a row.
  return bits.peek(16) == 0 && (has_slices(decoder) || bits.bits_left() < kStartCodeBits);
}

void finish_row(Decoder& decoder) {
  if (decoder.header.annex & K263TD_ANNEX_J) {
    Deblocker{decoder.frame, decoder.mb_info.data(), decoder.syntax.modified_quantisation}.filter_row(
        decoder.mb.mb_y);
  }
  decoder.mb.mb_x = 0;
  ++decoder.mb.mb_y;
}

// Up to the end of the picture, the slice or the unit.
bool decode_macroblocks(Decoder& decoder, BitReader& bits) {
  Macroblock& mb = decoder.mb;
  const int mb_width = decoder.mb_width(), mb_count = decoder.mb_count();
  // The first macroblock is read without a check, so the caller must have made sure that one is
  // left.
  do {
    if (k263td_gob_header gob; mb.mb_x == 0 && !has_slices(decoder) && read_gob_header(bits, gob) > 0) {
      begin_segment(decoder, gob.gquant);
    }
    if (!read_macroblock(bits, decoder.syntax, mb)) return false;
    if (decoder.syntax.advanced_intra) {
      mb.aic_avail = decoder.neighbours_of(mb) & (K263TD_ABOVE | K263TD_LEFT);
      predict_macroblock(mb, decoder.predictors);
    }
    put_macroblock(mb.coef, mb.dc_only, decoder.frame, mb.mb_x, mb.mb_y);
    decoder.mb_info[mb.mb_no++] = {static_cast<uint8_t>(decoder.segment), mb.quant};
    if (++mb.mb_x == mb_width) finish_row(decoder);
  } while (mb.mb_no < mb_count && !segment_ends(decoder, bits));
  return true;
}

int decode_segment(Decoder& decoder, BitReader& bits, int code) {
  int result = KPIXCD_OK;
  // Other codes, such as a GOB number or kNone, start nothing here: the macroblock loop carries on
  // with the current picture and reads a GOB header itself.
  if (code == kPicture || (code == kSorensonPicture && decoder.segment == 0)) {
    result = begin_picture(decoder, bits, code == kSorensonPicture);
  } else if (code >= kFirstSlice && code <= kLastSlice && has_slices(decoder)) {
    result = begin_slice(decoder, bits);
  }
  if (result != KPIXCD_OK) return result;
  if (!decoder.in_picture || decoder.mb.mb_no >= decoder.mb_count()) return KPIXCD_ERR_DECODE;
  // A macroblock that can't be read ends the picture for good: later segments are refused until a
  // new one begins.
  decoder.in_picture = decode_macroblocks(decoder, bits);
  return decoder.in_picture ? KPIXCD_OK : KPIXCD_ERR_DECODE;
}

int decode_unit(Decoder& decoder, Bytes unit, kpixcd_bs_info& info) {
  BitReader bits(unit);
  bool complete = false, ended = false;
  do {
    const int code = find_start_code(bits);
    if (code < 0) return KPIXCD_ERR_DECODE;
    ended = code == kEndOfSequence;
    if (ended) {
      bits.skip(kStartCodeBits);
    } else {
      if (const int result = decode_segment(decoder, bits, code); result != KPIXCD_OK) return result;
      complete = decoder.mb.mb_no == decoder.mb_count();
    }
    bits.align();
  } while (!complete && !ended && bits.bits_left() >= kStartCodeBits);
  info = {.complete = complete,
          .width = decoder.header.width,
          .height = decoder.header.height,
          .consumed = static_cast<int32_t>(unit.size() - bits.rest().size()),
          .extra = {0, ended ? kEndOfSequence : 0, decoder.header.pic_type}};
  return KPIXCD_OK;
}

// The length of the unit that `data` begins. A baseline picture runs to the next picture, and any other H.263
// unit to the next start code. A Sorenson picture may hold what looks like one, and takes all the data.
size_t unit_size(const Decoder& decoder, Bytes data) {
  // All three bits set announce an extended picture type, which is not baseline.
  constexpr uint8_t kExtendedType = 0x1C;
  // The top bit of the third byte is the 1 that ends the zeros, and the five bits after it are the
  // code: 0x84 gives 33 & 31 = 1.
  const auto code_in = [](uint8_t third_byte) { return third_byte >> 7 ? third_byte >> 2 & 31 : kNone; };
  if (code_in(data[2]) == kSorensonPicture && decoder.segment == 0) return data.size();
  const bool baseline = code_in(data[2]) == kPicture && (data[4] & kExtendedType) != kExtendedType;
  const size_t last = data.size() - kMinUnitBytes;
  // Starts past the unit's own start code. A code with fewer than five bytes from its first zero
  // to the end of the data is not looked for, so what is split off stays long enough for the next
  // round.
  for (size_t at = 3; at <= last; ++at) {
    const auto* zero = static_cast<const uint8_t*>(std::memchr(&data[at], 0, last + 1 - at));
    if (!zero) break;
    at = static_cast<size_t>(zero - data.data());
    if (zero[1] == 0 && (baseline ? code_in(zero[2]) == kPicture : code_in(zero[2]) != kNone)) return at;
  }
  return data.size();
}

// Takes the next unit off the data; empty when its length is wrong.
Bytes take_unit(const Decoder& decoder, Bytes& data) {
  const bool has_length = decoder.variant == K263TD_VARIANT_LENGTHS;
  // A length prefix is four bytes, most significant first, and does not count itself: 00 00 00 0A
  // takes ten bytes and leaves the data at the next prefix.
  const size_t size = has_length ? load_be<uint32_t>(data.data()) : unit_size(decoder, data);
  const Bytes rest = data.subspan(has_length ? sizeof(uint32_t) : 0);
  if (size > rest.size()) return {};
  data = rest.subspan(size);
  return rest.first(size);
}

}  // namespace
}  // namespace kpix::h263

using namespace kpix;
using namespace kpix::h263;

void* k263td_create(int variant, int* err, kpixc_dbuf_alloc_fn) {
  return create_decoder<Decoder>(variant == KPIXCD_VARIANT_START_CODES || variant == K263TD_VARIANT_LENGTHS,
                                 err, variant);
}

int k263td_decode(void* instance, const kpix_frame* frame, kpixcd_param* param, kimgp_image* out,
                  kpixcd_result* res) {
  Decoder* decoder = handle_cast<Decoder>(instance);
  Bytes data = frame_bytes(frame, param);
  if (!decoder || data.empty()) return KPIXCD_ERR_ARG;
  decoder->pictures_begun = 0;
  // Stops at the first complete picture, and what follows it is not decoded. Data that runs out
  // earlier leaves the picture open in the decoder, so the next call can add its remaining
  // segments.
  while (data.size() >= kMinUnitBytes) {
    const Bytes unit = take_unit(*decoder, data);
    if (unit.empty()) return KPIXCD_ERR_FORMAT;
    kpixcd_bs_info info = {};
    if (decode_unit(*decoder, unit, info) != KPIXCD_OK) return KPIXCD_ERR_DECODE;
    if (info.complete) {
      const FrameBuffer& buffer = decoder->frame;
      return deliver_picture(buffer.picture(info.width, info.height), buffer.width, buffer.height, param, out,
                             res);
    }
  }
  return KPIXCD_ERR_NO_PICTURE;
}
KPIX_ROAD_ENTRY(h263_decode, k263td_decode);

void k263td_delete(void* instance) { delete_handle<Decoder>(instance); }

// Takes the data as it stands, with no length prefix whatever the variant, and reports in
// `consumed` how far it came.
int k263td_bs(void* instance, const uint8_t* data, int len, void*, kpixcd_bs_info* info) {
  Decoder* decoder = handle_cast<Decoder>(instance);
  const Bytes unit = bytes_of(data, len);
  if (!decoder || unit.empty()) return KPIXCD_ERR_ARG;
  decoder->pictures_begun = 0;
  kpixcd_bs_info found = {};
  const int result = decode_unit(*decoder, unit, found);
  // `decode_unit` fills this in only on success, so a failed call reports zeros.
  set_optional(info, found);
  return result;
}
