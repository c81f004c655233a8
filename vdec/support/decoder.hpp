// What every decoder's create and decode are written with. An instance derives from Handle<tag>, and ends
// with delete_handle().
#pragma once

#include <span>

#include "common/handle.hpp"
#include "platform/huge_pages.hpp"
#include "vdec/support/kpixc.h"

namespace kpix {

inline constexpr int kMacroblockSize = 16;

// A picture of more samples than this is refused as a decode failure, before anything is allocated for it.
inline constexpr int64_t kMaxPictureSamples = 8192 * 4352;
// So is a longer side: stretching a thin picture takes memory for its length times the output's breadth.
inline constexpr int64_t kMaxPictureSide = 65536;

// A few bytes can begin a huge picture, so one call gives up only so many for a later one.
inline constexpr int kMaxPicturesBegun = 4;

constexpr bool is_decodable_size(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         width * height <= kMaxPictureSamples;
}

template <class Decoder, class... Args>
void* create_decoder(bool variant_accepted, int* err, Args&&... args) {
  if (!variant_accepted) return fail_create(err, KPIXCD_ERR_ARG);
  Owner<Decoder> decoder = make_owner<Decoder>(std::forward<Args>(args)...);
  set_optional(err, decoder ? KPIXCD_OK : KPIXCD_ERR_NOMEM);
  return decoder.release();
}

// The data of a decode call; empty when its arguments deserve KPIXCD_ERR_ARG.
std::span<uint8_t> frame_bytes(const kpix_frame* frame, const kpixcd_param* param);

// Ends a successful decode: draws `picture` into `out` and reports the decoded size in `res`, where those are
// given. The result is the decode's.
[[nodiscard]] int deliver_picture(kimgp_image picture, int decoded_width, int decoded_height,
                                  kpixcd_param* param, kimgp_image* out, kpixcd_result* res);

// The three 4:2:0 planes that a decoder library returned; chroma is halved upwards.
kimgp_image library_picture(int width, int height, uint8_t* const* planes, const int* strides);

// The owner of a kpixc_frmbuf.
class FrameBuffer : public kpixc_frmbuf {
 public:
  FrameBuffer() : kpixc_frmbuf() {}
  FrameBuffer(const FrameBuffer&) = delete;
  FrameBuffer& operator=(const FrameBuffer&) = delete;
  ~FrameBuffer() { kpixc_frmbuf_free(this); }

  // Uncleared planes of that size rounded up to whole macroblocks, plus an even number of spare rows, in
  // place of the old ones. 0, KPIXCD_ERR_DECODE for a size that is not decodable, or KPIXCD_ERR_NOMEM.
  [[nodiscard]] int allocate(int picture_width, int picture_height, int spare_rows = 0);

  ptrdiff_t stride(int index) const { return index == 0 ? luma_stride : chroma_stride; }
  uint8_t* at(int index, int x, int y) const { return plane[index] + y * stride(index) + x; }

  // The rectangle at (x, y), which the caller has checked against the frame; chroma is halved downwards.
  kimgp_image picture(int picture_width, int picture_height, int x = 0, int y = 0) const;

 private:
  HugePages pages_;  // where the planes of a large frame are; the record then owns none
};

// For a decoder's exported steps: null for a foreign pointer, and before the first picture.
template <class Decoder>
const kpixc_frmbuf* frame_of(void* instance) {
  const Decoder* decoder = handle_cast<Decoder>(instance);
  return decoder && decoder->frame.plane[0] ? &decoder->frame : nullptr;
}

}  // namespace kpix
