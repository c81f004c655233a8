/*
 * Finds the decoder for a codec id and runs it behind one handle type. `kpixcd_create` looks up
 * the table entry and makes the decoder's instance; `kpixcd_decode` then sends frames to that
 * instance, directly for YUV420 output and through `decode_and_convert` for other formats. The
 * entry found at creation stays in the handle, so later calls, and the destructor, reach the
 * functions that made the instance.
 */
#include "front/codec_dispatch.hpp"

#include <initializer_list>

#include "front/convert.hpp"
#include "platform/targets.hpp"
#include "vdec/h263/k263td.h"
#include "vdec/h264/k264td.h"
#include "vdec/hevc/k265td.h"
#include "vdec/mpeg4/kmp4vtd.h"
#include "vdec/msmpeg4/kmp43td.h"
#include "vdec/realvideo/krvxxtd.h"
#include "vdec/vc1/kvc1td.h"
#include "vdec/vp8/kvp8td.h"
#include "vdec/vp9/kvp9td.h"
#include "vdec/wmv7/kwmv7td.h"
#include "vdec/wmv8/kwmv8td.h"

// The three names fill `create`, `decode` and `destroy` of `Codec` by position, so their order
// must follow that struct.
#define KPIX_DECODER(prefix) prefix##_create, prefix##_decode, prefix##_delete

// A decoder whose whole road is built for each processor: its decode runs in the build that the processor
// takes.
#define KPIX_DECODER_ON_ROAD(prefix, road)                                                                   \
  prefix##_create,                                                                                           \
      [](void* instance, const kpix_frame* frame, kpixcd_param* param, kimgp_image* out,                     \
         kpixcd_result* res) { return KPIX_ROAD(road, prefix##_decode)(instance, frame, param, out, res); }, \
      prefix##_delete

namespace kpix {
namespace {

// Several ids may share a decoder: RV10 to RV40 all name krvxxtd. `create` is given the variant
// but not the id. The array has static storage, so pointers to its entries stay valid in every
// handle.
constexpr std::initializer_list<Codec> kpixcd_codec_table = {
    {KPIX_CODEC_MPEG4, KPIXCD_VARIANT_START_CODES, KPIX_DECODER_ON_ROAD(kmp4vtd, mpeg4_decode)},
    {KPIX_CODEC_H263, KPIXCD_VARIANT_START_CODES, KPIX_DECODER_ON_ROAD(k263td, h263_decode)},
    {KPIX_CODEC_H264, KPIXCD_VARIANT_START_CODES, KPIX_DECODER(k264td)},
    {KPIX_CODEC_WMV7, KPIXCD_VARIANT_SIZE, KPIX_DECODER_ON_ROAD(kwmv7td, wmv7_decode)},
    {KPIX_CODEC_WMV8, KPIXCD_VARIANT_SIZE_AND_CONFIG, KPIX_DECODER_ON_ROAD(kwmv8td, wmv8_decode)},
    {KPIX_CODEC_VC1, KPIXCD_VARIANT_START_CODES, KPIX_DECODER_ON_ROAD(kvc1td, vc1_decode)},
    {KPIX_CODEC_DIV3, KPIXCD_VARIANT_SIZE, KPIX_DECODER_ON_ROAD(kmp43td, msmpeg4_decode)},
    {KPIX_CODEC_SORENSON, KPIXCD_VARIANT_START_CODES, KPIX_DECODER_ON_ROAD(k263td, h263_decode)},
    {KPIX_CODEC_RV10, KPIXCD_VARIANT_LENGTHS, KPIX_DECODER_ON_ROAD(krvxxtd, rv_decode)},
    {KPIX_CODEC_RV20, KPIXCD_VARIANT_LENGTHS, KPIX_DECODER_ON_ROAD(krvxxtd, rv_decode)},
    {KPIX_CODEC_RV30, KPIXCD_VARIANT_LENGTHS, KPIX_DECODER_ON_ROAD(krvxxtd, rv_decode)},
    {KPIX_CODEC_RV40, KPIXCD_VARIANT_LENGTHS, KPIX_DECODER_ON_ROAD(krvxxtd, rv_decode)},
    {KPIX_CODEC_MP43, KPIXCD_VARIANT_SIZE, KPIX_DECODER_ON_ROAD(kmp43td, msmpeg4_decode)},
    {KPIX_CODEC_VC1_ADVANCED, KPIXCD_VARIANT_START_CODES, KPIX_DECODER_ON_ROAD(kvc1td, vc1_decode)},
    {KPIX_CODEC_VP8, KPIXCD_VARIANT_LENGTHS, KPIX_DECODER(kvp8td)},
    {KPIX_CODEC_HEVC, KPIXCD_VARIANT_START_CODES, KPIX_DECODER(k265td)},
    {KPIX_CODEC_VP9, KPIXCD_VARIANT_LENGTHS, KPIX_DECODER(kvp9td)},
};

}  // namespace

const Codec* find_codec(int codec_id) {
  for (const Codec& codec : kpixcd_codec_table) {
    if (codec.id == codec_id) return &codec;
  }
  return nullptr;
}

}  // namespace kpix

using namespace kpix;

kpixcd_handle* kpixcd_create(int codec_id, int variant, int* err) {
  // The owner frees the handle on each early return below.
  auto handle = make_owner<kpixcd_handle>();
  if (!handle) return fail_create(err, KPIXCD_ERR_NOMEM);
  handle->codec = find_codec(codec_id);
  if (!handle->codec) return fail_create(err, KPIXCD_ERR_ARG);
  // `codec` is set before `instance` because the handle's destructor calls `codec->destroy` when
  // there is an instance. The variant is the caller's, not compared with the one in the table.
  handle->instance = handle->codec->create(variant, err, kpixc_dbuf_alloc_yuv);
  return handle->instance ? handle.release() : nullptr;
}

int kpixcd_decode(kpixcd_handle* handle, const kpix_frame* frame, kpixcd_param* param, kimgp_image* out,
                  kpixcd_result* res) {
  if (!handle_cast<kpixcd_handle>(handle)) return KPIXCD_ERR_ARG;
  // The result starts as the whole picture at 0, 0, or as an empty area when `out` is null.
  set_optional(res, {.placed_width = out ? out->w[0] : 0, .placed_height = out ? out->h[0] : 0});
  // A null `out` skips the conversion and goes to the decoder as it is.
  if (out && out->fmt != KIMGP_FMT_YUV420) return decode_and_convert(*handle, frame, param, *out, res);
  return handle->codec->decode(handle->instance, frame, param, out, res);
}

void kpixcd_delete(kpixcd_handle* handle) { delete_handle<kpixcd_handle>(handle); }
