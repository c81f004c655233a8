// One thumbnail: a frame from the format, through the dispatcher, into the caller's picture.
#include "front/adapters/covers.hpp"
#include "front/codec_dispatch.hpp"
#include "front/handle.hpp"
#include "platform/log.hpp"

namespace kpix {
namespace {

// The request's time and dither options lie above these bits and do not reach the decoder's
// `options`.
constexpr uint32_t kPlacementBits = 0xFFFF;

bool is_video(int codec_id) {
  return codec_id >= KPIX_CODEC_VIDEO_FIRST && codec_id <= KPIX_CODEC_VIDEO_UNKNOWN;
}

// The format has checked the request's stream index.
int decode(const kpix_details& details, const kpix_request& request, const kpix_frame& frame,
           kimgp_image& picture) {
  // Cover ids pass this test but have no entry in the decoder table, so they end as
  // `KPIX_ERR_FAIL` below and not as unsupported.
  if (!is_video(frame.codec_id) && !is_picture(frame.codec_id)) return KPIX_ERR_UNSUPPORTED;
  const Codec* codec = find_codec(frame.codec_id);
  // Each call makes its own decoder, so nothing carries over from one thumbnail to the next. The
  // variant comes from the table, to match the layout in which the adapters hand over frames.
  const Owner<kpixcd_handle> decoder(codec ? kpixcd_create(codec->id, codec->variant, nullptr) : nullptr);
  if (!decoder) {
    log_line(Log::kError, "kpix", "kpixcd_create() failed");
    return KPIX_ERR_FAIL;
  }

  const kpix_vid_desc& video = details.vid[request.stream];
  kpixcd_param param = {.width = video.width,
                        .height = video.height,
                        .options = static_cast<int32_t>(request.options & kPlacementBits),
                        .dither = (request.options & KPIX_EXTRACT_DITHER) != 0};
  kpixcd_result placed;
  const int result = kpixcd_decode(decoder.get(), &frame, &param, &picture, &placed);
  if (result >= 0) return KPIX_OK;
  if (result == KPIXCD_ERR_NOMEM) {
    log_line(Log::kError, "kpix", "kpixcd_decode() failed --> not sufficient memroy");
    return KPIX_ERR_NOMEM;
  }
  log_line(Log::kError, "kpix", "kpixcd_decode() failed %d", result);
  return KPIX_ERR_FAIL;
}

}  // namespace
}  // namespace kpix

int kpix_extract(kpix_handle* handle, const kpix_request* request, kimgp_image* picture, kpix_time* landed) {
  using namespace kpix;
  if (!handle_cast<kpix_handle>(handle) || !request || !picture || !landed) return KPIX_ERR_ARG;
  const kpix_details& details = handle->details;
  // `KPIX_TIME_NEXT_KEY_FRAME` is -1 and must be let through before the range test.
  if (request->time != KPIX_TIME_NEXT_KEY_FRAME && (request->time < 0 || request->time > details.duration)) {
    return KPIX_ERR_ARG;
  }
  // The range is tested just to index `vid`; a stream outside it goes on to the format's
  // `extract`.
  if (request->stream >= 0 && request->stream < KPIX_MAX_VIDEO &&
      details.vid[request->stream].codec_id == KPIX_CODEC_VIDEO_UNKNOWN) {
    return KPIX_ERR_UNSUPPORTED;
  }

  kpix_frame frame = {};
  int result = handle->fmt_ops->extract(handle, request, &frame, landed);
  if (result == KPIX_OK) result = decode(details, *request, frame, *picture);
  // Comes after decoding, which reads these bytes, and also runs when `extract` or `decode`
  // failed. `frame` starts zeroed, so the test holds even if `extract` never filled it.
  if (frame.data) handle->fmt_ops->release(handle, &frame);
  return result;
}
