/*
 * Shrinks a plane of bytes and a plane of byte pairs by ratios that allow shortcuts over the
 * general scaler. Two kinds of shrinker differ just in the taps they hand to resample: one blends
 * two samples 2:1 on each axis, the other drops samples without blending. The third averages 2x2
 * boxes and then resamples the half-size picture, either halving on the fly or, for ratios from 4,
 * first storing a halved copy in a buffer. kimgp_rsz_8b_down_special chooses between those two and
 * turns to kimgp_rsz when the planes or axes disagree. The exported functions that take bare
 * pointers check no sizes or formats against the buffers.
 */
#include "imgp/resize/fixed_ratio.hpp"

#include "common/memory.hpp"
#include "imgp/conv/room.hpp"
#include "imgp/resize/box.hpp"
#include "imgp/resize/kimgp_rsz.h"
#include "imgp/resize/kimgp_rsz_fixed.h"

namespace kpix::imgp::resize {
namespace {

// Indexed by plane: bytes for luma, pairs for chroma.
constexpr Unit kUnits[] = {k8b, k8b8b};

// Even outputs lean on the sample after theirs and odd ones on the sample before, so that at 3:2 two outputs
// share the middle one of three.
class TwoOfThree {
 public:
  TwoOfThree(int samples, int outputs)
      : ratio_(static_cast<float>(samples) / static_cast<float>(outputs)), last_(samples - 1) {}

  // At 1.5 the outputs 0 to 3 take samples 0, 2, 3 and 5 with weight 2 and 1, 1, 4 and 4 with
  // weight 1. Each call moves on by one output, so an object serves a single run along an axis.
  Tap next() {
    const bool is_odd = output_ & 1;
    // Worked out from the index instead of by adding up steps, so rounding errors do not pile up
    // along a row.
    const double position = ratio_ * static_cast<float>(output_++);
    const auto main = static_cast<int64_t>(position + is_odd);
    return {clamp(main), clamp(is_odd ? main - 1 : main + 1), 2, 1};
  }

 private:
  // A lower bound is not needed: an odd output has a main sample of at least 1, so the one before
  // it is at least 0.
  int clamp(int64_t position) const { return static_cast<int>(std::min<int64_t>(position, last_)); }

  float ratio_;
  int last_;
  int output_ = 0;
};

// The first `keep` of every `of` samples.
struct Decimation {
  int keep;
  int of;
  int output = 0;

  // Keeping 3 of 4, outputs 0 to 4 read samples 0, 1, 2, 4 and 5. Naming one sample twice leaves
  // nothing to blend. There is no clamp, so the source must reach as far as the last output asks.
  Tap next() {
    const int at = output / keep * of + output % keep;
    ++output;
    return {at, at};
  }
};

void decimate(Decimation taps, Unit unit, const uint8_t* src, uint8_t* dst, Size size, int src_stride,
              int dst_stride) {
  resample(Source{src, src_stride}, taps, taps, {unit, dst, dst_stride, size});
}

// The source at half its size, made a piece of a row at a time.
struct HalvedRows {
  Source source;
  Unit unit;
};

void sample(const HalvedRows& half, const Strip& strip, const Tap& tap, uint8_t* out) {
  // The step is one, so an output reads at most two columns.
  uint8_t halved[2][2 * Strip::kMaxBytes];
  // One row when both taps fall on the same one, which then serves as upper and lower row alike;
  // otherwise two.
  const int rows = tap.next - tap.at + 1;
  // Taps count in halved samples, so offsets into the source double: a tap at row 5 with its next
  // at 6 averages source rows 10 to 13.
  reduce_box(Box::k2x2, half.unit, half.source.from(2 * strip.first_byte(), 2 * tap.at),
             {strip.columns(), rows}, halved[0], sizeof halved[0]);
  strip.run(halved[0], halved[rows - 1], tap, out);
}

// The remainders are those of the halved source divided by the output size, and the step is one
// plus that fraction.
void down_2xplus(Source source, int xrem, int yrem, const Target& target) {
  resample(HalvedRows{source, target.unit()}, Axis::fractional(1, xrem, target.size().w),
           Axis::fractional(1, yrem, target.size().h), target);
}

// From 1000 to 400 the half is 500, the remainder 100 and the step 1.25. The modulo drops the
// whole part, so the ratio must lie from 2 to below 4. The empty test has to come first, or it
// would divide by zero.
void down_2xplus(Source source, Size from, const Target& target) {
  if (target.size().is_empty()) return;
  down_2xplus(source, from.w / 2 % target.size().w, from.h / 2 % target.size().h, target);
}

// tmp must hold the halved picture packed, half.w * half.h pixels. The second step then sees a
// ratio half as large, which turns 4 to 8 into the 2 to 4 it needs.
void down_4xplus(Source source, Size from, const Target& target, uint8_t* tmp) {
  const Size half{from.w / 2, from.h / 2};
  const ptrdiff_t pitch = ptrdiff_t{half.w} * target.unit().bytes;
  reduce_box(Box::k2x2, target.unit(), source, half, tmp, pitch);
  down_2xplus({tmp, pitch}, half, target);
}

// 2 or 4, for ratios from there up to twice as much; else 0.
int band_of(int samples, int outputs) {
  // 1920 to 800 gives 2 and 1920 to 250 gives 7, hence band 4; 1920 to 240 gives 8 and is refused.
  // The caller must rule out zero outputs.
  const int ratio = samples / outputs;
  return ratio < 2 || ratio >= 8 ? 0 : ratio < 4 ? 2 : 4;
}

// Whatever its format says, the picture is taken for NV12.
bool has_plane(const kimgp_image& picture, int k) {
  const Size size = size_of(picture, k);
  return !size.is_empty() && room_of(picture, k).holds(int64_t{size.w} * kUnits[k].bytes, size.h);
}

// The headers are taken by value, so the callers' formats stay as they were. Both are set because
// kimgp_rsz rejects a pair that differs.
int resize_as_nv12(kimgp_image src, kimgp_image dst) {
  src.fmt = dst.fmt = KIMGP_FMT_NV12;
  return kimgp_rsz(&src, &dst);
}

}  // namespace
}  // namespace kpix::imgp::resize

using namespace kpix::imgp::resize;

int kimgp_rsz_crest_c(uint8_t* const* src, const int32_t* src_w, const int32_t* src_h,
                      const int32_t* src_stride, uint8_t* const* dst, const int32_t* dst_w,
                      const int32_t* dst_h, const int32_t* dst_stride) {
  for (int k = 0; k < 2; ++k) {
    const Size from{src_w[k], src_h[k]}, to{dst_w[k], dst_h[k]};
    if (from.is_empty() || to.is_empty()) continue;
    // Weights of 2 and 1 total 3 along a row and 9 over both axes; 4 is half of 9 rounded down.
    resample(Source{src[k], src_stride[k]}, TwoOfThree(from.w, to.w), TwoOfThree(from.h, to.h),
             {kUnits[k], dst[k], dst_stride[k], to}, {.row_total = 3, .rounding = 4, .swaps_pairs = k == 1});
  }
  return KIMGP_OK;
}

// At 3:2 the general positions are exact.
void kimgp_rsz_crest(uint8_t* const* src, const int32_t* src_w, const int32_t* src_h,
                     const int32_t* src_stride, uint8_t* const* dst, const int32_t* dst_w,
                     const int32_t* dst_h, const int32_t* dst_stride) {
  kimgp_rsz_crest_c(src, src_w, src_h, src_stride, dst, dst_w, dst_h, dst_stride);
}

int kimgp_rsz_8b_down_special(const kimgp_image* src, kimgp_image* dst) {
  for (int k = 0; k < 2; ++k) {
    if (!has_plane(*src, k) || !has_plane(*dst, k)) return KIMGP_ERR_ARG;
  }
  // Luma's width alone decides whether the ratio is supported at all. Once it is, a plane or axis
  // in another band sends the whole picture to the general scaler, before anything has been
  // written.
  const int band = band_of(src->w[0], dst->w[0]);
  if (band == 0) return KIMGP_ERR_UNSUPPORTED;
  uint64_t half_bytes = 0;
  for (int k = 0; k < 2; ++k) {
    if (band_of(src->w[k], dst->w[k]) != band || band_of(src->h[k], dst->h[k]) != band) {
      return resize_as_nv12(*src, *dst);
    }
    // The leading 64-bit one widens the whole product, which could overflow an int for a large
    // picture.
    half_bytes = std::max(half_bytes, uint64_t{1} * kUnits[k].bytes * (src->w[k] / 2) * (src->h[k] / 2));
  }
  kpix::AlignedBlock<uint8_t> half;
  if (band == 4 && !half.allocate_for_overwrite(half_bytes)) return KIMGP_ERR_ARG;
  for (int k = 0; k < 2; ++k) {
    if (band == 4) {
      down_4xplus(plane_of(*src, k), size_of(*src, k), {kUnits[k], *dst, k}, half.data());
    } else {
      down_2xplus(plane_of(*src, k), size_of(*src, k), {kUnits[k], *dst, k});
    }
  }
  return KIMGP_OK;
}

// One plane at a time, with strides in bytes. The caller of the first form supplies the
// remainders, and the caller of the second a tmp with room for the halved source.
#define KIMGP_RSZ_LARGE_RATIOS(prefix, unit)                                                                 \
  void prefix##_2xplus(const uint8_t* src, uint8_t* dst, int dw, int dh, int xrem, int yrem, int src_stride, \
                       int dst_stride) {                                                                     \
    down_2xplus({src, src_stride}, xrem, yrem, {unit, dst, dst_stride, {dw, dh}});                           \
  }                                                                                                          \
  void prefix##_4xplus(const uint8_t* src, uint8_t* dst, int dw, int dh, int sw, int sh, int src_stride,     \
                       int dst_stride, uint8_t* tmp) {                                                       \
    down_4xplus({src, src_stride}, {sw, sh}, {unit, dst, dst_stride, {dw, dh}}, tmp);                        \
  }

KIMGP_RSZ_LARGE_RATIOS(kimgp_8b_rsz_down, k8b)
KIMGP_RSZ_LARGE_RATIOS(kimgp_8b8b_rsz_down, k8b8b)

#define KIMGP_TXC_DECIMATOR(name, keep, of)                                                              \
  void name##_luma(const uint8_t* src, uint8_t* dst, int dw, int dh, int src_stride, int dst_stride) {   \
    decimate({keep, of}, k8b, src, dst, {dw, dh}, src_stride, dst_stride);                               \
  }                                                                                                      \
  void name##_chroma(const uint8_t* src, uint8_t* dst, int dw, int dh, int src_stride, int dst_stride) { \
    decimate({keep, of}, k8b8b, src, dst, {dw, dh}, src_stride, dst_stride);                             \
  }                                                                                                      \
  int name(const kimgp_image* src, kimgp_image* dst) {                                                   \
    name##_luma(src->plane[0], dst->plane[0], dst->w[0], dst->h[0], src->stride[0], dst->stride[0]);     \
    name##_chroma(src->plane[1], dst->plane[1], dst->w[1], dst->h[1], src->stride[1], dst->stride[1]);   \
    return KIMGP_OK;                                                                                     \
  }

KIMGP_TXC_DECIMATOR(kimgp_txc_rsz_720p_qhd, 3, 4)
KIMGP_TXC_DECIMATOR(kimgp_txc_rsz_1080p_720p, 2, 3)

void kimgp_txc_rsz_1080p_qhd_luma(const uint8_t* src, uint8_t* dst, int src_stride, int dst_stride) {
  // Takes the even columns and rows, so the source must reach column 1918 and row 1078.
  decimate({1, 2}, k8b, src, dst, kQhd, src_stride, dst_stride);
}

void kimgp_txc_rsz_1080p_qhd_chroma(const uint8_t* src, uint8_t* dst, int src_stride, int dst_stride) {
  // The width counts pairs: 480 of them, or 960 bytes a row.
  decimate({1, 2}, k8b8b, src, dst, {kQhd.w / 2, kQhd.h / 2}, src_stride, dst_stride);
}

// Sizes and formats in the two headers are not read; the planes are taken to be 1080p and qHD.
int kimgp_txc_rsz_1080p_qhd(const kimgp_image* src, kimgp_image* dst) {
  kimgp_txc_rsz_1080p_qhd_luma(src->plane[0], dst->plane[0], src->stride[0], dst->stride[0]);
  kimgp_txc_rsz_1080p_qhd_chroma(src->plane[1], dst->plane[1], src->stride[1], dst->stride[1]);
  return KIMGP_OK;
}
