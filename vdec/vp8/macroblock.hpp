// A macroblock in vectors: 16 rows of luma, and 8 rows that each hold Cb and then Cr. The kernels are written
// once for both, by their number of rows.
#pragma once

#include "vdec/support/vectors.hpp"

namespace kpix::vp8 {

inline constexpr int kLuma = 16, kChroma = 8;

struct Samples {
  U8 luma[kLuma], chroma[kChroma];
};

// The two halves of a chroma row are transposed each by itself.
template <int Size>
HWY_INLINE void transpose(const U8* from, U8* to) {
  U8 v[Size];
  KPIX_UNROLL for (int i = 0; i < Size; ++i) v[i] = from[i];
  if constexpr (Size == kLuma) {
    interleave<uint8_t, 4>(v);
  } else {
    interleave<uint8_t, 3>(v);
    interleave<uint64_t, 1>(v);
  }
  KPIX_UNROLL for (int i = 0; i < Size; ++i) to[i] = v[i];
}

// Where such rows lie in a picture.
template <int Size>
struct Area {
  uint8_t* first;
  uint8_t* cr;  // not for luma
  ptrdiff_t stride;

  HWY_INLINE U8 load_row(int y) const {
    if constexpr (Size == kLuma) return load16(first + y * stride);
    return load_halves(first + y * stride, cr + y * stride);
  }

  HWY_INLINE void store_row(int y, U8 row) const {
    if constexpr (Size == kLuma) return store16(row, first + y * stride);
    store_halves(row, first + y * stride, cr + y * stride);
  }

  HWY_INLINE void load_rows(U8* rows, int from = 0, int to = Size) const {
    KPIX_UNROLL for (int y = from; y < to; ++y) rows[y] = load_row(y);
  }

  HWY_INLINE void store_rows(const U8* rows, int from = 0, int to = Size) const {
    KPIX_UNROLL for (int y = from; y < to; ++y) store_row(y, rows[y]);
  }

  // The row that a column's lane belongs to.
  HWY_INLINE uint8_t* line(int lane) const {
    return lane < Size ? first + lane * stride : cr + (lane - Size) * stride;
  }

  // Columns x to x + 3.
  HWY_INLINE void load_columns(U8* columns, int x) const {
    U8 v[16];
    KPIX_UNROLL for (int i = 0; i < 16; ++i) v[i] = load4(line(i) + x);
    interleave<uint8_t, 4>(v);
    KPIX_UNROLL for (int i = 0; i < 4; ++i) columns[x + i] = v[i];
  }

  HWY_INLINE void store_columns(const U8* columns, int x) const {
    U8 v[] = {columns[x], columns[x + 1], columns[x + 2], columns[x + 3]};
    interleave<uint8_t, 2>(v);
    KPIX_UNROLL for (int i = 0; i < 4; ++i) store_quarters(v[i], line(4 * i) + x, stride);
  }
};

struct Place {
  Area<kLuma> luma;
  Area<kChroma> chroma;
  bool has_above, has_left;
};

}  // namespace kpix::vp8
