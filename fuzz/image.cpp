// The input chooses an operation of the image library and two valid pictures of any format and size.
#include "common/byte_reader.hpp"
#include "imgp/conv/kimgp_conv.h"
#include "imgp/conv/kimgp_filters.h"
#include "imgp/conv/plane.hpp"
#include "imgp/resize/kimgp_rsz.h"
#include "imgp/resize/kimgp_rsz_fixed.h"
#include "imgp/resize/kimgp_txc.h"
#include "tests/support/exact_image.hpp"
#include "vdec/support/kpixc.h"

namespace {

using kpix::ByteReader;
using kpix::imgp::conv::is_quarter_turn;
using kpix::test::ExactImage;

// The layout byte picks by remainder, so both the order and the count decide what a saved input
// means: 128 % 24 is 8, YUV422W. A format added even at the end changes the pick for bytes of 24
// and above.
constexpr int kFormats[] = {KIMGP_FMT_YUV420,   KIMGP_FMT_NV12,     KIMGP_FMT_NV21,     KIMGP_FMT_YUV400,
                            KIMGP_FMT_YUV422N,  KIMGP_FMT_YUV444,   KIMGP_FMT_YV12,     KIMGP_FMT_YV16,
                            KIMGP_FMT_YUV422W,  KIMGP_FMT_T64X32,   KIMGP_FMT_T16X16,   KIMGP_FMT_T8X8,
                            KIMGP_FMT_T256X16,  KIMGP_FMT_UYVY,     KIMGP_FMT_YUYV,     KIMGP_FMT_RGB565,
                            KIMGP_FMT_BGR565,   KIMGP_FMT_16B_210,  KIMGP_FMT_RGB888,   KIMGP_FMT_BGR888,
                            KIMGP_FMT_RGBA8888, KIMGP_FMT_BGRA8888, KIMGP_FMT_ARGB8888, KIMGP_FMT_ABGR8888};
// Indexed by two bits of the flags, so there must be at least four entries.
constexpr int kStandards[] = {KIMGP_CSC_STD_BT601, KIMGP_CSC_STD_BT601_FR, KIMGP_CSC_STD_BT709,
                              KIMGP_CSC_STD_BT709_FR};

// One picture's layout and size, made from five input bytes: layout, flags, two for the width and
// one for the height.
struct Shape {
  explicit Shape(ByteReader& input) {
    constexpr int kLongSide = 4200, kShortSide = 72;
    const uint8_t layout = input.u8();
    format = kFormats[layout % std::size(kFormats)];
    other_rounding = layout >> 7;
    // From the low end: three bits of padding, two of standard, one of resize mode, two of size
    // class. 0xAB gives padding 3, standard 1 (BT601_FR), KIMGP_RSZ_MODE1 and class 2, a height of
    // up to 256.
    const uint8_t flags = input.u8();
    padding = flags & 7;
    standard = kStandards[flags >> 3 & 3];
    mode = flags & 32 ? KIMGP_RSZ_MODE1 : KIMGP_RSZ_MODE_DEFAULT;
    // The width must be set before the height, which depends on it. Class 3 allows a long row but
    // keeps the area small: width bytes of 5000 give 1 + 5000 % 4200 = 801, and the height is then
    // at most 20.
    w = 1 + input.be16() % (flags >> 6 == 3 ? kLongSide : kShortSide);
    h = 1 + input.u8() % (flags >> 6 == 2 ? 256 : w > kShortSide ? 20 : kShortSide);
  }

  kimgp_image describe() const {
    kimgp_image image = ExactImage::describe(format, w, h, padding);
    if (other_rounding) image = ExactImage::rounded_the_other_way(image);
    // Set after the rounding, which replaces the whole description.
    image.csc_std = standard;
    image.rsz_mode = mode;
    return image;
  }

  // The same with the size of `other` after a turn.
  Shape sized_as(const Shape& other, int rot = KIMGP_ROT_NONE) const {
    // Only the size is taken over; format, padding and standard stay this shape's own. With
    // `other` at 40x30, a quarter turn gives 30x40.
    Shape shape = *this;
    shape.w = is_quarter_turn(rot) ? other.h : other.w;
    shape.h = is_quarter_turn(rot) ? other.w : other.h;
    return shape;
  }

  Shape in(int other_format) const {
    Shape shape = *this;
    shape.format = other_format;
    return shape;
  }

  int format, padding, standard, w, h;
  uint32_t mode;
  bool other_rounding;
};

// The braces in LLVMFuzzerTestOneInput fill these members in order of declaration and are
// evaluated left to right, so moving a member changes which input bytes it gets.
struct Job {
  Shape from, to;
  int rot;
  int number;
  int x, y;

  template <class Operation>
  void between(const Shape& source, const Shape& destination, Operation operation) const {
    // Both pictures are made anew for each operation, so none sees what an earlier one wrote.
    ExactImage src(source.describe(), number % 16 == 0), dst(destination.describe(), 0);
    src.x = x;
    src.y = y;
    operation(&src, &dst);
  }

  template <class Operation>
  void at_any_size(Operation operation) const {
    // Six runs in all: three destination sizes, each in its own format and in the source's. For a
    // 40x30 source the sizes are that of `to`, 40x30, and 30x40 for a quarter turn.
    between(from, to, operation);
    between(from, to.in(from.format), operation);
    for (const Shape& sized : {to.sized_as(from), to.sized_as(from, KIMGP_ROT_90L)}) {
      between(from, sized, operation);
      between(from, sized.in(from.format), operation);
    }
  }

  void turn(int (*operation)(const kimgp_image*, int, kimgp_image*)) const {
    at_any_size([&](auto* src, auto* dst) { operation(src, rot, dst); });
  }

  void filter() const {
    // The three share one pair of pictures, so the deblocking, which works in place, gets the
    // destination as the two before it left it.
    at_any_size([&](auto* src, auto* dst) {
      kimgp_vqe_cs(src, dst);
      kimgp_vqe_de(src, dst, number);
      kimgp_dbf8x8_yuv(dst, number % 17);
    });
    // kimgp_fpa gets a source twice as wide as its destination and in the same format: for a 40x30
    // shape, 80x30 into 40x30.
    Shape wide = from;
    wide.w *= 2;
    between(wide, to.sized_as(from).in(from.format),
            [&](auto* src, auto* dst) { kimgp_fpa(src, dst, number % 3); });
  }

  void place() const {
    between(from.in(KIMGP_FMT_YUV420), to.in(KIMGP_FMT_YUV420), [&](auto* src, auto* dst) {
      // The number is used twice: its KPIX_PLACE_FILL bits as they stand, and the whole byte again
      // in bits 8 to 15.
      kpixcd_param param = {.width = x, .height = y, .options = (number & KPIX_PLACE_FILL) | number << 8};
      kpixcd_rsz(src, &param, dst, nullptr);
    });
  }

  void transcode() const {
    between(from, to, [&](auto* src, auto* dst) {
      kimgp_image conv, turn;
      // A failed init ends the run here, so the step and the deinit only see pictures that init
      // has set up.
      if (kimgp_txc_csc_rsz_rot_init(src, dst, rot, &conv, &turn) != KIMGP_OK) return;
      kimgp_txc_csc_rsz_rot(src, dst, rot, &conv, &turn);
      kimgp_txc_csc_rsz_rot_deinit(rot, &conv, &turn);
    });
  }

  void downscale() const {
    // These are descriptions first, because the destination's size below is worked out from one of
    // them before memory is made for it.
    kimgp_image pics[] = {from.describe(), to.describe()};
    if (x % 2) kimgp_rsz_new_set_img(pics);
    // A quarter turn chooses the destination's layout itself, from these sizes or the rounded ones.
    Shape roomy = to;
    // A stride of 100 and a buf_h of 40 give 128x64 without a quarter turn and 128x128 with one.
    // Turns other than quarter ones use the rounded size too.
    roomy.w = kpix::round_up(is_quarter_turn(rot) ? pics[1].buf_h[0] : pics[1].stride[0], 128);
    roomy.h = kpix::round_up(is_quarter_turn(rot) ? pics[1].stride[0] : pics[1].buf_h[0], 32);
    ExactImage src(pics[0], number % 16 == 0), dst(rot == KIMGP_ROT_NONE ? pics[1] : roomy.describe(), 0);
    kimgp_image turn;
    kimgp_rsz_new_ctx ctx;
    int16_t ***left, ***right;
    kimgp_txc_new_init(pics, &turn, &ctx, &left, &right, number % 5, rot != KIMGP_ROT_NONE);
    kimgp_txc_new(&src, &dst, &turn, &ctx, left, right, rot);
    // The last argument must match the one given to init, as it tells both whether there is a
    // turn.
    kimgp_txc_new_deinit(pics, &turn, &ctx, left, right, rot != KIMGP_ROT_NONE);
  }

  void downscale_rgba() const {
    const auto image = [](const Shape& shape, int format) { return ExactImage(shape.in(format).describe()); };
    // The order is fixed: source and destination in RGBA8888, then the same two sizes in YUV444.
    // The array has to outlive the plain kimgp_image copies in pics.
    const ExactImage images[] = {image(from, KIMGP_FMT_RGBA8888), image(to, KIMGP_FMT_RGBA8888),
                                 image(from, KIMGP_FMT_YUV444), image(to, KIMGP_FMT_YUV444)};
    kimgp_image pics[] = {images[0], images[1], images[2], images[3]};
    kimgp_rsz_new_ctx ctx;
    int16_t ***left, ***right;
    kimgp_rsz_new_rgba8888_init(pics, &ctx, &left, &right);
    kimgp_rsz_new_rgba8888(pics, &ctx, left, right);
    kimgp_rsz_new_rgba8888_deinit(pics, &ctx, left, right);
  }
};

// Turns an operation on two images into a function of a Job, so that it can stand in the table.
template <kimgp_img_fn kOperation>
void plain(const Job& job) {
  job.at_any_size(kOperation);
}

// Saved inputs name an operation by its place here.
constexpr void (*kOperations[])(const Job&) = {plain<kimgp_rsz>,
                                               plain<kimgp_rsz_csc>,
                                               plain<kimgp_csc>,
                                               plain<kimgp_csc_jfif>,
                                               plain<kimgp_csc_bt709>,
                                               plain<kimgp_csc_bt709_fr>,
                                               plain<kimgp_csc_bt601_fr>,
                                               [](const Job& job) { job.turn(kimgp_rsz_rot); },
                                               plain<kimgp_csc_dither>,
                                               plain<kimgp_csc_new>,
                                               plain<kimgp_rsz_8b_down_special>,
                                               plain<kimgp_crop>,
                                               plain<kimgp_padding>,
                                               [](const Job& job) { job.turn(kimgp_rot); },
                                               [](const Job& job) { job.filter(); },
                                               [](const Job& job) { job.transcode(); },
                                               [](const Job& job) { job.downscale(); },
                                               [](const Job& job) { job.downscale_rgba(); },
                                               [](const Job& job) { job.turn(kimgp_csc_rot); },
                                               [](const Job& job) { job.place(); },
                                               plain<kimgp_cpy>};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader input({data, size});
  // With 21 operations, a first byte of 23 picks number 2, kimgp_csc. Adding one at the end keeps
  // the meaning of first bytes below 21 only.
  const auto operation = kOperations[input.u8() % std::size(kOperations)];
  // The rotation runs from -1 to 6, so that codes outside the valid ones are tried as well. Both x
  // and y lie in 0 to 31.
  operation({Shape(input), Shape(input), input.u8() % 8 - 1, input.u8(), input.u8() % 32, input.u8() % 32});
  return 0;
}
