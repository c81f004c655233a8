// MS-MPEG4 v3 pictures and their headers.
#include "vdec/msmpeg4/decoder.hpp"

#include "platform/targets.hpp"
#include "vdec/msmpeg4/kmp43td.h"
#include "vdec/msmpeg4/macroblock.hpp"

using namespace kpix;
using namespace kpix::msmpeg4;

namespace {

// Gives the height of a slice in macroblock rows, or 0 for a picture without slices. With 30 rows,
// code 24 gives 30 / 2 = 15. advance() counts a row before it compares, so 0 never matches and the
// slice runs to the end of the picture. Codes below 22 divide by a negative number: 20 gives -15,
// of which the low byte, 241, is kept.
int slice_rows(int mb_height, int slice_code) {
  constexpr int kNoSlices = 22;
  const int rows = slice_code == kNoSlices ? 0 : mb_height / (slice_code - kNoSlices);
  return rows < 0 ? static_cast<uint8_t>(rows) : rows;
}

}  // namespace

int kmp43td_vld_head_pic(kcmn_bsr* bsr, kmp43td_pic_hdr* hdr) {
  BorrowedBits bits(bsr);
  hdr->pic_type = static_cast<uint8_t>(bits.peek(2));
  // The seven bits hold the type and then the quantiser, so the mask drops the type: 00 01010
  // gives 10. Both are only peeked at, which leaves the reader in place when an inter picture is
  // refused.
  hdr->quant = bits.peek(7) & kMaxQuantiser;
  if (hdr->pic_type != kIntra) return -1;
  bits.skip(7);
  hdr->slice_code = static_cast<uint8_t>(bits.read(5));
  hdr->chroma_flag = bits.flag();
  // The second bit is in the stream only after a set first bit, here as for luma, so the header
  // varies in length.
  hdr->chroma_second = hdr->chroma_flag && bits.flag();
  hdr->luma_flag = bits.flag();
  hdr->luma_second = hdr->luma_flag && bits.flag();
  hdr->dc_tbl = bits.flag();
  return 0;
}

void kmp43td_vld_set_tbl(void* instance, const kmp43td_pic_hdr* hdr, int pic_type) {
  Decoder* decoder = handle_cast<Decoder>(instance);
  if (!decoder || pic_type != kIntra) return;
  decoder->syntax.ac_choice[0] = hdr->luma_flag ? 1 + (hdr->luma_second != 0) : 0;
  decoder->syntax.ac_choice[1] = hdr->chroma_flag ? 1 + (hdr->chroma_second != 0) : 0;
  decoder->syntax.dc_table = hdr->dc_tbl;
}

int kmp43td_vld_end_frm(kcmn_bsr* bsr, uint8_t* fps, uint16_t* bitrate, uint8_t* round_flag) {
  BorrowedBits bits(bsr);
  // The frame rate and bit rate stay as the caller left them on this path; only the rounding flag
  // is set.
  if (is_exhausted(bits)) return *round_flag = 0;
  *fps = static_cast<uint8_t>(bits.read(5));
  *bitrate = static_cast<uint16_t>(bits.read(11));
  return *round_flag = bits.flag();
}

int kmp43td_dec_frm(void* instance, kmp43td_mb* mb) {
  Decoder* decoder = decoder_for<Decoder>(instance, mb);
  if (decode_macroblocks(decoder, mb) != 0) return -1;
  // Only inter pictures depend on these.
  uint8_t fps, round_flag;
  uint16_t bitrate;
  kmp43td_vld_end_frm(&decoder->bsr, &fps, &bitrate, &round_flag);
  return 0;
}

int kmp43td_bs(void* instance, const uint8_t* data, int len, void*, kpixcd_bs_info* info) {
  Decoder* decoder = handle_cast<Decoder>(instance);
  if (const int result = start_unit(decoder, data, len, info); result != KPIXCD_OK) return result;
  kmp43td_pic_hdr header;
  // An inter picture stops here, before start_picture and the table choices.
  if (kmp43td_vld_head_pic(&decoder->bsr, &header) != 0) return KPIXCD_ERR_DECODE;
  decoder->start_picture(header.quant, decoder->mb);
  decoder->syntax.slice_rows = slice_rows(decoder->mb_height(), header.slice_code);
  kmp43td_vld_set_tbl(instance, &header, header.pic_type);
  if (kmp43td_dec_frm(instance, &decoder->mb) != 0) return KPIXCD_ERR_DECODE;
  *info = decoder->report();
  return KPIXCD_OK;
}

void* kmp43td_create(int variant, int* err, kpixc_dbuf_alloc_fn) {
  return create_decoder<Decoder>(variant == KPIXCD_VARIANT_SIZE, err);
}

int kmp43td_decode(void* instance, const kpix_frame* frame, kpixcd_param* param, kimgp_image* out,
                   kpixcd_result* res) {
  return decode_frame(handle_cast<Decoder>(instance), kmp43td_bs, instance, frame, param, out, res);
}
KPIX_ROAD_ENTRY(msmpeg4_decode, kmp43td_decode);

void kmp43td_delete(void* instance) { delete_handle<Decoder>(instance); }
