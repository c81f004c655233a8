// The input chooses an operation of the image library and two valid pictures of any format and size.
#include "common/byte_reader.hpp"
#include "imgp/conv/kimgp_conv.h"
#include "imgp/conv/kimgp_filters.h"
#include "imgp/conv/plane.hpp"
#include "imgp/resize/kimgp_rsz.h"
#include "imgp/resize/kimgp_rsz_fixed.h"
#include "imgp/resize/kimgp_txc.h"
#include "tests/support/exact_image.hpp"

namespace {

using kpix::ByteReader;
using kpix::imgp::conv::is_quarter_turn;
using kpix::test::ExactImage;

constexpr int kFormats[] = {KIMGP_FMT_YUV420,   KIMGP_FMT_NV12,     KIMGP_FMT_NV21,     KIMGP_FMT_YUV400,
                            KIMGP_FMT_YUV422N,  KIMGP_FMT_YUV444,   KIMGP_FMT_YV12,     KIMGP_FMT_YV16,
                            KIMGP_FMT_YUV422W,  KIMGP_FMT_T64X32,   KIMGP_FMT_T16X16,   KIMGP_FMT_T8X8,
                            KIMGP_FMT_T256X16,  KIMGP_FMT_UYVY,     KIMGP_FMT_YUYV,     KIMGP_FMT_RGB565,
                            KIMGP_FMT_BGR565,   KIMGP_FMT_16B_210,  KIMGP_FMT_RGB888,   KIMGP_FMT_BGR888,
                            KIMGP_FMT_RGBA8888, KIMGP_FMT_BGRA8888, KIMGP_FMT_ARGB8888, KIMGP_FMT_ABGR8888};
constexpr int kStandards[] = {KIMGP_CSC_STD_BT601, KIMGP_CSC_STD_BT601_FR, KIMGP_CSC_STD_BT709,
                              KIMGP_CSC_STD_BT709_FR};

struct Shape {
  explicit Shape(ByteReader& input) {
    constexpr int kLongSide = 4200, kShortSide = 72;
    format = kFormats[input.u8() % std::size(kFormats)];
    const uint8_t flags = input.u8();
    padding = flags & 7;
    standard = kStandards[flags >> 3 & 3];
    mode = flags & 32 ? KIMGP_RSZ_MODE_1 : KIMGP_RSZ_MODE_DEFAULT;
    w = 1 + input.be16() % (flags >> 6 == 3 ? kLongSide : kShortSide);
    h = 1 + input.u8() % (flags >> 6 == 2 ? 256 : w > kShortSide ? 20 : kShortSide);
  }

  kimgp_image describe() const {
    kimgp_image image = ExactImage::describe(format, w, h, padding);
    image.csc_std = standard;
    image.rsz_mode = mode;
    return image;
  }

  // The same with the size of `other` after a turn.
  Shape sized_as(const Shape& other, int rot = KIMGP_ROT_NONE) const {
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
};

struct Job {
  Shape from, to;
  int rot;
  int number;
  int x, y;

  template <class Operation>
  void between(const Shape& source, const Shape& destination, Operation operation) const {
    ExactImage src(source.describe(), number % 16 == 0), dst(destination.describe(), 0);
    src.x = x;
    src.y = y;
    operation(&src, &dst);
  }

  // For the operations that check the sizes themselves.
  template <class Operation>
  void at_any_size(Operation operation) const {
    between(from, to, operation);
    between(from, to.sized_as(from), operation);
    between(from, to.in(from.format), operation);
  }

  // The operations that check no size need a source with at least one chroma sample.
  bool has_chroma() const { return from.w > 1 && from.h > 1; }

  void dither() const {
    if (has_chroma()) between(from, to.sized_as(from), kimgp_csc_dither);
  }

  // These kernels write rounded-up chroma at odd sizes, and the caller makes room for it.
  void convert_rounding_up() const {
    Shape even = to.sized_as(from);
    even.w += even.w % 2;
    even.h += even.h % 2;
    between(from, even, kimgp_csc_new);
  }

  void turn() const {
    const Shape turned = to.sized_as(from, rot);
    between(from, turned, [&](auto* src, auto* dst) {
      if (has_chroma() && chroma_fits(*src, *dst, 2)) kimgp_csc_rot(src, rot, dst);
    });
    between(from, turned.in(from.format), [&](auto* src, auto* dst) {
      if (chroma_fits(*src, *dst, 1)) kimgp_rot(src, rot, dst);
    });
  }

  // A turn trusts its caller to have room for each chroma plane.
  bool chroma_fits(const kimgp_image& src, const kimgp_image& dst, int row_divisor) const {
    const int w = src.w[1], h = src.h[1] / row_divisor;
    return is_quarter_turn(rot) ? h <= dst.w[1] && w <= dst.h[1] : w <= dst.w[1] && h <= dst.h[1];
  }

  void filter() const {
    const Shape same = to.sized_as(from).in(from.format);
    between(from, same, [&](auto* src, auto* dst) {
      kimgp_cpy(src, dst);
      kimgp_vqe_cs(src, dst);
      kimgp_vqe_de(src, dst, number);
      if (from.format < KIMGP_FMT_T64X32) kimgp_dbf8x8_yuv(dst, number % 17);
    });
    Shape wide = from;
    wide.w *= 2;
    between(wide, same, [&](auto* src, auto* dst) { kimgp_fpa(src, dst, number % 3); });
  }

  void transcode() const {
    between(from, to, [&](auto* src, auto* dst) {
      kimgp_image conv, turn;
      if (kimgp_txc_csc_rsz_rot_init(src, dst, rot, &conv, &turn) != KIMGP_OK) return;
      kimgp_txc_csc_rsz_rot(src, dst, rot, &conv, &turn);
      kimgp_txc_csc_rsz_rot_deinit(rot, &conv, &turn);
    });
  }

  void downscale() const {
    kimgp_image pics[] = {from.describe(), to.describe()};
    if (x % 2) kimgp_rsz_new_set_img(pics);
    // A quarter turn chooses the destination's layout itself, from these sizes or the rounded ones.
    Shape roomy = to;
    roomy.w = kpix::round_up(is_quarter_turn(rot) ? pics[1].buf_h[0] : pics[1].stride[0], 128);
    roomy.h = kpix::round_up(is_quarter_turn(rot) ? pics[1].stride[0] : pics[1].buf_h[0], 32);
    ExactImage src(pics[0], number % 16 == 0), dst(rot == KIMGP_ROT_NONE ? pics[1] : roomy.describe(), 0);
    kimgp_image turn;
    kimgp_rsz_new_ctx ctx;
    int16_t ***left, ***right;
    kimgp_txc_new_init(pics, &turn, &ctx, &left, &right, number % 5, rot != KIMGP_ROT_NONE);
    kimgp_txc_new(&src, &dst, &turn, &ctx, left, right, rot);
    kimgp_txc_new_deinit(pics, &turn, &ctx, left, right, rot != KIMGP_ROT_NONE);
  }

  void downscale_rgba() const {
    const auto image = [](const Shape& shape, int format) { return ExactImage(shape.in(format).describe()); };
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

constexpr kimgp_img_fn kCheckingOperations[] = {kimgp_rsz,         kimgp_rsz_csc,   kimgp_csc,
                                                kimgp_csc_jfif,    kimgp_csc_bt709, kimgp_csc_bt709_fr,
                                                kimgp_csc_bt601_fr};

constexpr void (*kOtherOperations[])(const Job&) = {
    [](const Job& job) { job.at_any_size([&](auto* src, auto* dst) { kimgp_rsz_rot(src, job.rot, dst); }); },
    [](const Job& job) { job.dither(); },
    [](const Job& job) { job.convert_rounding_up(); },
    [](const Job& job) {
      job.between(job.from.in(KIMGP_FMT_NV12), job.to.in(KIMGP_FMT_NV12), kimgp_rsz_8b_down_special);
    },
    [](const Job& job) { job.between(job.from, job.to.in(job.from.format), kimgp_crop); },
    [](const Job& job) { job.between(job.from, job.to.in(job.from.format), kimgp_padding); },
    [](const Job& job) { job.turn(); },
    [](const Job& job) { job.filter(); },
    [](const Job& job) { job.transcode(); },
    [](const Job& job) { job.downscale(); },
    [](const Job& job) { job.downscale_rgba(); }};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader input({data, size});
  const size_t choice = input.u8() % (std::size(kCheckingOperations) + std::size(kOtherOperations));
  const Job job{Shape(input), Shape(input), input.u8() % 8 - 1, input.u8(), input.u8() % 32, input.u8() % 32};
  if (choice < std::size(kCheckingOperations)) {
    job.at_any_size(kCheckingOperations[choice]);
  } else {
    kOtherOperations[choice - std::size(kCheckingOperations)](job);
  }
  return 0;
}
