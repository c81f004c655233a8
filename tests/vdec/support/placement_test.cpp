/*
 * Scales flat two-level pictures into an output and compares the result byte for byte, then tests
 * the buffers that hold pictures. The placement tests paint source and expected output from two
 * rectangles with one helper, so a scaler that reads hidden samples or writes outside its
 * rectangle shows as a differing byte. The buffer tests make allocations fail, work out rounded
 * sizes and count page faults while a large frame is first written.
 */
#include <sys/mman.h>
#include <sys/resource.h>

#include <cstring>

#include "tests/support/allocation.hpp"
#include "tests/support/picture.hpp"
#include "vdec/support/decoder.hpp"

namespace kpix::test {
namespace {

struct Rectangle {
  int x, y, width, height;

  // In the samples of a plane; chroma sizes are rounded up.
  bool holds(int plane, int column, int row) const {
    // A chroma sample stands for the luma position at twice its column and row. A rectangle 33
    // wide from 0 thus holds chroma columns 0 to 16, as 16 * 2 = 32 is below 33, which makes 17 of
    // them.
    const int scale = plane > 0 ? 2 : 1;
    return column * scale >= x && column * scale < x + width && row * scale >= y && row * scale < y + height;
  }
};

// Flat areas keep their value when scaled, so the output can be compared exactly; a hidden sample
// mixed in would pull 200 down.
constexpr uint8_t kShown = 200, kHidden = 10;

void paint(const Picture& picture, const Rectangle& area, uint8_t inside, uint8_t outside) {
  for (int k = 0; k < 3; ++k) {
    for (int y = 0; y < picture.image.h[k]; ++y) {
      for (int x = 0; x < picture.row_bytes(k); ++x) {
        picture.at(k, x, y) = area.holds(k, x, y) ? inside : outside;
      }
    }
  }
}

TEST(Placement, DrawsOneRectangleOfThePictureIntoOneOfTheOutput) {
  // In the third row 200x100 fits into 100x100 as 100x50. Half of the 50 spare rows is 25, but the
  // expected top is 24, an even row at which chroma can start too. The ninth row fills the output
  // instead, from the middle 100 of the 200 columns.
  const struct {
    int width, height, out_width, out_height, options;
    Rectangle shown, placed;
  } cases[] = {
      {170, 136, 101, 75, 0, {0, 0, 170, 136}, {0, 0, 101, 75}},
      {171, 137, 171, 137, 0x4000, {0, 0, 171, 137}, {0, 0, 171, 137}},
      {200, 100, 100, 100, 0x4, {0, 0, 200, 100}, {0, 24, 100, 50}},
      {200, 100, 101, 101, 0x404, {0, 0, 200, 100}, {0, 50, 100, 50}},
      {200, 100, 100, 100, 0x504, {0, 0, 200, 100}, {0, 0, 100, 50}},
      {50, 100, 301, 201, 0x4, {0, 0, 50, 100}, {100, 0, 100, 200}},
      {50, 100, 301, 201, 0x2004, {0, 0, 50, 100}, {200, 0, 100, 200}},
      {50, 100, 301, 201, 0x6004, {0, 0, 50, 100}, {0, 0, 100, 200}},
      {200, 100, 100, 100, 0x6, {50, 0, 100, 100}, {0, 0, 100, 100}},
      {99, 201, 33, 33, 0x6, {0, 50, 99, 101}, {0, 0, 33, 33}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(&row - cases);
    // As a decoder has it: padded to whole macroblocks.
    Picture decoded((row.width + 15) & ~15, (row.height + 15) & ~15);
    // A width of 170 is padded to 176 and a height of 136 to 144. The padding is painted hidden,
    // so reading past the real size changes the output.
    paint(decoded, row.shown, kShown, kHidden);
    // Both pictures are built alike, so their strides agree and the comparison below can run over
    // whole strides, gaps included.
    const Picture out(row.out_width, row.out_height, KIMGP_FMT_YUV420, 7);
    const Picture expected(row.out_width, row.out_height, KIMGP_FMT_YUV420, 7);
    paint(expected, row.placed, kShown, Picture::kUnwritten);

    kpixcd_param param = {row.width, row.height, row.options};
    // The result carries values both ways: it goes in with the size of the output and comes back
    // with the rectangle that was drawn.
    kpixcd_result result = {.placed_width = row.out_width, .placed_height = row.out_height};
    ASSERT_EQ(kpixcd_rsz(&decoded.image, &param, &out.image, &result), 0);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(
          std::memcmp(out.image.plane[k], expected.image.plane[k], out.image.stride[k] * out.image.h[k]), 0)
          << "plane " << k;
    }
    EXPECT_THAT(row.placed,
                testing::FieldsAre(result.x, result.y, result.placed_width, result.placed_height));
  }
}

TEST(Placement, FailsWhenNothingCanBeDrawn) {
  // In the last case 400x16 is to fit a width of 10, which leaves 16 * 10 / 400 = 0.4 of a row, so
  // there is nothing to draw.
  const std::tuple<int, int, int, int> cases[] = {{0, 10, 0x6, -103}, {10, 0, 0, -103}, {10, 10, 0x4, -105}};
  for (const auto& [width, height, options, result] : cases) {
    Picture decoded(400, 16), out(width, height);
    kpixcd_param param = {.options = options};
    EXPECT_EQ(kpixcd_rsz(&decoded.image, &param, &out.image, nullptr), result);
  }
}

TEST(PictureBuffers, RoundUpToEvenAndLeaveNothingHalfMade) {
  using testing::ElementsAre;
  kimgp_image image;
  // The last run has to be one without a failure, because the checks after it read the image and
  // then free it.
  fail_each_allocation([&](const FailingAllocation& failure) {
    const int result = kpixc_dbuf_alloc_yuv(5, 3, KIMGP_FMT_YUV420, &image);
    EXPECT_EQ(result, failure.happened() ? -101 : 0);
    EXPECT_EQ(image.plane[0] == nullptr, failure.happened());
  });
  // Width 5 gives chroma (5 + 1) / 2 = 3. Strides and buffer heights are then rounded up to even:
  // 5 to 6, 3 to 4.
  EXPECT_THAT(image.w, ElementsAre(5, 3, 3, 0));
  EXPECT_THAT(image.h, ElementsAre(3, 2, 2, 0));
  EXPECT_THAT(image.stride, ElementsAre(6, 4, 4, 0));
  EXPECT_THAT(image.buf_h, ElementsAre(4, 2, 2, 0));
  kpixc_dbuf_free(&image);

  ASSERT_EQ(kpixc_dbuf_alloc_rgb(5, 3, KIMGP_FMT_RGB888, &image), 0);
  // Five pixels of three bytes are 15, rounded up to 16.
  EXPECT_EQ(image.stride[0], 16);
  kpixc_dbuf_free(&image);
  EXPECT_EQ(kpixc_dbuf_alloc_yuv(5, 3, KIMGP_FMT_YV12, &image), -2000);
  // 65536 * 65536 * 4 is 2^34 bytes, too much for 32 bits. The result is the same as for a failed
  // allocation.
  EXPECT_EQ(kpixc_dbuf_alloc_rgb(0x10000, 0x10000, KIMGP_FMT_RGBA8888, &image), -101);
}

// A large frame's memory comes from the kernel in one go, not in a fault for each small page that is first
// written.
TEST(PictureBuffers, TakeALargeFrameWithoutAFaultForEachPage) {
  constexpr size_t kSmallPage = 4096;
  const auto faults = [] {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
  };
  FrameBuffer frame;
  ASSERT_EQ(frame.allocate(3840, 2160, 4), KPIXCD_OK);
  // A kernel refuses advice that it does not know; an emulator that only passes on some, such as qemu-user,
  // takes any and carries out none.
  constexpr int kNoAdvice = 0x7FFF;
  if (madvise(frame.plane[0], kSmallPage, kNoAdvice) == 0) {
    GTEST_SKIP() << "advice to the kernel is not followed";
  }
  // Counting starts after the allocation and the probe above, so just the faults of the writes
  // below are measured.
  const long before = faults();
  size_t pages = 0;
  for (int k = 0; k < 3; ++k) {
    const size_t size = static_cast<size_t>(frame.stride(k)) * (k == 0 ? frame.height : frame.chroma_height);
    // One byte in each small page is enough to make the kernel supply it. The luma samples alone,
    // 3840 * 2160 bytes, cover 2025 such pages.
    for (size_t at = 0; at < size; at += kSmallPage, ++pages) frame.plane[k][at] = 1;
  }
  // AddressSanitizer's shadow of the frame, an eighth of its size, still comes a page at a time.
  EXPECT_LT(faults() - before, static_cast<long>(pages / 4)) << pages << " pages";
}

}  // namespace
}  // namespace kpix::test
