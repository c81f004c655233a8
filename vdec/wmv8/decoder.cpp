// WMV8 pictures and their headers.
#include "vdec/wmv8/decoder.hpp"

#include "platform/targets.hpp"
#include "vdec/support/wmv_edge_filter.hpp"
#include "vdec/wmv8/kwmv8td.h"

using namespace kpix;
using namespace kpix::msmpeg4;
using wmv8::Decoder;

// The fourth argument tells the filter whether a row lies below. Of three rows, 0 and 1 pass true
// and 2 passes false.
void Decoder::filter_row(int mb_y) const {
  wmv::filter_macroblock_row(frame, mb_width(), mb_y, mb_y + 1 < mb_height(), syntax.quant,
                             wmv::Decider::kEachLine);
}

namespace {

constexpr int kSequenceBytes = 4;

// Decodes and filters in one pass, with the filter one row behind, so that the row below is drawn
// before an edge shared with it is filtered. The loop therefore runs once more than there are
// rows. With two rows the order is: decode 0, decode 1, filter 0, filter 1.
int decode_macroblock_picture(Decoder& decoder) {
  BorrowedBits bits(&decoder.bsr);
  for (int mb_y = 0; mb_y <= decoder.mb_height(); ++mb_y) {
    if (mb_y < decoder.mb_height() && decode_row(bits, decoder, decoder.mb.common) == RowEnd::kFailed)
      return -1;
    if (mb_y > 0 && decoder.sequence.loop_filter) decoder.filter_row(mb_y - 1);
  }
  return 0;
}

// Gets the frame, then the contexts of the X8 mode. A decode error on an empty size is reported as
// KPIXCD_ERR_NOMEM; other errors pass through.
int allocate(Decoder& decoder, Bytes data) {
  if (const int result = decoder.start_frame(data); result != KPIXCD_OK)
    return result == KPIXCD_ERR_DECODE && (decoder.width == 0 || decoder.height == 0) ? KPIXCD_ERR_NOMEM
                                                                                      : result;
  // Two block columns per macroblock times two row parities: 20 macroblocks need 80 entries, and
  // BlockContext index 2 * 39 + 1 is the last.
  if (decoder.contexts.resize(kLumaBlocks * decoder.mb_width())) return KPIXCD_OK;
  // A frame is not kept without its contexts.
  kpixc_frmbuf_free(&decoder.frame);
  return KPIXCD_ERR_NOMEM;
}

}  // namespace

int kwmv8td_vld_slh(void* instance) {
  constexpr int kRateBits = 5 + 11, kSpareBits = 7;
  Decoder* decoder = handle_cast<Decoder>(instance);
  if (!decoder) return -1;
  BorrowedBits bits(&decoder->bsr);
  bits.skip(kRateBits);
  // Each flag follows one for inter pictures.
  const auto flag = [&] { return (bits.read(2) & 1) != 0; };
  // Braced initialisers are evaluated from left to right, so the order of the members is the order
  // of the bits. Of each pair only the low bit counts: 01 is true and 10 is false.
  decoder->sequence = {.known = true,
                       .loop_filter = flag(),
                       .x8_allowed = flag(),
                       .macroblock_tables_allowed = flag(),
                       .slices = static_cast<int>(bits.read(3))};
  // Completes the 32 bits of the header: 16 + 6 + 3 + 7.
  bits.skip(kSpareBits);
  return 0;
}

int kwmv8td_vld_plh(void* instance) {
  constexpr int kSpareBits = 7;
  Decoder* decoder = handle_cast<Decoder>(instance);
  if (!decoder) return -1;
  BorrowedBits bits(&decoder->bsr);
  PictureSyntax& syntax = decoder->syntax;
  syntax.type = bits.flag();
  if (syntax.type == kIntra) bits.skip(kSpareBits);
  const int quant = static_cast<int>(bits.read(5));
  // Refused before start_picture, so a quantiser of 0 does not reach the divisions by the step in
  // the X8 decoder.
  if (syntax.type != kIntra || quant == 0) return -1;
  if (decoder->sequence.slices == 0) return KPIXCD_ERR_DECODE;
  decoder->start_picture(quant, decoder->mb.common);
  // The bit is present only if the sequence allows X8; otherwise the next bit already belongs to
  // the table choices.
  decoder->x8 = decoder->sequence.x8_allowed && bits.flag();
  // An X8 header ends here. The next bit is the first that kwmv8td_dec_frm_x8 reads.
  if (decoder->x8) return 0;
  syntax.tables_by_macroblock = decoder->sequence.macroblock_tables_allowed && bits.flag();
  if (!syntax.tables_by_macroblock) {
    // Chroma is stored first, since it comes first in the stream.
    for (const int chroma : {1, 0}) syntax.ac_choice[chroma] = read_choice(bits);
  }
  syntax.dc_table = bits.flag();
  return 0;
}

int kwmv8td_bs(void* instance, const uint8_t* data, int len, void*, kpixcd_bs_info* info) {
  Decoder* decoder = handle_cast<Decoder>(instance);
  const int result = start_unit(decoder, data, len, info);
  // The argument error is ruled out before the instance is read. Any other result still lets the
  // first unit through as the sequence header.
  if (result != KPIXCD_ERR_ARG && !decoder->sequence.known) return kwmv8td_vld_slh(instance);
  if (result != KPIXCD_OK) return result;
  if (decoder->mb_width() == 0 || kwmv8td_vld_plh(instance) != 0) return KPIXCD_ERR_DECODE;
  if ((decoder->x8 ? kwmv8td_dec_frm_x8(instance, &decoder->mb) : decode_macroblock_picture(*decoder)) != 0)
    return KPIXCD_ERR_DECODE;
  *info = decoder->report();
  return KPIXCD_OK;
}

void* kwmv8td_create(int variant, int* err, kpixc_dbuf_alloc_fn) {
  return create_decoder<Decoder>(variant == KPIXCD_VARIANT_SIZE_AND_CONFIG, err);
}

int kwmv8td_decode(void* instance, const kpix_frame* frame, kpixcd_param* param, kimgp_image* out,
                   kpixcd_result* res) {
  Decoder* decoder = handle_cast<Decoder>(instance);
  const Bytes data = frame_bytes(frame, param);
  if (!decoder || data.empty()) return KPIXCD_ERR_ARG;
  if (data.size() < kSizeBytes + kSequenceBytes) return KPIXCD_ERR_NO_PICTURE;
  if (const int result = allocate(*decoder, data); result != KPIXCD_OK) return result;
  // The reader covers the four header bytes alone. Parsing them sets `sequence.known`, without
  // which kwmv8td_bs would take the picture for a sequence header.
  kcmn_bsr_init(&decoder->bsr, &data[kSizeBytes], kSequenceBytes, nullptr);
  kwmv8td_vld_slh(instance);
  return decode_first_unit(*decoder, kwmv8td_bs, instance, data.subspan(kSizeBytes + kSequenceBytes), param,
                           out, res);
}
KPIX_ROAD_ENTRY(wmv8_decode, kwmv8td_decode);

void kwmv8td_delete(void* instance) { delete_handle<Decoder>(instance); }
