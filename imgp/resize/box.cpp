/*
 * Shrinks rows of bytes or byte pairs by 2 or 4 in both directions, each output being the mean of
 * its box, rounded down. reduce_box picks one row kernel for the unit and the box and calls it for
 * each output row. The kernel makes eight bytes at a time and finishes the row with a scalar loop
 * that gives the same values. The exported functions come from a macro and go through
 * reduce_columns, which lets a caller split a picture at a column and do the two parts separately.
 */
#include "imgp/resize/box.hpp"

#include <hwy/highway.h>

#include "imgp/resize/kimgp_rsz_fixed.h"

namespace kpix::imgp::resize {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

constexpr int kVectorBytes = 16;
constexpr hn::Full128<uint8_t> kBytes;
constexpr hn::Full128<uint16_t> kWords;

// Orders that bring together the bytes which make one output, for pairs at factors 2 and 4.
alignas(kVectorBytes) constexpr uint8_t kByComponent[2][kVectorBytes] = {
    {0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15},
    {0, 2, 4, 6, 1, 3, 5, 7, 8, 10, 12, 14, 9, 11, 13, 15}};

template <int kUnit, int kFactor, int kRowStep>
struct BoxKernel {
  // The box reads 4 samples at 2x2, 16 at 4x4 and 8 when every second row is skipped, so the shift
  // is 2, 4 or 3.
  static constexpr int kShift = std::countr_zero(unsigned{kFactor * kFactor / kRowStep});

  // Eight sums, each of two neighbours in every row that the box reads.
  static HWY_INLINE auto sums_of_two(const uint8_t* from, ptrdiff_t stride) {
    auto sums = hn::Zero(kWords);
#pragma GCC unroll 4
    for (int y = 0; y < kFactor; y += kRowStep) {
      auto bytes = hn::LoadU(kBytes, from + y * stride);
      // Bytes a0 b0 a1 b1 become a0 a1 b0 b1 at factor 2, so that each 16-bit lane holds two bytes
      // of the same component to add.
      if (kUnit == 2) bytes = hn::TableLookupBytes(bytes, hn::Load(kBytes, kByComponent[kFactor / 4]));
      const auto pairs = hn::BitCast(kWords, bytes);
      sums = hn::Add(sums, hn::Add(hn::And(pairs, hn::Set(kWords, UINT8_MAX)), hn::ShiftRight<8>(pairs)));
    }
    return sums;
  }

  static HWY_INLINE auto eight_means(const uint8_t* from, ptrdiff_t stride) {
    auto sums = sums_of_two(from, stride);
    if (kFactor == 4) {
      const auto more = sums_of_two(from + kVectorBytes, stride);
      // At factor 4 the two partial sums of a box lie in neighbouring lanes, so adding the even
      // lanes to the odd ones completes eight boxes in output order.
      sums = hn::Add(hn::ConcatEven(kWords, more, sums), hn::ConcatOdd(kWords, more, sums));
    }
    return hn::BitCast(hn::Full128<int16_t>(), hn::ShiftRight<kShift>(sums));
  }

  static void row(const uint8_t* from, ptrdiff_t stride, int bytes, uint8_t* out) {
    constexpr hn::Full64<uint8_t> kOutput;
    constexpr int kStep = kVectorBytes / 2;
    int x = 0;
#pragma GCC unroll 2
    // Eight outputs load exactly the 8 * kFactor bytes a row that they are made of, so no load
    // passes the end of the source row.
    for (; x + kStep <= bytes; x += kStep) {
      hn::StoreU(hn::DemoteTo(kOutput, eight_means(from + x * kFactor, stride)), kOutput, out + x);
    }
    for (; x < bytes; ++x) {
      // With pairs at factor 2, x = 3 starts at byte 5 and adds bytes 5 and 7 of each row.
      const uint8_t* box = from + x / kUnit * kUnit * kFactor + x % kUnit;
      int sum = 0;
      for (int y = 0; y < kFactor; y += kRowStep) {
        for (int k = 0; k < kFactor; ++k) sum += box[y * stride + k * kUnit];
      }
      out[x] = static_cast<uint8_t>(sum >> kShift);
    }
  }
};

template <int kUnit>
auto row_kernel(Box box) {
  if (box == Box::k2x2) return &BoxKernel<kUnit, 2, 1>::row;
  return box == Box::k4x4 ? &BoxKernel<kUnit, 4, 1>::row : &BoxKernel<kUnit, 4, 2>::row;
}

// Bytes `first` to `end` of every output row, from source rows without padding.
void reduce_columns(Box box, Unit unit, const uint8_t* src, uint8_t* dst, Size bytes, int first, int end,
                    int dst_stride) {
  const ptrdiff_t factor = factor_of(box);
  // `first` and `end` count output bytes and must fall between whole units, or the division would
  // drop part of one.
  reduce_box(box, unit, {src + first * factor, bytes.w * factor}, {(end - first) / unit.bytes, bytes.h},
             dst + first, dst_stride);
}

}  // namespace

void reduce_box(Box box, Unit unit, Source source, Size size, uint8_t* out, ptrdiff_t out_stride) {
  const auto kernel = unit.bytes == 1 ? row_kernel<1>(box) : row_kernel<2>(box);
  for (int y = 0; y < size.h; ++y) {
    kernel(source.row(y * factor_of(box)), source.stride, size.w * unit.bytes, out + y * out_stride);
  }
}

}  // namespace kpix::imgp::resize

using namespace kpix::imgp::resize;

// The first function alone uses plain_box. At 4x4 it therefore averages half the rows, and its
// values can differ from those of the other three.
#define KIMGP_RSZ_BOXES(name, unit, plain_box, box)                                             \
  void name(const uint8_t* src, uint8_t* dst, int w, int h) {                                   \
    reduce_columns(plain_box, unit, src, dst, {w, h}, 0, w, w);                                 \
  }                                                                                             \
  void name##_non_alignment(const uint8_t* src, uint8_t* dst, int w, int h, int end) {          \
    reduce_columns(box, unit, src, dst, {w, h}, 0, end, w);                                     \
  }                                                                                             \
  void name##_non_alignment_remain(const uint8_t* src, uint8_t* dst, int w, int h, int start) { \
    reduce_columns(box, unit, src, dst, {w, h}, start, w, w);                                   \
  }                                                                                             \
  void name##_non_dct(const uint8_t* src, uint8_t* dst, int w, int h, int dst_stride) {         \
    reduce_columns(box, unit, src, dst, {w, h}, 0, w, dst_stride);                              \
  }

KIMGP_RSZ_BOXES(kimgp_8b_rsz_down_2x2, k8b, Box::k2x2, Box::k2x2)
KIMGP_RSZ_BOXES(kimgp_8b8b_rsz_down_2x2, k8b8b, Box::k2x2, Box::k2x2)
KIMGP_RSZ_BOXES(kimgp_8b_rsz_down_4x4, k8b, Box::k4x4EvenRows, Box::k4x4)
KIMGP_RSZ_BOXES(kimgp_8b8b_rsz_down_4x4, k8b8b, Box::k4x4EvenRows, Box::k4x4)
