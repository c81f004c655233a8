// The YUV to RGB arithmetic, on one row of planar samples.
#pragma once

#include <algorithm>

#include "imgp/conv/pixel.hpp"

namespace kpix::imgp::conv {

// One channel is (gain * Y + u * (U - 128) + v * (V - 128) + bias) >> 8, limited to a byte.
struct ChannelTerms {
  int u, v, bias;
};
struct Matrix {
  int gain;
  ChannelTerms r, g, b;
};

constexpr Matrix make_matrix(int gain, int black, int rv, int gu, int gv, int bu) {
  const int bias = 128 - gain * black;
  return {gain, {0, rv, bias}, {gu, gv, bias}, {bu, 0, bias}};
}

// ITU-R BT.601, limited range.
inline constexpr Matrix kBt601 = make_matrix(298, 16, 409, -100, -208, 516);

// The sums have 18 bits, yet 16-bit lanes give them exactly. The gain is even, so the luma term and the
// chroma term can each be halved; a saturating add of the halves then stops at 255 << 7, where the channel
// does too.
template <Matrix M>
class YuvArithmetic {
 public:
  struct Chroma {
    I16 r, g, b;
  };

  static HWY_INLINE Chroma chroma(U16 u, U16 v) {
    constexpr int kBlueShift = kBlueInTwoSteps ? 2 : 1;
    return {term<M.r, 1>(u, v), term<M.g, 1>(u, v), term<M.b, kBlueShift>(u, v)};
  }

  static HWY_INLINE RgbBlock pixels(U8 y, const Chroma& left, const Chroma& right) {
    const I16 y0 = luma(hn::ZipLower(kU16, y, hn::Zero(kU8)));
    const I16 y1 = luma(hn::ZipUpper(kU16, y, hn::Zero(kU8)));
    return {to_bytes(hn::SaturatedAdd(y0, left.r), hn::SaturatedAdd(y1, right.r)),
            to_bytes(hn::SaturatedAdd(y0, left.g), hn::SaturatedAdd(y1, right.g)),
            to_bytes(blue(y0, left.b), blue(y1, right.b))};
  }

 private:
  // Moved from the luma term to the chroma terms, so that each fits a signed lane.
  static constexpr int kShare = (std::max(M.gain / 2 * UINT8_MAX - INT16_MAX, 0) + 1) / 2 * 2;
  // A blue term too wide for a lane is halved once more and added twice.
  static constexpr bool kBlueInTwoSteps = M.b.u >= 512;
  static_assert(M.gain % 2 == 0 && (!kBlueInTwoSteps || (M.b.u % 4 == 0 && (M.b.bias >> 1) % 2 == 0)));

  static HWY_INLINE U16 lanes(int value) { return hn::Set(kU16, static_cast<uint16_t>(value)); }

  template <ChannelTerms T, int Shift>
  static HWY_INLINE I16 term(U16 u, U16 v) {
    static_assert(T.u % 2 == 0 && (T.v % 2 == 0 || T.bias % 2 == 0));
    U16 sum = lanes((T.bias - 128 * (T.u + T.v) + 2 * kShare) >> Shift);
    if constexpr (T.u != 0) sum += u * lanes(T.u >> Shift);
    if constexpr (T.v != 0) sum += v * lanes(T.v >> Shift);
    if constexpr (T.v % 2 != 0) sum += hn::ShiftRight<1>(v);
    return hn::BitCast(kI16, sum);
  }

  static HWY_INLINE I16 luma(U16 y) { return hn::BitCast(kI16, y * lanes(M.gain / 2) - lanes(kShare)); }

  static HWY_INLINE U8 to_bytes(I16 left, I16 right) {
    return narrow(hn::ShiftRight<7>(left), hn::ShiftRight<7>(right));
  }

  static HWY_INLINE I16 blue(I16 y, I16 b) {
    return hn::SaturatedAdd(kBlueInTwoSteps ? hn::SaturatedAdd(y, b) : y, b);
  }
};

template <class Layout, int ChromaShift, Matrix M>
HWY_NOINLINE void yuv_blocks_to_rgb(Source luma, int rows, const uint8_t* u, const uint8_t* v, int blocks,
                                    Plane dst) {
  using Arithmetic = YuvArithmetic<M>;
  for (; blocks > 0; --blocks) {
    typename Arithmetic::Chroma left = Arithmetic::chroma(load_widened(u), load_widened(v)), right;
    if constexpr (ChromaShift == 0) {
      right = Arithmetic::chroma(load_widened(u + kBlock / 2), load_widened(v + kBlock / 2));
    } else {
      const auto [r, g, b] = left;
      left = {hn::InterleaveLower(r, r), hn::InterleaveLower(g, g), hn::InterleaveLower(b, b)};
      right = {hn::InterleaveUpper(kI16, r, r), hn::InterleaveUpper(kI16, g, g),
               hn::InterleaveUpper(kI16, b, b)};
    }
    Layout::store(Arithmetic::pixels(hn::LoadU(kU8, luma.data), left, right), dst.data);
    if (rows > 1) Layout::store(Arithmetic::pixels(hn::LoadU(kU8, luma.row(1)), left, right), dst.row(1));
    luma.data += kBlock;
    u += kBlock >> ChromaShift;
    v += kBlock >> ChromaShift;
    dst.data += kBlock * Layout::kBytes;
  }
}

// Converts `count` pixels of one row, or of two that share their chroma; pixel x takes sample x >>
// ChromaShift. It works from left to right, so a row's luma may be the last bytes of the row being written.
template <class Layout, int ChromaShift = 1, Matrix M = kBt601>
HWY_NOINLINE void yuv_rows_to_rgb(Source luma, int rows, const uint8_t* u, const uint8_t* v, int count,
                                  Plane dst) {
  constexpr auto kConvert = yuv_blocks_to_rgb<Layout, ChromaShift, M>;
  kConvert(luma, rows, u, v, count / kBlock, dst);
  const auto one_block = [](const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* to) {
    kConvert({y}, 1, cb, cr, 1, {to});
  };
  for (int i = 0; i < rows; ++i) {
    convert_row_end<Layout::kBytes, ChromaShift>(luma.row(i), u, v, count, dst.row(i), one_block);
  }
}

template <class Layout>
void yuv_row_to_rgb(const uint8_t* y, const uint8_t* u, const uint8_t* v, int count, uint8_t* dst) {
  yuv_rows_to_rgb<Layout>({y}, 1, u, v, count, {dst});
}

}  // namespace kpix::imgp::conv
