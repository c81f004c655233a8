#include <optional>

#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include "common/bit_reader.hpp"
#include "common/byte_reader.hpp"
#include "vdec/support/decoder.hpp"
#include "vdec/vp9/kvp9td.h"

namespace kpix::vp9 {
namespace {

constexpr size_t kLengthSize = 4;
constexpr size_t kUnusedHeaderSize = 8;

// A frame of a few bytes can be a whole picture's work, so one call decodes no more than this.
constexpr int64_t kMaxSamplesPerCall = 2 * kMaxPictureSamples;
constexpr int64_t kMinFrameCost = 256 * 256;

// VP9, annex B: the first and last byte of a superframe's index.
constexpr uint8_t kIndexMask = 0xE0;
constexpr uint8_t kIndexMarker = 0xC0;
constexpr uint8_t kIndexOfOneFrame = kIndexMarker | (kLengthSize - 1) << 3;

// VP9, 6.2: the samples that a frame declares; 0 when it takes its size from another. Empty for a size that
// is not decodable, and for every profile but the first, which alone is 8-bit 4:2:0.
std::optional<int64_t> declared_samples(Bytes frame) {
  constexpr int kSyncBits = 24, kColourBits = 4, kRefreshBits = 8, kReferences = 3, kReferenceBits = 4;
  BitReader bits(frame);
  bits.skip(2);
  if (bits.read(2) != 0) return {};
  if (const bool shows_existing = bits.flag(); shows_existing) return 0;
  const bool key = !bits.flag();
  const bool shown = bits.flag();
  const bool resilient = bits.flag();
  if (key) {
    bits.skip(kSyncBits + kColourBits);
  } else {
    const bool intra_only = !shown && bits.flag();
    bits.skip((resilient ? 0 : 2) + kRefreshBits + (intra_only ? kSyncBits : kReferences * kReferenceBits));
    for (int i = 0; !intra_only && i < kReferences; ++i) {
      if (bits.flag()) return 0;
    }
  }
  const int64_t width = bits.read(16) + 1;
  const int64_t height = bits.read(16) + 1;
  if (!is_decodable_size(width, height)) return {};
  return width * height;
}

class Bridge : public Handle<fourcc_be("P9TD")> {
 public:
  ~Bridge() {
    if (started_) vpx_codec_destroy(&context_);
  }

  bool start() {
    started_ = vpx_codec_dec_init_ver(&context_, vpx_codec_vp9_dx(), nullptr, 0, VPX_DECODER_ABI_VERSION) ==
               VPX_CODEC_OK;
    return started_;
  }

  int decode(ByteReader units, const vpx_image_t*& image) {
    spent_samples_ = 0;
    while (units.remaining() > kLengthSize) {
      const uint32_t length = units.le32();
      units.skip(kUnusedHeaderSize);
      const Bytes chunk = units.take(length);
      if (chunk.empty()) return KPIXCD_ERR_FORMAT;
      if (const int result = decode_chunk(chunk); result != KPIXCD_OK) return result;
      vpx_codec_iter_t iterator = nullptr;
      image = vpx_codec_get_frame(&context_, &iterator);
      if (image) return image->fmt == VPX_IMG_FMT_I420 ? KPIXCD_OK : KPIXCD_ERR_DECODE;
    }
    return KPIXCD_ERR_NO_PICTURE;
  }

 private:
  // A frame, or a superframe of several.
  int decode_chunk(Bytes chunk) {
    const uint8_t marker = chunk.back();
    const size_t size_bytes = (marker >> 3 & 3) + 1;
    const size_t sizes_length = size_bytes * ((marker & 7) + 1);
    const size_t index_size = sizes_length + 2;
    if ((marker & kIndexMask) != kIndexMarker || chunk.size() < index_size ||
        chunk.last(index_size)[0] != marker) {
      return decode_frame(chunk);
    }
    ByteReader frames(chunk.first(chunk.size() - index_size));
    for (ByteReader sizes(chunk.last(index_size).subspan(1, sizes_length)); !sizes.empty();) {
      uint32_t size = 0;
      copy_bytes(&size, sizes.take(size_bytes));
      const Bytes frame = frames.take(size);
      if (frame.empty()) return KPIXCD_ERR_DECODE;
      if (const int result = decode_frame(frame); result != KPIXCD_OK) return result;
    }
    return KPIXCD_OK;
  }

  // libvpx takes bytes that trail a frame for further frames, whose sizes nobody has checked, unless an index
  // says where the frames are. So each goes to it as a superframe of one.
  int decode_frame(Bytes frame) {
    const std::optional<int64_t> samples = declared_samples(frame);
    if (!samples) return KPIXCD_ERR_DECODE;
    frame_cost_ = std::max(frame_cost_, *samples);
    if ((spent_samples_ += frame_cost_) > kMaxSamplesPerCall) return KPIXCD_ERR_DECODE;
    uint8_t index[kLengthSize + 2];
    index[0] = index[kLengthSize + 1] = kIndexOfOneFrame;
    store_le<uint32_t>(index + 1, static_cast<uint32_t>(frame.size()));
    Array<uint8_t> indexed;
    if (!indexed.reserve(frame.size() + sizeof index) || !indexed.append(frame) || !indexed.append(index)) {
      return KPIXCD_ERR_NOMEM;
    }
    const vpx_codec_err_t result = vpx_codec_decode(&context_, indexed.data(), indexed.isize(), nullptr, 0);
    return result == VPX_CODEC_OK ? KPIXCD_OK : KPIXCD_ERR_DECODE;
  }

  vpx_codec_ctx_t context_ = {};
  bool started_ = false;
  int64_t frame_cost_ = kMinFrameCost;
  int64_t spent_samples_ = 0;
};

}  // namespace
}  // namespace kpix::vp9

using namespace kpix;
using kpix::vp9::Bridge;

void* kvp9td_create(int variant, int* err, kpixc_dbuf_alloc_fn) {
  Owner<Bridge> bridge(static_cast<Bridge*>(create_decoder<Bridge>(variant == KPIXCD_VARIANT_LENGTHS, err)));
  if (bridge && !bridge->start()) return fail_create(err, KPIXCD_ERR_ARG);
  return bridge.release();
}

int kvp9td_decode(void* instance, const kpix_frame* frame, kpixcd_param* param, kimgp_image* out,
                  kpixcd_result* res) {
  Bridge* bridge = handle_cast<Bridge>(instance);
  const Bytes data = frame_bytes(frame, param);
  if (!bridge || data.empty()) return KPIXCD_ERR_ARG;
  const vpx_image_t* image = nullptr;
  if (const int result = bridge->decode(ByteReader(data), image); result != KPIXCD_OK) return result;
  const int width = static_cast<int>(image->d_w);
  const int height = static_cast<int>(image->d_h);
  return deliver_picture(library_picture(width, height, image->planes, image->stride), width, height, param,
                         out, res);
}

void kvp9td_delete(void* instance) { delete_handle<Bridge>(instance); }
