/*
 * Does the compared jobs through the library's own C interface: a thumbnail is open, extract and
 * close in one call, and the details are open and close alone, judged by whether a handle came
 * back.
 */
#include "bench/jobs.hpp"
#include "front/kpix.h"

namespace kpix::bench::ours {

void thumbnail(const std::string& path, double seconds, Thumbnail& out) {
  kpix_details details = {};
  kpix_handle* handle = kpix_open(path.c_str(), &details, nullptr);
  kimgp_image picture = {.w = {kThumbnailWidth},
                         .h = {kThumbnailHeight},
                         .stride = {4 * kThumbnailWidth},
                         .buf_h = {kThumbnailHeight},
                         .plane = {out.rgba.data()},
                         .fmt = KIMGP_FMT_RGBA8888};
  // The middle is known only after the open, which is given `details` to fill; other times are
  // scaled from seconds to the library's units.
  const kpix_request request = {.time = seconds == kMiddle
                                            ? details.duration / 2
                                            : static_cast<kpix_time>(seconds * KPIX_TIME_PER_SECOND)};
  kpix_time landed = 0;
  out.made = kpix_extract(handle, &request, &picture, &landed) == KPIX_OK;
  out.landed_seconds = static_cast<double>(landed) / KPIX_TIME_PER_SECOND;
  kpix_close(handle);
}

bool details(const std::string& path) {
  kpix_details details;
  kpix_handle* handle = kpix_open(path.c_str(), &details, nullptr);
  kpix_close(handle);
  return handle != nullptr;
}

}  // namespace kpix::bench::ours
