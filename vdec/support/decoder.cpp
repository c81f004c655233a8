/*
 * Frames a decode call: frame_bytes turns the arguments into a span, and deliver_picture scales
 * the finished picture and reports its size. In between, the picture is described by a
 * kimgp_image, built by FrameBuffer::picture over planes from allocate, or by library_picture over
 * a library's planes. Either image only points at the samples, so the planes must stay alive and
 * unchanged until deliver_picture returns.
 */
#include "vdec/support/decoder.hpp"

#include "common/arithmetic.hpp"

namespace kpix {

std::span<uint8_t> frame_bytes(const kpix_frame* frame, const kpixcd_param* param) {
  if (!frame || !frame->data || !param) return {};
  // A size that is negative as an int32_t becomes 0, so the span is empty instead of huge.
  return {frame->data, static_cast<size_t>(std::max(static_cast<int32_t>(frame->size), 0))};
}

int deliver_picture(kimgp_image picture, int decoded_width, int decoded_height, kpixcd_param* param,
                    kimgp_image* out, kpixcd_result* res) {
  if (out) {
    // On failure this returns before the decoded size and flag are written to `res`.
    if (const int result = kpixcd_rsz(&picture, param, out, res); result != KPIXCD_OK) return result;
  }
  if (res) {
    res->decoded_width = decoded_width;
    res->decoded_height = decoded_height;
    res->decoded = 1;
  }
  return KPIXCD_OK;
}

kimgp_image library_picture(int width, int height, uint8_t* const* planes, const int* strides) {
  const int chroma_width = divide_up(width, 2);
  const int chroma_height = divide_up(height, 2);
  return {.w = {width, chroma_width, chroma_width},
          .h = {height, chroma_height, chroma_height},
          .stride = {strides[0], strides[1], strides[2]},
          .plane = {planes[0], planes[1], planes[2]},
          .fmt = KIMGP_FMT_YUV420};
}

int FrameBuffer::allocate(int picture_width, int picture_height, int spare_rows) {
  // The old planes go first, so after any failure below the cleared record has no planes and
  // frame_of gives null.
  kpixc_frmbuf_free(this);
  pages_.release();
  if (!is_decodable_size(picture_width, picture_height)) return KPIXCD_ERR_DECODE;
  const int rounded_width = round_up(picture_width, kMacroblockSize);
  const int rounded_height = round_up(picture_height, kMacroblockSize);
  // Rounding can cross the limit: 5000x7130 passes, but becomes 5008x7136, which is too many
  // samples.
  if (!is_decodable_size(rounded_width, rounded_height)) return KPIXCD_ERR_DECODE;
  const int rows = rounded_height + spare_rows;
  const size_t luma_size = static_cast<size_t>(rounded_width) * rows, size = luma_size * 3 / 2;
  if (uint8_t* luma = size >= HugePages::kPageSize ? pages_.take(size) : nullptr) {
    static_cast<kpixc_frmbuf&>(*this) = {.plane = {luma, luma + luma_size, luma + luma_size * 5 / 4},
                                         .luma_stride = rounded_width,
                                         .chroma_stride = rounded_width / 2,
                                         .width = rounded_width,
                                         .height = rows,
                                         .chroma_width = rounded_width / 2,
                                         .chroma_height = rows / 2};
    return KPIXCD_OK;
  }
  return kpixc_frmbuf_alloc(this, rounded_width, rows) == 0 ? KPIXCD_OK : KPIXCD_ERR_NOMEM;
}

kimgp_image FrameBuffer::picture(int picture_width, int picture_height, int x, int y) const {
  return {.w = {picture_width, picture_width / 2, picture_width / 2},
          .h = {picture_height, picture_height / 2, picture_height / 2},
          .stride = {luma_stride, chroma_stride, chroma_stride},
          .buf_h = {height - y, chroma_height - y / 2, chroma_height - y / 2},
          .plane = {at(0, x, y), at(1, x / 2, y / 2), at(2, x / 2, y / 2)},
          .fmt = KIMGP_FMT_YUV420};
}

}  // namespace kpix
