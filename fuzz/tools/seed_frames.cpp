// Turns media files into seeds for the decode target: the first key frame of each, behind its codec id.
//
//   fuzz_seed_frames FOLDER FILE...
#include <fstream>
#include <string>

#include "front/handle.hpp"

int main(int argc, char** argv) {
  for (int i = 2; i < argc; ++i) {
    kpix_details details;
    kpix_handle* handle = kpix_open(argv[i], &details, nullptr);
    const kpix_request request = {};
    kpix_frame frame = {};
    kpix_time landed = 0;
    if (handle && details.video_count > 0 &&
        handle->fmt_ops->extract(handle, &request, &frame, &landed) == KPIX_OK) {
      std::ofstream seed(std::string(argv[1]) + "/frame-" + std::to_string(i), std::ios::binary);
      seed.put(static_cast<char>(frame.codec_id))
          .write(reinterpret_cast<const char*>(frame.data), frame.size);
      handle->fmt_ops->release(handle, &frame);
    }
    kpix_close(handle);
  }
}
