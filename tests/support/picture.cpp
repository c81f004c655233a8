/*
 * Makes pictures, obtains reference pictures to compare them with, and measures how far two
 * pictures differ. References come from a stored y4m file or from ffmpeg, and both pass through
 * parse_y4m. decode_frame gives the library's own result for a single compressed frame. The
 * comparisons rest on difference(), which PlanesWithin wraps as a matcher.
 */
#include "tests/support/picture.hpp"

#include <cmath>
#include <cstring>
#include <filesystem>

#include "front/codec_dispatch.hpp"

namespace kpix::test {
namespace {

// Takes a stream of exactly one frame. The size check turns away other pixel formats and further
// frames: 5x3 in 4:2:0 needs 15 + 6 + 6 = 27 bytes.
Picture parse_y4m(const Data& file, const std::string& name) {
  const std::string_view content(reinterpret_cast<const char*>(file.data()), file.size());
  const size_t marker = content.find("\nFRAME\n");
  int width = 0, height = 0;
  if (marker == content.npos || std::sscanf(std::string(content.substr(0, marker)).c_str(),
                                            "YUV4MPEG2 W%d H%d", &width, &height) != 2) {
    throw std::runtime_error("no reference picture for " + name);
  }
  Picture picture(width, height);
  // Skips the 7 characters of the marker, both line breaks included.
  size_t at = marker + 7;
  if (file.size() - at != picture.bytes().size()) throw std::runtime_error("not 8-bit 4:2:0: " + name);
  for (int k = 0; k < 3; ++k) {
    const size_t size = picture.image.w[k] * picture.image.h[k];
    // One copy per plane is enough, since this picture was made without padding and its rows lie
    // end to end.
    std::memcpy(picture.image.plane[k], &file[at], size);
    at += size;
  }
  return picture;
}

class PlanesMatcher {
 public:
  using is_gtest_matcher = void;

  PlanesMatcher(int tolerance, const Picture& expected) : tolerance_(tolerance), expected_(&expected) {}

  bool MatchAndExplain(const Picture& actual, std::ostream* out) const {
    // `out` is null when no explanation is wanted, and the measuring per plane is then skipped.
    for (int k = 0; out && k < actual.plane_count(); ++k) {
      const Difference found = difference(actual, *expected_, k);
      *out << "\n  plane " << k << ": off by up to " << found.largest << ", " << found.psnr << " dB";
    }
    return difference(actual, *expected_).largest <= tolerance_;
  }

  void DescribeTo(std::ostream* out) const {
    *out << "is within " << tolerance_ << " of " << testing::PrintToString(*expected_);
  }
  void DescribeNegationTo(std::ostream* out) const {
    *out << "differs from " << testing::PrintToString(*expected_);
  }

 private:
  int tolerance_;
  // Not a copy, so the expected picture has to outlive the matcher.
  const Picture* expected_;
};

}  // namespace

// YUV420 gets three planes and any other format one. Odd sides round up for chroma, so a width of
// 5 gives 3 columns. The image points into planes_, whose vectors must not be reallocated
// afterwards.
Picture::Picture(int width, int height, int format, int padding)
    : planes_(format == KIMGP_FMT_YUV420 ? 3 : 1), padding_(padding) {
  const int pixel_bytes = format >= KIMGP_FMT_RGBA8888 ? 4
                          : format >= KIMGP_FMT_RGB888 ? 3
                          : format >= KIMGP_FMT_UYVY   ? 2
                                                       : 1;
  image.fmt = format;
  for (int k = 0; k < plane_count(); ++k) {
    image.w[k] = k == 0 ? width : (width + 1) / 2;
    image.h[k] = image.buf_h[k] = k == 0 ? height : (height + 1) / 2;
    image.stride[k] = image.w[k] * pixel_bytes + padding;
    planes_[k].assign(image.stride[k] * image.h[k], kUnwritten);
    image.plane[k] = planes_[k].data();
  }
}

Data Picture::bytes() const {
  Data data;
  for (int k = 0; k < plane_count(); ++k) {
    // Leaves out the padding at the end of each row, so pictures with different strides give equal
    // bytes.
    for (int y = 0; y < image.h[k]; ++y) data.insert(data.end(), &at(k, 0, y), &at(k, 0, y) + row_bytes(k));
  }
  return data;
}

void PrintTo(const Picture& picture, std::ostream* out) {
  *out << "a picture of " << picture.width() << "x" << picture.height() << " in format " << picture.image.fmt;
}

Picture reference_picture(const std::string& path, int frame) {
  const std::string number = std::to_string(frame);
  // A stored reference goes before ffmpeg: for frame 2 of a.mp4 it is a.mp4.2.y4m beside it.
  if (const std::string stored = path + "." + number + ".y4m"; std::filesystem::exists(stored)) {
    return parse_y4m(read_file(stored), stored);
  }
  return parse_y4m(output_of("ffmpeg -nostdin -v quiet -threads 1 -noautorotate -i " + quoted(path) +
                             " -map 0:v:0 -vf 'select=eq(n\\," + number +
                             ")' -vsync passthrough -frames:v 1 -strict -1 -f yuv4mpegpipe -"),
                   path);
}

Decoded decode_frame(int codec_id, Data frame, int width, int height) {
  Decoded decoded = {.result = KPIXCD_ERR_ARG, .picture = Picture(width, height)};
  const Codec* codec = find_codec(codec_id);
  // Creation overwrites the result with its own, so KPIXCD_ERR_ARG stays only for a codec that
  // find_codec doesn't know.
  const Owner<kpixcd_handle> decoder(codec ? kpixcd_create(codec_id, codec->variant, &decoded.result)
                                           : nullptr);
  if (!decoder) return decoded;
  frame.shrink_to_fit();  // so that the sanitizers see a read beyond it
  const kpix_frame input = {.data = frame.data(), .size = std::ssize(frame), .codec_id = codec_id};
  kpixcd_param param = {.width = width, .height = height};
  decoded.result = kpixcd_decode(decoder.get(), &input, &param, &decoded.picture.image, &decoded.info);
  return decoded;
}

Difference difference(const Picture& a, const Picture& b, int plane, bool whole_chroma_only) {
  // No two bytes differ by more than 255, so 256 fails every tolerance that a real difference
  // could meet.
  if (a.width() != b.width() || a.height() != b.height() || a.image.fmt != b.image.fmt) return {256, 0};
  int largest = 0;
  int64_t squares = 0, count = 0;
  for (int k = 0; k < a.plane_count(); ++k) {
    if (plane >= 0 && k != plane) continue;
    // Leaves out the chroma column and row that cover just half a pair of pixels: at a width of 5,
    // 2 of the 3 columns are compared.
    const bool halve = k > 0 && whole_chroma_only;
    const int columns = halve ? a.width() / 2 : a.row_bytes(k), rows = halve ? a.height() / 2 : a.image.h[k];
    for (int y = 0; y < rows; ++y, count += columns) {
      for (int x = 0; x < columns; ++x) {
        const int error = std::abs(a.at(k, x, y) - b.at(k, x, y));
        largest = std::max(largest, error);
        squares += error * error;
      }
    }
  }
  // Equal pictures would divide by zero, so they give infinity. If every byte is off by 1, squares
  // equals count and the result is about 48.1 dB.
  return {largest, squares == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 * count / squares)};
}

testing::Matcher<const Picture&> PlanesWithin(int tolerance, const Picture& expected) {
  return PlanesMatcher(tolerance, expected);
}

// Reads a number from ten vertical bars, the leftmost being the lowest bit, so bright bars 0 and 2
// alone give 5. Each is sampled at its centre, halfway down: at a width of 320, bar 0 at x = 16
// and bar 9 at 304.
int frame_number(const Picture& yuv) {
  constexpr int kBars = 10;
  int number = 0;
  for (int bar = 0; bar < kBars; ++bar) {
    number |= (yuv.at(0, (2 * bar + 1) * yuv.width() / (2 * kBars), yuv.height() / 2) > 128) << bar;
  }
  return number;
}

}  // namespace kpix::test
