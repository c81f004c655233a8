/*
 * Splits RealVideo data into units with a length in front, and decodes them until a picture is
 * complete. The first unit an instance gets is the stream header, whose version makes
 * krvxxtd_platform_init choose the picture function; later units carry a segment table and a
 * picture. krvxxtd_decode feeds units to krvxxtd_bs, which hands pictures to decode_frame_unit.
 * The other exported functions run single steps on the same Decoder, such as rewinding a picture
 * or concealing its missing macroblocks. They rely on the state that begin_picture saves and
 * end_picture closes.
 */
#include "vdec/realvideo/decoder.hpp"

#include "common/arithmetic.hpp"
#include "common/byte_reader.hpp"
#include "platform/targets.hpp"
#include "vdec/realvideo/krvxxt.h"

namespace kpix::realvideo {
namespace {

using PictureDecode = decltype(Decoder::decode_picture);

int decode_frame_unit(Decoder& decoder, Bytes bytes, kpixcd_bs_info& info) {
  constexpr size_t kSegmentCountAt = 16;
  ByteReader unit = ByteReader(bytes).at(kSegmentCountAt);
  // The count is widened to 64 bits before the multiplication, so a huge count cannot wrap round
  // to a small table size.
  const Bytes table = unit.take(uint64_t{unit.be32()} * Segments::kEntrySize);
  if (unit.empty() || !decoder.decode_picture) return KPIXCD_ERR_DECODE;
  decoder.segments = Segments(table);
  const int result = decoder.decode_picture(decoder, unit.rest(), info);
  // The steps must not read on in data that the caller may now free.
  decoder.segments = {};
  decoder.bits = decoder.first_bits = {};
  // The picture function counts from the start of its own bytes, so the part of the unit in front
  // of them is added here.
  info.consumed += static_cast<int32_t>(unit.position());
  return result;
}

// `refusal` is the answer to missing arguments.
int decode_bare_picture(PictureDecode decode, int refusal, void* instance, Bytes data, const kimgp_image* out,
                        kpixcd_bs_info* info) {
  const Step step(instance, nullptr);
  if (!step) return KPIXCD_ERR_ARG;
  if (data.empty() || !out) return refusal;
  if (!info) return KPIXCD_ERR_NO_INFO;
  *info = {};
  // The entry point must match the function chosen for the stream: krvd_dec refuses an RV30 or
  // RV40 stream, and both entry points refuse when none is chosen.
  return step.decoder->decode_picture == decode ? decode(*step.decoder, data, *info) : refusal;
}

// Repeats the line of samples above the macroblock down through it. Each line copies the one just
// written, so the macroblock above must already have its final samples. The top row of the picture
// has nothing above it and becomes grey.
void conceal(const Decoder& decoder, int mb_x, int mb_y) {
  constexpr uint8_t kGrey = 128;
  for (int plane = 0; plane < 3; ++plane) {
    const int size = plane == 0 ? kMacroblockSize : kMacroblockSize / 2;
    const ptrdiff_t stride = decoder.frame.stride(plane);
    uint8_t* row = decoder.origin(plane, mb_x, mb_y);
    for (int y = 0; y < size; ++y, row += stride) {
      if (mb_y == 0) {
        std::memset(row, kGrey, size);
      } else {
        std::memcpy(row, row - stride, size);
      }
    }
  }
}

}  // namespace

int Decoder::begin_picture() {
  mb_index = slice_start = 0;
  // Saved for krv_prepare_new_frm, which goes back to this point.
  first_bits = bits;
  first_pic = pic;
  ec_pending = true;
  if (pic.mb_w == mb_w && pic.mb_h == mb_h) return KPIXCD_OK;
  // The size counts as unset until every allocation has succeeded. If one fails, the next picture
  // cannot match the old size and skip the allocation.
  mb_w = mb_h = 0;
  if (const int result = frame.allocate(pic.width, pic.height); result != KPIXCD_OK) return result;
  if (!mb_info.resize(pic.mb_w * pic.mb_h)) return KPIXCD_ERR_NOMEM;
  if (stream.version == KRVXXTD_RV20 && !predictors.allocate(pic.mb_w)) return KPIXCD_ERR_NOMEM;
  mb_w = pic.mb_w;
  mb_h = pic.mb_h;
  // A positive result and not an error; krvxxtd_decode counts these.
  return KRVXXTD_FRAME_ALLOCATED;
}

// A B picture leaves `info` as it was, so it is not reported as complete and krvxxtd_decode goes
// on to the next unit. The counter in `info` is the value before this picture is added, and it
// stops at the largest int32_t.
void Decoder::end_picture(kpixcd_bs_info& info) {
  if (pic.ptype != KRVXXTD_PIC_B) {
    info = {1, pic.width, pic.height, bytes_read(), {pic_counter, 0, pic.ptype}};
    ec_pending = false;
  }
  pic_counter = saturate<int32_t>(int64_t{pic_counter} + 1);
}

}  // namespace kpix::realvideo

using namespace kpix;
using namespace kpix::realvideo;

void* krvxxtd_create(int variant, int* err, kpixc_dbuf_alloc_fn /*alloc*/) {
  Owner<Decoder> decoder(
      static_cast<Decoder*>(create_decoder<Decoder>(variant == KPIXCD_VARIANT_LENGTHS, err)));
  // A null decoder skips krvxxtd_ready, so the error from create_decoder stands. If krvxxtd_ready
  // fails, the owner deletes the instance.
  if (!decoder || krvxxtd_ready(decoder.get(), err) != 0) return nullptr;
  krvxxtd_db_init(&decoder->db);
  return decoder.release();
}

void krvxxtd_delete(void* instance) { delete_handle<Decoder>(instance); }

int krvxxtd_decode(void* instance, const kpix_frame* frame, kpixcd_param* param, kimgp_image* out,
                   kpixcd_result* res) {
  constexpr size_t kMinUnitSize = 5;
  Decoder* decoder = handle_cast<Decoder>(instance);
  ByteReader units(frame_bytes(frame, param));
  if (!decoder || units.empty()) return KPIXCD_ERR_ARG;
  int frames_allocated = 0;
  // Each round uses up data and krvxxtd_bs clears `info`, so the loop ends with a complete
  // picture, an error or too few bytes.
  for (kpixcd_bs_info info = {}; !info.complete;) {
    if (units.remaining() < kMinUnitSize) return KPIXCD_ERR_NO_PICTURE;
    // Read as signed, a length with its top bit set is negative and is refused together with 0.
    const auto length = static_cast<int32_t>(units.at(0).be32());
    if (length <= 0) return KPIXCD_ERR_FORMAT;
    const Bytes unit = units.take(length);
    const int result = units.ok() ? krvxxtd_bs(instance, unit.data(), length, out, &info) : kFailed;
    frames_allocated += result == KRVXXTD_FRAME_ALLOCATED;
    if (result < 0 || frames_allocated > kMaxPicturesBegun) return KPIXCD_ERR_DECODE;
  }
  const FrameBuffer& planes = decoder->frame;
  return deliver_picture(planes.picture(decoder->pic.width, decoder->pic.height), planes.width, planes.height,
                         param, out, res);
}
KPIX_ROAD_ENTRY(rv_decode, krvxxtd_decode);

int krvxxtd_bs(void* instance, const uint8_t* data, int len, kimgp_image* out, kpixcd_bs_info* info) {
  const Step step(instance, nullptr);
  const Bytes unit = bytes_of(data, len);
  if (!step || unit.empty()) return KPIXCD_ERR_ARG;
  if (!info) return KPIXCD_ERR_NO_INFO;
  *info = {};
  Decoder& decoder = *step.decoder;
  // Only a picture needs `out`; the header unit is accepted without it.
  if (decoder.header_done) return out ? decode_frame_unit(decoder, unit, *info) : KPIXCD_ERR_ARG;
  info->consumed = read_stream_header(unit, decoder.stream) ? len : kFailed;
  decoder.header_done = true;
  // Must follow read_stream_header, because the version found there selects the picture function.
  return krvxxtd_platform_init(instance, nullptr);
}

int krvxxtd_dec(void* instance, const uint8_t* data, int len, kimgp_image* out, kpixcd_bs_info* info) {
  return decode_bare_picture(decode_rv34_picture, KPIXCD_ERR_ARG, instance, bytes_of(data, len), out, info);
}

int krvd_dec(void* instance, const uint8_t* data, int len, kimgp_image* out, kpixcd_bs_info* info) {
  return decode_bare_picture(decode_rv12_picture, kFailed, instance, bytes_of(data, len), out, info);
}

int krvxxtd_end_frm(void* instance, kimgp_image* /*out*/, kpixcd_bs_info* info) {
  Decoder* decoder = handle_cast<Decoder>(instance);
  if (!decoder || !info) return KPIXCD_ERR_ARG;
  decoder->end_picture(*info);
  return KPIXCD_OK;
}

int krvxxtd_platform_init(void* instance, int* err) {
  Decoder* decoder = handle_cast<Decoder>(instance);
  set_optional(err, decoder ? KPIXCD_OK : KPIXCD_ERR_ARG);
  if (!decoder) return KPIXCD_ERR_ARG;
  const int version = decoder->stream.version;
  if (version == KRVXXTD_RV10) krvxxtd_init_huff_tbl(instance);
  // Without a version the choice stays as it was. While it is null, decode_frame_unit answers
  // KPIXCD_ERR_DECODE.
  if (version != KRVXXTD_NO_VERSION) {
    decoder->decode_picture = version == KRVXXTD_RV30_RV40 ? decode_rv34_picture : decode_rv12_picture;
  }
  return KPIXCD_OK;
}

void krvxxtd_platform_deinit(void* instance) {
  if (Decoder* decoder = handle_cast<Decoder>(instance)) decoder->decode_picture = nullptr;
}

int krvxxtd_ready(void* instance, int* err) {
  Decoder* decoder = handle_cast<Decoder>(instance);
  if (!decoder) return KPIXCD_ERR_ARG;
  // Takes the place of the state from an earlier call, or of the one that krvxxtd_flush released.
  decoder->state = make_owner<Macroblock>();
  set_optional(err, decoder->state ? KPIXCD_OK : KPIXCD_ERR_NOMEM);
  return decoder->state ? KPIXCD_OK : kFailed;
}

int krvxxtd_flush(void* instance) {
  Decoder* decoder = handle_cast<Decoder>(instance);
  if (!decoder) return KPIXCD_ERR_ARG;
  decoder->state.reset();
  return KPIXCD_OK;
}

const kpixc_frmbuf* krvxxtd_get_frame(void* instance) { return frame_of<Decoder>(instance); }

// Goes back to the first macroblock with the reader and header that begin_picture saved. The
// quantiser is taken from the restored header, so that copy comes first. After decode_frame_unit
// the saved reader is empty, which leaves nothing to read again.
int krv_prepare_new_frm(void* instance, krvxxtd_mb_state* state) {
  const Step step(instance, state);
  if (!step) return KPIXCD_ERR_ARG;
  Decoder& decoder = *step.decoder;
  decoder.mb_index = decoder.slice_start = 0;
  decoder.bits = decoder.first_bits;
  decoder.pic = decoder.first_pic;
  decoder.qp = decoder.pic.qp;
  step.mb->mb_x = step.mb->mb_y = 0;
  return KPIXCD_OK;
}

void krvxxtd_reset_all_edge_types(void* instance) {
  if (Decoder* decoder = handle_cast<Decoder>(instance)) decoder->slice_start = 0;
}

void krvxxtd_ec_frm(void* instance) {
  // Damage is noticed late, so what was read just before it is suspect too.
  constexpr int kSuspects = 99;
  const Decoder* decoder = handle_cast<Decoder>(instance);
  if (!decoder || !decoder->has_macroblocks_left()) return;
  // With mb_index at 250 this starts at 151, and with 40 at 0. The ascending order matters because
  // conceal copies from the row above, which must be concealed first.
  for (int i = std::max(decoder->mb_index - kSuspects, 0); i < decoder->mb_count(); ++i) {
    conceal(*decoder, i % decoder->mb_w, i / decoder->mb_w);
  }
}

int krvxxtd_end_prv_frm(void* instance) {
  Decoder* decoder = handle_cast<Decoder>(instance);
  if (!decoder) return KPIXCD_ERR_ARG;
  // The exchange clears the flag, so a second call does not conceal the same picture again.
  // end_picture clears it for pictures that ended normally, except B pictures.
  if (std::exchange(decoder->ec_pending, false)) krvxxtd_ec_frm(instance);
  return KPIXCD_OK;
}

int32_t krvxxt_inited = 0;

// Sets a flag and counts nothing, so one krvxxt_deinit undoes any number of calls.
int krvxxt_init() {
  krvxxt_inited = 1;
  return KPIXCD_OK;
}

void krvxxt_deinit() { krvxxt_inited = 0; }

int krvxxt_platform_init(int* err) {
  set_optional(err, KPIXCD_OK);
  return KPIXCD_OK;
}
