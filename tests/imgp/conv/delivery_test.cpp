// Thumbnails in the formats that need a conversion, held against the YUV420 thumbnail of the same request.
#include "tests/imgp/conv/samples.hpp"
#include "tests/support/allocation.hpp"
#include "tests/support/media_file.hpp"

namespace kpix::test {
namespace {

// YUV444 is left out because delivery refuses it, as ReportsThePlacedRectangleOrTheRefusal shows.
constexpr int kFormats[] = {KIMGP_FMT_YUV422N, KIMGP_FMT_YV12,     KIMGP_FMT_NV12,     KIMGP_FMT_NV21,
                            KIMGP_FMT_T64X32,  KIMGP_FMT_RGB565,   KIMGP_FMT_BGR565,   KIMGP_FMT_RGB888,
                            KIMGP_FMT_BGR888,  KIMGP_FMT_RGBA8888, KIMGP_FMT_BGRA8888, KIMGP_FMT_ARGB8888,
                            KIMGP_FMT_ABGR8888};

// Offers two ways to the same thumbnail: extract() goes through the open file, while decode()
// hands one key frame straight to the decoder and also yields the result record.
class Delivery : public testing::Test {
 protected:
  int extract(ExactImage& out, kpix_extract_opt options) {
    const kpix_request request = {.options = options};
    kpix_time landed = 0;
    return kpix_extract(file_.handle, &request, &out, &landed);
  }

  int decode(ExactImage& out, kpixcd_result& result) {
    const kpix_frame frame = {
        .data = frame_.data(), .size = std::ssize(frame_), .codec_id = KPIX_CODEC_MPEG4};
    kpixcd_param param = {128, 72, KPIX_PLACE_FIT};
    // Creation reports its own failure here, and a successful one has it replaced by the result of
    // decoding. The handle is deleted on both paths, also when it is null.
    int error = 0;
    kpixcd_handle* decoder = kpixcd_create(KPIX_CODEC_MPEG4, KPIXCD_VARIANT_START_CODES, &error);
    if (decoder) error = kpixcd_decode(decoder, &frame, &param, &out, &result);
    kpixcd_delete(decoder);
    return error;
  }

  // Must be declared before frame_, whose initializer reads from it.
  MediaFile file_{media_path("conv/wide.mp4")};
  Data frame_ = file_.key_frame().data;
};

// Draws the YUV picture into the destination at an offset and leaves the surroundings alone.
// Pixels that share a chroma sample write it in turn, so the offsets need to be even, as they are
// in the requests below; otherwise neighbouring pairs would mix.
void paste(const ExactImage& yuv, int left, int top, ExactImage& out) {
  const Chroma chroma = chroma_of(out);
  for (int y = top; y < top + yuv.h[0]; ++y) {
    for (int x = left; x < left + yuv.w[0]; ++x) {
      const Colour colour = pixel(yuv, x - left, y - top);
      if (is_rgb(out)) {
        set_rgb(out, x, y, bt601_to_rgb(colour));
        continue;
      }
      sample(out, 0, x, y) = colour[0];
      if (x / 2 >= chroma.width || y >> chroma.y_shift >= chroma.height) continue;
      for (int k = 1; k < 3; ++k) sample(out, k, x / 2, y >> chroma.y_shift) = colour[k];
    }
  }
}

// The expected picture is built from a YUV420 thumbnail extracted at exactly the placed size.
// Centring rounds down: (81 - 36) / 2 = 22 and (200 - 64) / 2 = 68, while the right edge gives 200
// - 64 = 136.
TEST_F(Delivery, PlacesThePictureInEveryFormatAndLeavesTheMargins) {
  const struct {
    kpix_extract_opt options;
    int width, height, x, y, placed_width, placed_height;
  } requests[] = {{0, 45, 31, 0, 0, 45, 31},
                  {KPIX_PLACE_FIT, 65, 81, 0, 22, 64, 36},
                  {KPIX_PLACE_FIT, 200, 36, 68, 0, 64, 36},
                  {KPIX_PLACE_FIT | KPIX_PLACE_RIGHT, 200, 36, 136, 0, 64, 36},
                  {KPIX_PLACE_FIT | KPIX_PLACE_PACKED, 200, 36, 0, 0, 64, 36}};
  for (const auto& request : requests) {
    for (const int format : kFormats) {
      for (const bool dither : {false, true}) {
        const bool words = format == KIMGP_FMT_RGB565 || format == KIMGP_FMT_BGR565;
        ExactImage yuv(KIMGP_FMT_YUV420, request.placed_width, request.placed_height);
        ASSERT_EQ(extract(yuv, 0), KPIX_OK);
        // Only the 16-bit formats react to the dither option; for the others the result must be
        // the same with and without it.
        if (dither && words) disturb(yuv, yuv.h[0] - 4);
        ExactImage out(format, request.width, request.height, 4), want = out;
        // Packing shortens the rows of two and four byte pixels to the placed width, so 64 pixels
        // take 128 or 256 bytes. The other formats keep the caller's stride.
        if (request.options & KPIX_PLACE_PACKED && (words || format >= KIMGP_FMT_RGBA8888)) {
          want.stride[0] = yuv.w[0] * (words ? 2 : 4);
        }
        paste(yuv, request.x, request.y, want);
        EXPECT_EQ(extract(out, request.options | (dither ? KPIX_EXTRACT_DITHER : 0)), KPIX_OK);
        EXPECT_TRUE(same_bytes(out, want)) << "options " << request.options << ", dither " << dither;
      }
    }
  }
}

TEST_F(Delivery, ReportsThePlacedRectangleOrTheRefusal) {
  kpixcd_result result;
  ExactImage out(KIMGP_FMT_RGB888, 64, 80);
  EXPECT_EQ(decode(out, result), KPIXCD_OK);
  EXPECT_THAT(result, testing::FieldsAre(128, testing::Ge(72), 1, 64, 36, 0, 22));
  // Fitted to 12 columns, a picture of 128 by 72 is less than 7 rows high, which is too small for
  // these conversions. A refusal must leave the destination as it was.
  for (const ExactImage& blank :
       {ExactImage(KIMGP_FMT_YUV444, 64, 80), ExactImage(KIMGP_FMT_RGBA8888, 12, 80),
        ExactImage(KIMGP_FMT_T64X32, 12, 80)}) {
    ExactImage refused = blank;
    EXPECT_EQ(decode(refused, result), KPIXCD_ERR_CSC);
    EXPECT_TRUE(same_bytes(refused, blank));
  }
}

// An error is expected exactly when an allocation failed, so a failure may be neither swallowed
// nor reported without cause.
TEST_F(Delivery, FailsWhenAnyAllocationDoes) {
  kpixcd_result result;
  ExactImage out(KIMGP_FMT_RGBA8888, 64, 80);
  fail_each_allocation([&](const FailingAllocation& failure) {
    const int error = decode(out, result);
    EXPECT_EQ(error != KPIXCD_OK, failure.happened());
  });
}

}  // namespace
}  // namespace kpix::test
