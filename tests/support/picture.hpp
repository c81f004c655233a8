// Pictures in tests: owned, compared, decoded by the library, and decoded by ffmpeg.
#pragma once

#include <ostream>

#include "front/kpixcd.h"
#include "tests/support/files.hpp"

namespace kpix::test {

// A planar Y, U, V 4:2:0 picture, or one of packed RGB, whose planes start filled with kUnwritten. Each plane
// is allocated exactly, `padding` bytes after each row.
class Picture {
 public:
  static constexpr uint8_t kUnwritten = 0xA5;

  Picture() = default;
  Picture(int width, int height, int format = KIMGP_FMT_YUV420, int padding = 0);
  Picture(Picture&&) = default;
  Picture& operator=(Picture&&) = default;

  int width() const { return image.w[0]; }
  int height() const { return image.h[0]; }
  int plane_count() const { return static_cast<int>(planes_.size()); }
  int row_bytes(int plane) const { return image.stride[plane] - padding_; }
  // x counts bytes.
  uint8_t& at(int plane, int x, int y) const { return image.plane[plane][y * image.stride[plane] + x]; }
  // The planes one after the other, without padding.
  Data bytes() const;

  kimgp_image image = {};

 private:
  std::vector<Data> planes_;
  int padding_ = 0;
};

void PrintTo(const Picture& picture, std::ostream* out);

// ffmpeg's decode of a frame of the first video stream, counted in output order, as 8-bit 4:2:0. It is what
// the recipe's `reference` stored, or else comes from running ffmpeg now.
Picture reference_picture(const std::string& path, int frame = 0);

// A picture from kpixcd_decode, with the variant that kpix_extract would use.
struct Decoded {
  int result;
  Picture picture;
  kpixcd_result info;
};
Decoded decode_frame(int codec_id, Data frame, int width, int height);

// Over all planes, or one. Pictures of different sizes differ by 256, at 0 dB; equal ones are at infinity.
// `whole_chroma_only` leaves out the last chroma column and row of an odd size.
struct Difference {
  int largest;
  double psnr;
};
Difference difference(const Picture& a, const Picture& b, int plane = -1, bool whole_chroma_only = false);

// The matchers keep a reference to `expected`.
testing::Matcher<const Picture&> PlanesWithin(int tolerance, const Picture& expected);
inline testing::Matcher<const Picture&> SamePlanesAs(const Picture& expected) {
  return PlanesWithin(0, expected);
}

// The number shown by a frame of the recipes' `numbered` source, at any size.
int frame_number(const Picture& yuv);

}  // namespace kpix::test
