// The input is a media file: opens it and extracts in each seek mode.
#include "front/kpix.h"
#include "fuzz/support.hpp"
#include "fuzz/tools/small_heap.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kpix::fuzz::touch;
  // Declared before the handle is opened, so the limit on allocations lasts until after
  // kpix_close.
  const kpix::fuzz::SmallHeap heap(size);
  const kpix_bitb block = {.data = const_cast<uint8_t*>(data), .size = static_cast<int64_t>(size)};
  kpix_details details;
  kpix_handle* handle = kpix_open_bitb(&block, &details, nullptr);
  if (!handle) return 0;
  touch(details.tags);
  for (const kpix_aud_desc& audio : details.aud) touch(audio.name.data, audio.name.length);
  for (const kpix_txt_desc& text : details.txt) touch(text.name.data, text.name.length);

  kimgp_image picture;
  // The parity of the input's size picks the destination: planar YUV with odd sides, or RGBA.
  if (size % 2) {
    kpixc_dbuf_alloc_yuv(33, 19, KIMGP_FMT_YUV420, &picture);
  } else {
    kpixc_dbuf_alloc_rgb(48, 32, KIMGP_FMT_RGBA8888, &picture);
  }
  // The requests share one handle, so each starts from the state the one before left, and the last
  // looks for a key frame from there. std::max keeps the index at 0 when there is no video, where
  // count - 1 would be -1.
  const kpix_request requests[] = {
      {0, details.duration / 2, 0},
      {0, details.duration / 3, KPIX_EXTRACT_NEXT | KPIX_PLACE_FIT},
      {0, details.duration, KPIX_EXTRACT_NEAREST | KPIX_PLACE_FILL},
      {std::max(details.video_count - 1, 0), 0, 0},
      {0, KPIX_TIME_NEXT_KEY_FRAME, 0},
  };
  for (const kpix_request& request : requests) {
    kpix_time landed = 0;
    kpix_extract(handle, &request, &picture, &landed);
  }
  kpixc_dbuf_free(&picture);
  kpix_close(handle);
  return 0;
}
