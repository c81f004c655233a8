// The deblocking filter of RealVideo 3. An edge changes only the two samples next to it and reads one more on
// each side, so the edges of one direction do not depend on each other.
#include "vdec/realvideo/decoder.hpp"
#include "vdec/realvideo/krvxxt.h"
#include "vdec/support/vectors.hpp"

namespace kpix::realvideo {
namespace {

constexpr uint8_t kStrengths[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1,
                                  2, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5};

HWY_INLINE I16 change(I16 p1, I16 p0, I16 q0, I16 q1, I16 strength) {
  return clamp_around_zero(hn::ShiftRight<3>(p1 - q1 + hn::ShiftLeft<2>(q0 - p0)), strength);
}

// Four edges in each of two rows; the pointers are two samples before the first edge.
HWY_INLINE void filter_two_rows(uint8_t* first, uint8_t* second, I16 strength) {
  const I16 a = hn::BitCast(kI16, load16(first)), b = hn::BitCast(kI16, load16(second));
  const I16 p = hn::ConcatEven(kI16, b, a), q = hn::ConcatOdd(kI16, b, a);
  const I16 p1 = first_of(p), p0 = second_of(p), q0 = first_of(q), q1 = second_of(q);
  const I16 delta = change(p1, p0, q0, q1, strength);
  const auto [upper, lower] =
      zip<int16_t>(pair_up(p1, clamp_to_sample(p0 + delta)), pair_up(clamp_to_sample(q0 - delta), q1));
  store16(hn::BitCast(kU8, upper), first);
  store16(hn::BitCast(kU8, lower), second);
}

// The vertical edges of 8 rows. strengths(x, y) gives those of the four edges from column x in row y and the
// next.
template <class Strengths>
HWY_INLINE void filter_vertical_edges(uint8_t* band, ptrdiff_t stride, int width, Strengths strengths) {
  int x = 4;
  for (; x + 14 <= width; x += 16) {
#pragma GCC unroll 4
    for (int y = 0; y < kBlockSize; y += 2) {
      uint8_t* const row = band + y * stride + x - 2;
      filter_two_rows(row, row + stride, strengths(x, y));
    }
  }
  // One or three edges are left.
  const auto filter_rest = [&](auto size) {
    for (int y = 0; y < kBlockSize; y += 2) {
      uint8_t* const row = band + y * stride + x - 2;
      uint8_t copy[2][16] = {};
      for (int i = 0; i < 2; ++i) std::memcpy(copy[i], row + i * stride, size);
      filter_two_rows(copy[0], copy[1], strengths(x, y));
      for (int i = 0; i < 2; ++i) std::memcpy(row + i * stride, copy[i], size);
    }
  };
  width - x == 4 ? filter_rest(std::integral_constant<size_t, 4>())
                 : filter_rest(std::integral_constant<size_t, 12>());
}

// `strengths` has one for each column.
void filter_horizontal_edge(uint8_t* below, ptrdiff_t stride, int width, const uint8_t* strengths) {
  for (int x = 0; x < width; x += kBlockSize) {
    uint8_t* const at = below + x;
    const I16 p0 = load_widened(at - stride), q0 = load_widened(at);
    const I16 delta =
        change(load_widened(at - 2 * stride), p0, q0, load_widened(at + stride), load_widened(strengths + x));
    store_saturated(p0 + delta, at - stride);
    store_saturated(q0 - delta, at);
  }
}

// Every block of an intra picture counts as coded, so an edge has the strength of the macroblock behind it.
void filter_macroblock_row(const Decoder& decoder, int plane, int mb_y) {
  const int size = plane == 0 ? kMacroblockSize : kBlockSize, width = decoder.mb_w * size;
  const ptrdiff_t stride = decoder.frame.stride(plane);
  uint8_t columns[(kMaxMacroblocksAcross + 1) * kMacroblockSize];
  int any = 0;
  for (int mb_x = 0; mb_x < decoder.mb_w; ++mb_x) {
    const uint8_t strength = decoder.db.strength_tbl[decoder.mb_info[mb_y * decoder.mb_w + mb_x].quantiser];
    std::memset(columns + mb_x * size, strength, kMacroblockSize);
    any |= strength;
  }
  if (!any) return;
  std::memset(columns + width, 0, kMacroblockSize);

  constexpr uint8_t kZero = kZeroLane;
  static constexpr Lanes kEveryFourth = {
      {0, kZero, 4, kZero, 8, kZero, 12, kZero, 0, kZero, 4, kZero, 8, kZero, 12, kZero}};
  uint8_t* const origin = decoder.origin(plane, 0, mb_y);
  for (int y = 0; y < size; y += kBlockSize) {
    filter_vertical_edges(origin + y * stride, stride, width, [&](int x, int) {
      return hn::BitCast(kI16, shuffle(load16(columns + x), kEveryFourth));
    });
  }
  for (int y = mb_y == 0 ? 4 : 0; y < size; y += 4) {
    filter_horizontal_edge(origin + y * stride, stride, width, columns);
  }
}

}  // namespace
}  // namespace kpix::realvideo

using namespace kpix;
using namespace kpix::realvideo;

void krvxxtd_db_init(krvxxtd_db* db) { *db = {.strength_tbl = kStrengths, .no_luma = 1, .no_chroma = 1}; }

int krvxxtd_deblock_rv8(void* instance) {
  const Decoder* decoder = handle_cast<Decoder>(instance);
  if (!decoder) return KPIXCD_ERR_ARG;
  for (int plane = 0; plane < 3; ++plane) {
    for (int mb_y = 0; mb_y < decoder->mb_h; ++mb_y) filter_macroblock_row(*decoder, plane, mb_y);
  }
  return KPIXCD_OK;
}

void krvxxt_dbf_4x4_rv8(uint8_t* plane, int stride, int width, int height, const uint8_t* vmap,
                        const uint8_t* hmap) {
  const int edges = width / 4 - 1;
  for (ptrdiff_t top = 0; top < height; top += kBlockSize, vmap += edges * kBlockSize) {
    filter_vertical_edges(plane + top * stride, stride, width, [&](int x, int y) {
      uint8_t strengths[8] = {};
      for (int i = 0; i < 8; ++i) {
        if (const int edge = x / 4 - 1 + i % 4; edge < edges) {
          strengths[i] = vmap[edge * kBlockSize + y + i / 4];
        }
      }
      return load_widened(strengths);
    });
  }
  for (ptrdiff_t y = 4; y < height; y += 4, hmap += width) {
    filter_horizontal_edge(plane + y * stride, stride, width, hmap);
  }
}
