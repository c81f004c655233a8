// WMV7 pictures and their headers.
#include "vdec/wmv7/decoder.hpp"

#include "platform/targets.hpp"
#include "vdec/wmv7/kwmv7td.h"

using namespace kpix;
using namespace kpix::msmpeg4;
using wmv7::Decoder;

// Fills `hdr` in stream order; kwmv7td_bs then hands it to kwmv7td_vld_set_tbl. Type and quantiser
// come from one peek of seven bits, the type in the top two, so that type 1 can be refused with
// the reader still in front of the header. Fields whose bits are absent stay 0.
int kwmv7td_vld_head_pic(kcmn_bsr* bsr, kwmv7td_pic_hdr* hdr, const int32_t* size) {
  constexpr int kPredicted = 1, kMaxFixedTableBitrate = 50, kMaxSmallBitrate = 128, kSmallArea = 320 * 240;
  BorrowedBits bits(bsr);
  *hdr = {.pic_type = static_cast<uint8_t>(bits.peek(2)),
          .quant = static_cast<uint8_t>(bits.peek(7) & kMaxQuantiser)};
  if (hdr->pic_type == kPredicted) return -1;
  bits.skip(7);
  hdr->slice_code = static_cast<uint8_t>(bits.read(5));
  hdr->fps = bits.read(5);
  hdr->bitrate = bits.read(11);
  hdr->round_flag = bits.flag();
  hdr->bitrate_mb_tbl = hdr->bitrate > kMaxFixedTableBitrate;
  // The product is taken in 64 bits, since two 32-bit sides can overflow. 320 by 240 itself is not
  // small: 76800 is not below 76800.
  hdr->small_pic = hdr->bitrate <= kMaxSmallBitrate && int64_t{size[0]} * size[1] < kSmallArea;
  // The stream has this flag only above the limit: at a bit rate of 50 no bit is read, at 51 one
  // is. Reading it regardless would shift the fields that follow.
  hdr->mb_tbl = hdr->bitrate_mb_tbl && bits.flag();
  if (!hdr->mb_tbl) {
    // Chroma comes before luma in the stream.
    hdr->ac_tbl_c = static_cast<uint8_t>(read_choice(bits));
    hdr->ac_tbl_l = static_cast<uint8_t>(read_choice(bits));
  }
  hdr->dc_tbl = bits.flag();
  return 0;
}

void kwmv7td_vld_set_tbl(void* instance, const kwmv7td_pic_hdr* hdr, int pic_type) {
  Decoder* decoder = handle_cast<Decoder>(instance);
  if (!decoder) return;
  PictureSyntax& syntax = decoder->syntax;
  syntax.tables_by_macroblock = hdr->mb_tbl;
  // The switch above is taken over for any picture type, the choices below for intra pictures
  // only.
  if (pic_type != kIntra) return;
  // Index 0 is luma and 1 is chroma. The cap also bounds the choices of a header that a caller
  // filled in.
  syntax.ac_choice[0] = std::min<int>(hdr->ac_tbl_l, wmv::kMidRate);
  syntax.ac_choice[1] = std::min<int>(hdr->ac_tbl_c, wmv::kMidRate);
  syntax.dc_table = hdr->dc_tbl;
}

int kwmv7td_dec_frm(void* instance, kwmv7td_mb* mb) {
  return decode_macroblocks(decoder_for<Decoder>(instance, mb), mb);
}

int kwmv7td_bs(void* instance, const uint8_t* data, int len, void*, kpixcd_bs_info* info) {
  Decoder* decoder = handle_cast<Decoder>(instance);
  if (const int result = start_unit(decoder, data, len, info); result != KPIXCD_OK) return result;
  const int32_t size[] = {decoder->width, decoder->height};
  kwmv7td_pic_hdr header;
  if (kwmv7td_vld_head_pic(&decoder->bsr, &header, size) != 0) return KPIXCD_ERR_DECODE;
  decoder->syntax.type = header.pic_type;
  decoder->start_picture(header.quant, decoder->mb);
  kwmv7td_vld_set_tbl(instance, &header, header.pic_type);
  if (kwmv7td_dec_frm(instance, &decoder->mb) != 0) return KPIXCD_ERR_DECODE;
  *info = decoder->report();
  return KPIXCD_OK;
}

void* kwmv7td_create(int variant, int* err, kpixc_dbuf_alloc_fn) {
  return create_decoder<Decoder>(variant == KPIXCD_VARIANT_SIZE, err);
}

int kwmv7td_decode(void* instance, const kpix_frame* frame, kpixcd_param* param, kimgp_image* out,
                   kpixcd_result* res) {
  return decode_frame(handle_cast<Decoder>(instance), kwmv7td_bs, instance, frame, param, out, res);
}
KPIX_ROAD_ENTRY(wmv7_decode, kwmv7td_decode);

void kwmv7td_delete(void* instance) { delete_handle<Decoder>(instance); }
