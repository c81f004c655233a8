/*
 * Connects the handle-based decoder interface to the platform's HEVC library. A call to decode
 * passes the frame's units through Screen first, so that the library sees only what was admitted,
 * and feeds them until one picture comes out. That picture belongs to the library: it is delivered
 * while still held and released afterwards. Parameter sets seen by Screen last from call to call,
 * as it lives as long as the bridge.
 */
#include "platform/hdec.hpp"
#include "vdec/hevc/k265td.h"
#include "vdec/hevc/screen.hpp"
#include "vdec/support/decoder.hpp"

namespace kpix::hevc {
namespace {

static_assert(kHdecYuv420 - kHdecFormatOffset == KIMGP_FMT_YUV420);

constexpr size_t kLengthSize = 4;

class Bridge : public Handle<fourcc_be("65TD")> {
 public:
  explicit Bridge(int variant) : has_lengths_(variant != KPIXCD_VARIANT_START_CODES) {}

  // The decoder goes before the library is shut down. Both checks are needed because start can
  // fail at either step.
  ~Bridge() {
    if (decoder_) hdecd_delete(decoder_);
    if (initialised_) hdec_deinit();
  }

  bool start(int* err) {
    initialised_ = hdec_init() == 0;
    if (initialised_) decoder_ = hdecd_create(&params_, err);
    return decoder_ != nullptr;
  }

  // Feeds the library until it gives a picture.
  int decode(std::span<uint8_t> data, hdecd_pic*& picture) {
    screen_.start_frame();
    if (!has_lengths_ && !screen_.admits(data)) return KPIXCD_ERR_DECODE;
    // Four bytes or fewer hold no unit and are ignored. The condition also keeps size -
    // kLengthSize from wrapping below.
    while (data.size() > kLengthSize) {
      size_t size = data.size();
      if (has_lengths_) {
        const uint32_t length = load_be<uint32_t>(data.data());
        if (length == 0 || length > size - kLengthSize) return KPIXCD_ERR_FORMAT;
        // A big-endian 1 is the start code 00 00 00 01, which takes exactly the place of the
        // length. Screen searches for start codes, so this must come before it looks at the unit.
        store_be<uint32_t>(data.data(), 1);
        size = kLengthSize + length;
        if (!screen_.admits(data.first(size))) return KPIXCD_ERR_DECODE;
      }
      hdecd_bitb input = {
          .data = data.data(), .size = static_cast<int32_t>(size), .codec_id = KPIX_CODEC_HEVC};
      hdecd_stat status = {};
      if (hdecd_decode(decoder_, &input, &status) < 0) return KPIXCD_ERR_DECODE;
      if (status.picture >= 0) pull(picture);
      if (picture) return KPIXCD_OK;
      // Without progress the loop would offer the same bytes again for ever.
      if (!has_lengths_ && status.consumed <= 0) return KPIXCD_ERR_NO_PICTURE;
      data = data.subspan(has_lengths_ ? size : std::min<size_t>(status.consumed, size));
    }
    // Only the end of the data tells that a picture's last slice was its last.
    const bool finished = pull(picture);
    return picture ? KPIXCD_OK : finished ? KPIXCD_ERR_NO_PICTURE : KPIXCD_ERR_DECODE;
  }

 private:
  bool pull(hdecd_pic*& picture) {
    int32_t on = 1;
    int size = sizeof on;
    const int result = hdecd_config(decoder_, kHdecOutputNow, &on, &size);
    hdecd_pull(decoder_, &picture);
    // Tells whether the library took the request, not whether there was a picture.
    return result >= 0;
  }

  const bool has_lengths_;
  bool initialised_ = false;
  hdecd_params params_ = {.threads = 1};
  hdecd_decoder* decoder_ = nullptr;
  Screen screen_;
};

}  // namespace
}  // namespace kpix::hevc

using namespace kpix;
using kpix::hevc::Bridge;

void* k265td_create(int variant, int* err, kpixc_dbuf_alloc_fn) {
  const bool accepted = variant >= KPIXCD_VARIANT_START_CODES && variant <= KPIXCD_VARIANT_LENGTHS;
  // Until release hands it to the caller, the owner deletes the bridge on every early return.
  Owner<Bridge> bridge(static_cast<Bridge*>(create_decoder<Bridge>(accepted, err, variant)));
  if (!bridge) return nullptr;
  if (!bridge->start(err)) return fail_create(err, KPIXCD_ERR_FORMAT);
  set_optional(err, KPIXCD_OK);
  return bridge.release();
}

int k265td_decode(void* instance, const kpix_frame* frame, kpixcd_param* param, kimgp_image* out,
                  kpixcd_result* res) {
  Bridge* bridge = handle_cast<Bridge>(instance);
  const std::span<uint8_t> data = frame_bytes(frame, param);
  if (!bridge || data.empty()) return KPIXCD_ERR_ARG;
  hdecd_pic* picture = nullptr;
  // An error comes only without a picture, so there is nothing to release here.
  if (const int result = bridge->decode(data, picture); result != KPIXCD_OK) return result;
  kimgp_image image = library_picture(picture->width, picture->height, picture->plane, picture->stride);
  image.fmt = picture->format - kHdecFormatOffset;
  const int result = deliver_picture(image, picture->width, picture->height, param, out, res);
  // The image points into the picture's planes, so this waits for the delivery, and it happens
  // even when that fails.
  if (picture->release) picture->release(picture);
  return result;
}

void k265td_delete(void* instance) { delete_handle<Bridge>(instance); }
