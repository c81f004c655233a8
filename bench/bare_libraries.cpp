/*
 * Creates one library's decoder, hands it a single coded frame and reports whether a picture came
 * out, so that each run covers set-up and tear-down as well as the decoding.
 */
#include <libde265/de265.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include "bench/jobs.hpp"

namespace kpix::bench::bare {

bool hevc(const std::vector<uint8_t>& frame) {
  de265_decoder_context* decoder = de265_new_decoder();
  de265_push_data(decoder, frame.data(), static_cast<int>(frame.size()), 0, nullptr);
  de265_flush_data(decoder);
  bool decoded = false;
  // One call may do only part of the work, so this goes on until a picture appears or `more` drops
  // to zero.
  for (int more = 1; more && !decoded; decoded = de265_get_next_picture(decoder) != nullptr)
    de265_decode(decoder, &more);
  de265_free_decoder(decoder);
  return decoded;
}

bool vp9(const std::vector<uint8_t>& frame) {
  vpx_codec_ctx_t decoder;
  if (vpx_codec_dec_init(&decoder, vpx_codec_vp9_dx(), nullptr, 0) != VPX_CODEC_OK) return false;
  vpx_codec_decode(&decoder, frame.data(), static_cast<unsigned>(frame.size()), nullptr, 0);
  vpx_codec_iter_t iterator = nullptr;
  const bool decoded = vpx_codec_get_frame(&decoder, &iterator) != nullptr;
  vpx_codec_destroy(&decoder);
  return decoded;
}

}  // namespace kpix::bench::bare
