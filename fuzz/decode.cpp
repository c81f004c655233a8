// The input is a codec id in one byte, then frame data: probes it, and decodes it twice on one instance.
// KPIX_FUZZ_CODEC, a codec id, keeps a run to that codec's decoder.
#include "common/kcmn.h"
#include "front/codec_dispatch.hpp"
#include "front/kpix.h"
#include "fuzz/support.hpp"
#include "fuzz/tools/small_heap.hpp"

static bool same_decoder(const kpix::Codec& codec, int other_id) {
  const kpix::Codec* other = kpix::find_codec(other_id);
  return other && other->decode == codec.decode;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kpix::Codec* codec = size > 1 ? kpix::find_codec(data[0]) : nullptr;
  static const char* const only = std::getenv("KPIX_FUZZ_CODEC");
  if (!codec || (only && *only && !same_decoder(*codec, std::atoi(only)))) return -1;
  const kpix::fuzz::SmallHeap heap(size);
  const int length = static_cast<int>(size - 1);
  kcmn_is_vkeyfrm(codec->id, data + 1, length);
  kpix_get_details(codec->id, data + 1, length);

  kpixcd_handle* decoder = kpixcd_create(codec->id, codec->variant, nullptr);
  kimgp_image picture;
  kpixc_dbuf_alloc_yuv(33, 19, KIMGP_FMT_YUV420, &picture);
  // The second decode gets the later half, and so meets the headers and frame memory of the first.
  for (const int start : {0, length / 2}) {
    std::vector<uint8_t> bytes(data + 1 + start, data + size);
    const kpix_frame frame = {.data = bytes.data(), .size = length - start, .codec_id = codec->id};
    kpixcd_param param = {.options = static_cast<int32_t>(size & KPIX_PLACE_FILL)};
    kpixcd_result result;
    kpixcd_decode(decoder, &frame, &param, &picture, &result);
  }
  kpixc_dbuf_free(&picture);
  kpixcd_delete(decoder);
  return 0;
}
