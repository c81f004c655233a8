/*
 * Allocates and releases the pixel memory of two kinds of picture. For a kimgp_image the format is
 * checked first, the struct is cleared, planes are allocated in turn, and a shared last step
 * records the format or frees what was obtained. A kpixc_frmbuf gets three planes and is likewise
 * complete or empty. Neither allocator frees what the struct held before, so release that first.
 */
#include "common/arithmetic.hpp"
#include "common/memory.hpp"
#include "vdec/support/kpixc.h"

namespace kpix {
namespace {

// Describes and allocates plane k. Even an empty plane gets a block.
bool allocate_plane(kimgp_image& image, int k, int width, int height, int pixel_bytes) {
  const int64_t stride = round_up(int64_t{width} * pixel_bytes, 2);
  const int64_t rows = round_up(int64_t{height}, 2);
  Array<uint8_t> block;
  // Both values were computed in 64 bits, so this test sees them unwrapped; with each at most
  // INT_MAX, their product below fits int64_t.
  if (width < 0 || height < 0 || stride > INT_MAX || rows > INT_MAX) return false;
  if (!block.reserve(std::max<int64_t>(stride * rows, 1))) return false;
  image.w[k] = width;
  image.h[k] = height;
  image.stride[k] = static_cast<int32_t>(stride);
  image.buf_h[k] = static_cast<int32_t>(rows);
  image.plane[k] = block.release();
  return true;
}

int finish(kimgp_image& image, int format, bool allocated) {
  // Relies on the image having been cleared: planes not reached are null, which std::free ignores.
  if (!allocated) {
    kpixc_dbuf_free(&image);
    return KPIXCD_ERR_NOMEM;
  }
  image.fmt = format;
  return KPIXCD_OK;
}

int rgb_pixel_bytes(int format) {
  switch (format) {
    case KIMGP_FMT_YUV400: return 1;
    case KIMGP_FMT_RGB565:
    case KIMGP_FMT_BGR565:
    case KIMGP_FMT_16B_210:
    case KIMGP_FMT_16B_211: return 2;
    case KIMGP_FMT_RGB888:
    case KIMGP_FMT_BGR888: return 3;
    // Takes RGBA8888 to ABGR8888 as one unbroken range of 4-byte formats; 0 marks an unsupported
    // format.
    default: return format >= KIMGP_FMT_RGBA8888 && format <= KIMGP_FMT_ABGR8888 ? 4 : 0;
  }
}

}  // namespace
}  // namespace kpix

using namespace kpix;

int kpixc_dbuf_alloc_yuv(int width, int height, int format, kimgp_image* image) {
  const bool half_width = format == KIMGP_FMT_YUV420 || format == KIMGP_FMT_YUV422N;
  const bool half_height = format == KIMGP_FMT_YUV420 || format == KIMGP_FMT_YUV422W;
  const bool has_chroma = half_width || half_height || format == KIMGP_FMT_YUV444;
  if (!has_chroma && format != KIMGP_FMT_YUV400) return KPIXCD_ERR_FORMAT;
  *image = {};
  bool allocated = allocate_plane(*image, 0, width, height, 1);
  for (int k = 1; k < 3 && has_chroma && allocated; ++k) {
    // Odd sizes round up: a width of 5 gives 5 - 2 = 3 chroma samples, where kpixc_frmbuf_alloc
    // gives 2.
    allocated = allocate_plane(*image, k, half_width ? width - width / 2 : width,
                               half_height ? height - height / 2 : height, 1);
  }
  return finish(*image, format, allocated);
}

int kpixc_dbuf_alloc_rgb(int width, int height, int format, kimgp_image* image) {
  const int pixel_bytes = rgb_pixel_bytes(format);
  if (pixel_bytes == 0) return KPIXCD_ERR_FORMAT;
  *image = {};
  return finish(*image, format, allocate_plane(*image, 0, width, height, pixel_bytes));
}

void kpixc_dbuf_free(kimgp_image* image) {
  if (!image) return;
  for (uint8_t*& plane : image->plane) std::free(std::exchange(plane, nullptr));
}

int kpixc_frmbuf_alloc(kpixc_frmbuf* frame, int width, int height) {
  constexpr int kFailed = -1;
  *frame = {.luma_stride = width,
            .chroma_stride = width / 2,
            .width = width,
            .height = height,
            .chroma_width = width / 2,
            .chroma_height = height / 2};
  // Keeps width * height below within int. When false, owned[0] is still null from the reset, so
  // the first pass takes the failure path.
  const bool fits = width >= 0 && height >= 0 && int64_t{width} * height <= INT_MAX;
  for (int k = 0; k < 3; ++k) {
    if (fits) {
      const int size = k == 0 ? width * height : frame->chroma_width * frame->chroma_height;
      frame->owned[k] = frame->plane[k] = static_cast<uint8_t*>(kcmn_malloc_align32(size));
    }
    if (!frame->owned[k]) {
      kpixc_frmbuf_free(frame);
      return kFailed;
    }
  }
  return 0;
}

int kpixc_frmbuf_free(kpixc_frmbuf* frame) {
  // What is freed depends on owned alone, so plane may point elsewhere by then.
  for (uint8_t* plane : frame->owned) kcmn_mfree_align32(plane);
  *frame = {};
  return 0;
}
