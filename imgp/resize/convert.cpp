// Scaling and conversion to another format in one call.
#include <algorithm>
#include <array>
#include <bit>
#include <optional>

#include "common/memory.hpp"
#include "imgp/conv/kernel.hpp"
#include "imgp/conv/kimgp_conv.h"
#include "imgp/conv/tiles.hpp"
#include "imgp/conv/yuv_row.hpp"
#include "imgp/resize/kimgp_rsz.h"
#include "imgp/resize/kimgp_rsz_csc.h"
#include "imgp/resize/kimgp_rsz_fixed.h"
#include "imgp/resize/plane.hpp"

namespace kpix::imgp::resize {
namespace {

// The samples of Y, U or V. In tiles they may be byte `index` of each of a plane's pairs.
struct Samples {
  Source plane;
  // Empty for plain rows. at() needs it set, and sample() sends planes without it another way.
  std::optional<Tiling> tiling = {};
  // Bytes from one sample to the next: 2 where U and V alternate, with `index` telling them apart.
  int group_bytes = 1;
  int index = 0;

  const uint8_t* at(int x, int y) const { return plane.data + tiling->offset(x * group_bytes + index, y); }
};

using Yuv = std::array<Samples, 3>;

Samples tiled(const uint8_t* plane, int stride, int rows, int group_bytes = 1, int index = 0) {
  return {{plane, stride}, Tiling::t64x32(stride, rows), group_bytes, index};
}

Yuv planar_yuv(uint8_t* const* planes, const int32_t* strides) {
  return {Samples{{planes[0], strides[0]}}, Samples{{planes[1], strides[1]}},
          Samples{{planes[2], strides[2]}}};
}

// Both chroma entries look into planes[1], U at byte 0 of a pair and V at byte 1, and planes[2] is
// not used.
Yuv tiled_yuv(uint8_t* const* planes, const int32_t* strides, int rows, int chroma_rows) {
  return {tiled(planes[0], strides[0], rows), tiled(planes[1], strides[1], chroma_rows, 2, 0),
          tiled(planes[1], strides[1], chroma_rows, 2, 1)};
}

void sample(const Samples& source, const Strip& strip, const Tap& tap, uint8_t* out) {
  if (!source.tiling) return sample(source.plane, strip, tap, out);
  uint8_t rows[2][2 * kChunk];
  // A tap whose two rows coincide is unfolded once, and rows[count - 1] below then names the same
  // buffer for both.
  const int group = source.group_bytes, count = 1 + (tap.next != tap.at);
  // The buffers hold 2 * kChunk bytes a row, which is kChunk samples of paired chroma. A strip
  // that spans more source columns, as a strong shrink can, is fetched from the tiles without
  // unfolding rows.
  if (strip.columns() > static_cast<int>(sizeof rows[0]) / group) {
    return strip.run_by_unit(source, strip.first_column(), tap, out);
  }
  for (int k = 0; k < count; ++k) {
    source.tiling->read(source.plane.data, strip.first_column() * group, k ? tap.next : tap.at,
                        strip.columns() * group, rows[k]);
    if (group > 1) pick_bytes(rows[k], group, source.index, strip.columns(), rows[k]);
  }
  strip.run(rows[0], rows[count - 1], tap, out);
}

void scale_across(const Samples& source, const Axis& columns, uint8_t* tmp, Size size) {
  // The rows of the result follow each other without padding, which is the layout that
  // across_bytes counts.
  scale_columns(source, columns, Target::packed(k8b, tmp, size));
}

// Gives `count` taps of an axis, and then the last of them again.
struct HeldAxis {
  Axis axis;
  int count = INT_MAX;
  Tap tap = {};

  // With a width of 5, two chroma columns are made but three are asked for, and the third repeats
  // the second.
  Tap next() { return count-- > 0 ? tap = axis.next() : tap; }
};

// Positions in eighths between samples that are 1 << shift apart.
class Bilinear {
 public:
  static constexpr uint32_t kEighths = 8;
  static constexpr Blend kBlend{.row_total = kEighths};

  // A word keeps the shift in its low 3 bits and the step above them. The step has 18 fractional
  // bits and counts intervals of 1 << shift samples.
  explicit Bilinear(uint32_t word) : shift_(word % (1 << kShiftBits)), step_(word >> kShiftBits) {}

  static uint32_t step_word(int samples, int outputs) {
    constexpr unsigned kLargestRatio = 31;
    // No samples or no outputs give a word of 0, whose taps all stay on sample 0. This also keeps
    // the divisions below from dividing by zero.
    if (samples < 1 || outputs < 1) return 0;
    const unsigned ratio = std::clamp<unsigned>(samples / outputs, 2, kLargestRatio);
    // Ratios of 2, 3 to 4, 5 to 8, 9 to 16 and 17 to 31 give shifts of 0, 1, 2, 3 and 4, which all
    // fit in the 3 bits of the word.
    const int shift = static_cast<int>(std::bit_width(ratio - 1)) - 1;
    // Counting intervals, not samples, keeps the last tap inside the row. 640 samples to 160
    // outputs have 319 intervals of 2 samples, so the position stays below 319 and `next` reaches
    // 638 at most.
    const uint64_t step = (static_cast<uint64_t>((samples - 1) >> shift) << kFractionBits) / outputs;
    return static_cast<uint32_t>(std::min<uint64_t>(step, UINT32_MAX >> kShiftBits) << kShiftBits | shift);
  }

  static Bilinear between(int samples, int outputs) { return Bilinear(step_word(samples, outputs)); }

  Tap next() {
    const int at = static_cast<int>(position_ >> kFractionBits << shift_);
    const auto fraction = static_cast<uint32_t>((position_ * kEighths >> kFractionBits) % kEighths);
    position_ += step_;
    // On a whole position both ends are the same sample, so nothing after it is read. At shift 1
    // and position 1.5, samples 2 and 4 weigh 4 each. The weights add up to kEighths in either
    // case, which kBlend relies on.
    return {at, fraction ? at + (1 << shift_) : at, kEighths - fraction, fraction};
  }

 private:
  static constexpr int kShiftBits = 3, kFractionBits = 18;

  int shift_;
  uint32_t step_;
  uint64_t position_ = 0;
};

template <class Taps>
struct YuvTaps {
  Taps columns, rows, chroma_columns, chroma_rows;
};

// One pass from YUV 4:2:0 to RGB. The chroma taps advance once for every two pixels and rows.
template <class Layout, class Taps>
void scale_to_rgb(const Yuv& source, YuvTaps<Taps> taps, Size size, Plane dst, Blend blend = {}) {
  Strip luma(k8b, blend), chroma(k8b, blend);
  uint8_t y_row[Strip::kMaxBytes], uv_rows[2][Strip::kMaxBytes / 2];
  for (int x = 0; x < size.w; x += Strip::kMaxBytes) {
    const int count = std::min(Strip::kMaxBytes, size.w - x);
    luma.plan(taps.columns, count);
    chroma.plan(taps.chroma_columns, half_up(count));
    // Every strip starts again at row 0 with fresh copies of the row taps, while the column taps
    // are one sequence across the whole width.
    Taps rows = taps.rows, chroma_rows = taps.chroma_rows;
    for (int y = 0; y < size.h; ++y) {
      // An odd row reuses the chroma made for the row above it. One tap serves both planes, so U
      // and V stay aligned.
      if (y % 2 == 0) {
        const Tap tap = chroma_rows.next();
        for (const int k : {0, 1}) sample(source[1 + k], chroma, tap, uv_rows[k]);
      }
      sample(source[0], luma, rows.next(), y_row);
      yuv_row_to_rgb<Layout>(y_row, uv_rows[0], uv_rows[1], count, dst.row(y) + x * Layout::kBytes);
    }
  }
}

// How many chroma samples are made for a picture of this size.
Size chroma_of(Size size) { return {std::max(size.w / 2, 1), std::max(size.h / 2, 1)}; }

// `chroma` is the source's size, which no tap passes.
void shrink_whole_to_rgb565(const Yuv& source, Size chroma, Size step, Size size, Plane dst) {
  const Axis columns = Axis::whole(step.w), rows = Axis::whole(step.h);
  // A last row without a partner takes a single row of chroma, and in tiles a single row of luma too.
  const bool is_odd = size.h % 2;
  // Stops the tap of the last row from taking in a second one. With 5 output rows at step 2, 9
  // rows are allowed, so output 4 reads row 8 alone.
  const int luma_rows = is_odd && source[0].tiling ? (size.h - 1) * step.h + 1 : INT_MAX;
  // In the same example at most 5 chroma rows are allowed, and the third chroma tap reads row 4
  // alone.
  const int chroma_rows = is_odd ? std::min(size.h / 2 * step.h + 1, chroma.h) : chroma.h;
  scale_to_rgb<Rgb565, HeldAxis>(source,
                                 {{columns},
                                  {rows.within(luma_rows)},
                                  {columns.within(chroma.w), chroma_of(size).w},
                                  {rows.within(chroma_rows)}},
                                 size, dst.in_whole_pixels(Rgb565::kBytes));
}

struct Steps {
  Size step;
  Size remainder;

  static Steps between(Size from, Size to) {
    return {{from.w / to.w, from.h / to.h}, {from.w % to.w, from.h % to.h}};
  }
  // The count is the period of the remainder as well as the point where holding starts, so the
  // remainder is used up exactly at the last tap made.
  HeldAxis columns(int count) const { return {Axis::fractional(step.w, remainder.w, count), count}; }
  HeldAxis rows(int count) const { return {Axis::fractional(step.h, remainder.h, count), count}; }
};

void shrink_fractional_to_rgb565(const Yuv& source, Steps luma, Steps chroma, Size size, Plane dst) {
  const Size made = chroma_of(size);
  scale_to_rgb<Rgb565, HeldAxis>(
      source, {luma.columns(size.w), luma.rows(size.h), chroma.columns(made.w), chroma.rows(made.h)}, size,
      dst.in_whole_pixels(Rgb565::kBytes));
}

// The pitch of a plane between the vertical pass and the conversion.
int scaled_pitch(int dst_stride, int plane) { return std::max(dst_stride / (plane ? 4 : 2), 1); }

void convert_scaled(const uint8_t* y, const uint8_t* u, const uint8_t* v, Size size, uint8_t* dst,
                    int dst_stride) {
  const Size made = chroma_of(size);
  const Plane out = Plane{dst, dst_stride}.in_whole_pixels(Rgb565::kBytes);
  // With a width of 5, made.w is 2 and 4 pixels have chroma of their own. The fifth is converted
  // alone below, with the last chroma column.
  const int whole = std::min(2 * made.w, size.w);
  for (int row = 0; row < size.h; ++row, y += scaled_pitch(dst_stride, 0)) {
    // At a height of 5 the last row takes chroma row 1, as no third chroma row has been made.
    const ptrdiff_t chroma = ptrdiff_t{std::min(row / 2, made.h - 1)} * scaled_pitch(dst_stride, 1);
    yuv_row_to_rgb<Rgb565>(y, u + chroma, v + chroma, whole, out.row(row));
    if (whole == size.w) continue;
    const ptrdiff_t last = chroma + made.w - 1;
    yuv_row_to_rgb<Rgb565>(y + whole, u + last, v + last, 1, out.row(row) + whole * Rgb565::kBytes);
  }
}

// A YUV 4:2:0 picture on its way to RGB565.
struct Rgb565Job {
  Yuv source;
  // The sizes of Y, U and V. two_passes scales each plane from its own size, while run() is given
  // one chroma size for the single pass.
  std::array<Size, 3> from;
  Size to;
  uint8_t* dst;
  int dst_stride;
  // Takes effect in two_passes, where a direction may grow; the single pass only shrinks.
  Ramp ramp;

  Size scaled(int plane) const { return plane ? chroma_of(to) : to; }
  // The size of a plane after the horizontal pass: its width is already scaled, its height is
  // still the source's.
  uint64_t across_bytes(int plane) const { return uint64_t{1} * scaled(plane).w * from[plane].h; }
  uint64_t scaled_bytes(int plane) const {
    return uint64_t{1} * scaled_pitch(dst_stride, plane) * scaled(plane).h;
  }

  void two_passes(uint8_t* tmp) const {
    uint8_t* planes[3];
    // The block holds the three planes of the horizontal pass first and the three finished ones
    // after them. run() allocates the same sum, so the two must change together.
    uint8_t* next = tmp + across_bytes(0) + across_bytes(1) + across_bytes(2);
    for (int k = 0; k < 3; tmp += across_bytes(k), next += scaled_bytes(k), ++k) {
      planes[k] = next;
      scale_across(source[k], Axis::between(from[k].w, scaled(k).w, ramp), tmp, {scaled(k).w, from[k].h});
      scale_rows(tmp, Axis::between(from[k].h, scaled(k).h, ramp),
                 {k8b, next, scaled_pitch(dst_stride, k), scaled(k)});
    }
    convert_scaled(planes[0], planes[1], planes[2], to, dst, dst_stride);
  }

  // `chroma` is the source's size as a single pass takes it. `tmp` may be null.
  int run(Size chroma, uint8_t* tmp) const {
    if (from[0].is_empty() || chroma.is_empty() || to.is_empty()) return KIMGP_ERR_ARG;
    // The single pass can only shrink, so luma and chroma both have to be at least as large as
    // what is made of them.
    if (to.is_inside(from[0]) && scaled(1).w <= chroma.w && scaled(1).h <= chroma.h) {
      const Steps luma = Steps::between(from[0], to);
      // Luma alone decides here. The whole-step routine then uses luma's step for chroma too and
      // clips its taps to the chroma size.
      if (luma.remainder == Size{0, 0}) {
        shrink_whole_to_rgb565(source, chroma, luma.step, to, {dst, dst_stride});
      } else {
        shrink_fractional_to_rgb565(source, luma, Steps::between(chroma, scaled(1)), to, {dst, dst_stride});
      }
      return KIMGP_OK;
    }
    // `chroma` may be derived from luma's width, as the tiled caller does, so it can be usable
    // while the plane's own size is empty. Axis::between would then divide by zero.
    if (from[1].is_empty()) return KIMGP_ERR_ARG;
    // The caller's block has no room for the chroma of a single column or row.
    AlignedBlock<uint8_t> own;
    if (!tmp || to.w == 1 || to.h == 1) {
      uint64_t bytes = 0;
      for (int k = 0; k < 3; ++k) bytes += across_bytes(k) + scaled_bytes(k);
      if (!own.allocate_for_overwrite(bytes)) return KIMGP_ERR_ARG;
      tmp = own.data();
    }
    two_passes(tmp);
    return KIMGP_OK;
  }
};

int scale_luma(const kimgp_image& src, const kimgp_image& dst) {
  kimgp_rsz_8b_org(src.plane[0], src.stride[0], dst.w[0], dst.h[0], dst.stride[0], dst.plane[0],
                   Bilinear::step_word(src.w[0], dst.w[0]), Bilinear::step_word(src.h[0], dst.h[0]));
  return KIMGP_OK;
}

// For sources of one plane, through a working picture of their format.
int scale_then_convert(const kimgp_image& src, kimgp_image& dst) {
  if (size_of(src) == size_of(dst)) return kimgp_csc(&src, &dst);
  // Rows have no padding, so 100 pixels of RGBA take 400 bytes. The lower bound gives a grey
  // source one byte a pixel.
  const uint64_t stride = uint64_t{1} * dst.w[0] * std::max(rgb_pixel_bytes(src.fmt), 1);
  AlignedBlock<uint8_t> block;
  if (!block.allocate_for_overwrite(stride * dst.h[0])) return KIMGP_ERR_ARG;
  // Fields not named here are zero. rsz_mode comes from dst because a resize reads it on its
  // destination, and csc_std comes from src because this picture becomes the source of the
  // conversion.
  kimgp_image scaled = {.w = {dst.w[0]},
                        .h = {dst.h[0]},
                        .stride = {static_cast<int>(stride)},
                        .buf_h = {dst.h[0]},
                        .plane = {block.data()},
                        .fmt = src.fmt,
                        .csc_std = src.csc_std,
                        .rsz_mode = dst.rsz_mode};
  if (const int result = kimgp_rsz(&src, &scaled)) return result;
  return kimgp_csc(&scaled, &dst);
}

// The cast keeps a negative `to` from spreading its sign over the half that holds `from`, so
// distinct pairs get distinct keys.
constexpr int64_t pair_of(int from, int to) { return (int64_t{from} << 32) | static_cast<uint32_t>(to); }

}  // namespace
}  // namespace kpix::imgp::resize

using namespace kpix::imgp::resize;

int kimgp_rsz_csc(const kimgp_image* src, kimgp_image* dst) {
  constexpr uint8_t kNoColour = 128;
  if (const int refusal = check_formats_and_sides(*src, *dst)) return refusal;
  const auto to_rgb565 = [=](kimgp_rsz_csc_rgb565_fn* kernel) {
    // The null block makes Rgb565Job allocate its own when it needs two passes.
    return kernel(src->plane, src->w, src->h, src->stride, dst->w, dst->h, dst->stride, dst->plane, nullptr,
                  dst->rsz_mode);
  };
  switch (pair_of(src->fmt, dst->fmt)) {
    case pair_of(KIMGP_FMT_YUV400, KIMGP_FMT_YUV420):
      // A grey source has no chroma to scale, so both planes are filled with the neutral value.
      for (const int k : {1, 2}) fill_plane(plane_of(*dst, k), dst->w[k], dst->h[k], kNoColour);
      return scale_luma(*src, *dst);
    case pair_of(KIMGP_FMT_YUV420, KIMGP_FMT_YUV400): return scale_luma(*src, *dst);
    case pair_of(KIMGP_FMT_YUV420, KIMGP_FMT_RGB888):
      kimgp_rsz_csc_yuv420_to_rgb888(src->plane, src->w, src->h, src->stride, dst->w, dst->h, dst->stride,
                                     dst->plane);
      return KIMGP_OK;
    case pair_of(KIMGP_FMT_YUV420, KIMGP_FMT_RGB565): return to_rgb565(kimgp_rsz_csc_yuv420_to_rgb565);
    case pair_of(KIMGP_FMT_T64X32, KIMGP_FMT_RGB565): return to_rgb565(kimgp_rsz_csc_t64x32_to_rgb565);
    case pair_of(KIMGP_FMT_NV12, KIMGP_FMT_NV21):
    case pair_of(KIMGP_FMT_NV21, KIMGP_FMT_NV12):
      return kimgp_rsz_crest_c(src->plane, src->w, src->h, src->stride, dst->plane, dst->w, dst->h,
                               dst->stride);
    case pair_of(KIMGP_FMT_YUV400, KIMGP_FMT_RGB888):
    case pair_of(KIMGP_FMT_RGBA8888, KIMGP_FMT_NV12):
    case pair_of(KIMGP_FMT_RGBA8888, KIMGP_FMT_NV21):
    case pair_of(KIMGP_FMT_RGB888, KIMGP_FMT_YUV420): return scale_then_convert(*src, *dst);
    default: return KIMGP_ERR_UNSUPPORTED;
  }
}

void kimgp_rsz_8b_org(const uint8_t* src, int src_stride, int dw, int dh, int dst_stride, uint8_t* dst,
                      uint32_t xstep_word, uint32_t ystep_word) {
  resample(Source{src, src_stride}, Bilinear(xstep_word), Bilinear(ystep_word),
           {k8b, dst, dst_stride, {dw, dh}}, Bilinear::kBlend);
}

void kimgp_rsz_csc_yuv420_to_rgb888(uint8_t* const* src, const int32_t* src_w, const int32_t* src_h,
                                    const int32_t* src_stride, const int32_t* dst_w, const int32_t* dst_h,
                                    const int32_t* dst_stride, uint8_t* const* dst) {
  const Size to{dst_w[0], dst_h[0]};
  // Chroma columns are reckoned from to.w / 2, though scale_to_rgb takes half_up(to.w) taps. At a
  // width of 5 the third tap lies at most on the end of the last interval, and at a width of 1 the
  // count of 0 holds chroma at sample 0.
  scale_to_rgb<Rgb888, Bilinear>(
      planar_yuv(src, src_stride),
      {Bilinear::between(src_w[0], to.w), Bilinear::between(src_h[0], to.h),
       Bilinear::between(src_w[1], to.w / 2), Bilinear::between(src_h[1], half_up(to.h))},
      to, {dst[0], dst_stride[0]}, Bilinear::kBlend);
}

int kimgp_rsz_csc_yuv420_to_rgb565(uint8_t* const* src, const int32_t* src_w, const int32_t* src_h,
                                   const int32_t* src_stride, const int32_t* dst_w, const int32_t* dst_h,
                                   const int32_t* dst_stride, uint8_t* const* dst, uint8_t* tmp,
                                   uint32_t mode) {
  const Size luma{src_w[0], src_h[0]}, u{src_w[1], src_h[1]}, v{src_w[2], src_h[2]};
  const Rgb565Job job{
      planar_yuv(src, src_stride), {luma, u, v}, {dst_w[0], dst_h[0]}, dst[0], dst_stride[0], ramp_of(mode)};
  // One chroma tap serves both planes, so the single pass is bounded by the smaller of the two in
  // each direction.
  return job.run({std::min(u.w, v.w), std::min(u.h, v.h)}, tmp);
}

int kimgp_rsz_csc_t64x32_to_rgb565(uint8_t* const* src, const int32_t* src_w, const int32_t* src_h,
                                   const int32_t* src_stride, const int32_t* dst_w, const int32_t* dst_h,
                                   const int32_t* dst_stride, uint8_t* const* dst, uint8_t* tmp,
                                   uint32_t mode) {
  const Size luma{src_w[0], src_h[0]}, pairs{src_w[1] / 2, src_h[1]};
  const Rgb565Job job{tiled_yuv(src, src_stride, luma.h, pairs.h),
                      {luma, pairs, pairs},
                      {dst_w[0], dst_h[0]},
                      dst[0],
                      dst_stride[0],
                      ramp_of(mode)};
  return job.run({luma.w / 2, pairs.h}, tmp);
}

void kimgp_8b_rsz_csc_down_mult_yuvtorgb565(uint8_t* const* src, uint8_t* dst, int dw, int dh, int xstep,
                                            int ystep, const int32_t* src_stride, int dst_stride) {
  // No source size is passed, so it is rebuilt from the output and the steps: 10 columns at step 2
  // stand for 20 of luma and 10 of chroma.
  shrink_whole_to_rgb565(planar_yuv(src, src_stride), chroma_of({dw * xstep, dh * ystep}), {xstep, ystep},
                         {dw, dh}, {dst, dst_stride});
}

void kimgp_8b_rsz_csc_down_mult_t64x32torgb565(uint8_t* const* src, uint8_t* dst, int dw, int dh, int xstep,
                                               int ystep, const int32_t* src_stride, int dst_stride, int sh) {
  // The height of the source comes as `sh` and is not rebuilt from dh, because the tiling is set
  // up from it.
  shrink_whole_to_rgb565(tiled_yuv(src, src_stride, sh, sh / 2), chroma_of({dw * xstep, sh}), {xstep, ystep},
                         {dw, dh}, {dst, dst_stride});
}

void kimgp_8b_rsz_csc_down_non_multyuvtorgb565(uint8_t* const* src, uint8_t* dst, int dw, int dh, int xstep,
                                               int ystep, const int32_t* src_stride, int dst_stride, int xrem,
                                               int yrem, int cxrem, int cyrem) {
  // Chroma shares luma's whole steps but has remainders of its own, which are spread over half as
  // many outputs.
  shrink_fractional_to_rgb565(planar_yuv(src, src_stride), {{xstep, ystep}, {xrem, yrem}},
                              {{xstep, ystep}, {cxrem, cyrem}}, {dw, dh}, {dst, dst_stride});
}

void kimgp_8b_rsz_csc_down_non_multt64x32torgb565(uint8_t* const* src, uint8_t* dst, int dw, int dh,
                                                  int xstep, int ystep, const int32_t* src_stride,
                                                  int dst_stride, int xrem, int yrem, int cxrem, int cyrem,
                                                  int sh) {
  shrink_fractional_to_rgb565(tiled_yuv(src, src_stride, sh, sh / 2), {{xstep, ystep}, {xrem, yrem}},
                              {{xstep, ystep}, {cxrem, cyrem}}, {dw, dh}, {dst, dst_stride});
}

void kimgp_nv12t_rsz_down_w(const uint8_t* src, uint8_t* tmp, int src_stride, int dw, int sh, int xstep,
                            int xrem) {
  scale_across(tiled(src, src_stride, sh), Axis::shrink(xstep, xrem, dw), tmp, {dw, sh});
}

void kimgp_nv12t_rsz_down_w_c(const uint8_t* src, uint8_t* tmp_u, uint8_t* tmp_v, int src_stride, int dw,
                              int sh, int xstep, int xrem) {
  // Each pass over the pairs picks one component, so U and V come out as separate planes of `sh`
  // rows of `dw` bytes.
  for (const int k : {0, 1}) {
    scale_across(tiled(src, src_stride, sh, 2, k), Axis::shrink(xstep, xrem, dw), k ? tmp_v : tmp_u,
                 {dw, sh});
  }
}

// For chroma `sw` is halved, as a row of pairs has half as many samples of one component as it has
// bytes, while `dw` is taken as it stands.
#define KIMGP_NV12T_GROWS(suffix, ramp)                                                                 \
  void kimgp_nv12t_rsz_up##suffix(const uint8_t* src, uint8_t* tmp, int dw, int sw, int sh, int factor, \
                                  int rem, int src_stride) {                                            \
    scale_across(tiled(src, src_stride, sh), Axis::grow(factor, rem, sw, ramp), tmp, {dw, sh});         \
  }                                                                                                     \
  void kimgp_nv12t_rsz_up_c##suffix(const uint8_t* src, uint8_t* tmp_u, uint8_t* tmp_v, int dw, int sw, \
                                    int sh, int factor, int rem, int src_stride) {                      \
    for (const int k : {0, 1}) {                                                                        \
      scale_across(tiled(src, src_stride, sh, 2, k), Axis::grow(factor, rem, sw / 2, ramp),             \
                   k ? tmp_v : tmp_u, {dw, sh});                                                        \
    }                                                                                                   \
  }

KIMGP_NV12T_GROWS(, Ramp::kFlat)
KIMGP_NV12T_GROWS(_mode1, Ramp::kLinear)

#define KIMGP_RSZ_CSC_GEN(name)                                                                            \
  void name(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, const int32_t* dst_stride, \
            const int32_t* dst_h, const int32_t* dst_w) {                                                  \
    convert_scaled(y, u, v, {dst_w[0], dst_h[0]}, dst, dst_stride[0]);                                     \
  }

KIMGP_RSZ_CSC_GEN(kimgp_rsz_csc_up_h_yuv420_to_rgb565_gen)
KIMGP_RSZ_CSC_GEN(kimgp_rsz_csc_up_h2x_yuv420_to_rgb565_gen)
