// The jobs that are compared, as this library does them and as its peers do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kpix::bench {

inline constexpr int kThumbnailWidth = 320;
inline constexpr int kThumbnailHeight = 180;

// Open, seek, decode, scale to RGBA, close.
struct Thumbnail {
  bool made = false;
  double landed_seconds = 0;  // ours only
  std::vector<uint8_t> rgba = std::vector<uint8_t>(4 * kThumbnailWidth * kThumbnailHeight);
};

// As a time: half of the duration.
inline constexpr double kMiddle = -1;

namespace ours {
void thumbnail(const std::string& path, double seconds, Thumbnail& out);
bool details(const std::string& path);
}  // namespace ours

// libavformat, libavcodec and libswscale on one thread.
namespace peer {
void thumbnail(const std::string& path, double seconds, Thumbnail& out);
bool details(const std::string& path);
// The key frame in the middle, HEVC with start codes and its parameter sets.
std::vector<uint8_t> key_frame(const std::string& path);
}  // namespace peer

// Create a decoder, decode one frame, and destroy it.
namespace bare {
bool hevc(const std::vector<uint8_t>& frame);
bool vp9(const std::vector<uint8_t>& frame);
}  // namespace bare

}  // namespace kpix::bench
