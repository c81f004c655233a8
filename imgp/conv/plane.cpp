/*
 * Copies, fills, turns and mirrors planes, and splits, merges or swaps interleaved bytes.
 * turn_plane picks an instance of turn by pixel size, and turn builds a rotation from a flipped
 * view of the source or the target plus a transpose, a mirror or a plain copy. Pixels that do not
 * fill a vector or a square go singly through move_pixels, which gets their addresses from Place.
 * Sizes are taken as given, so callers must make sure that the target holds the result.
 */
#include "imgp/conv/plane.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "imgp/conv/pixel.hpp"

namespace kpix::imgp::conv {
namespace {

template <int Bytes>
void move_pixels(Source src, int width, int height, const Place& place) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) std::memcpy(place.at(x, y), src.row(y) + ptrdiff_t{x} * Bytes, Bytes);
  }
}

// Pixels a vector; 3-byte pixels do not divide one, and move singly.
template <int Bytes>
constexpr int kSide = kBlock / Bytes;

template <int Bytes>
void mirror(Source src, int width, int height, Plane dst) {
  int done = 0;
  if constexpr (Bytes != 3) {
    std::array<uint8_t, kBlock> order;
    // Flipping the bits above the size of a pixel reverses the pixels but not the bytes in them:
    // with 4-byte pixels i ^ 12 sends 0 to 12, 1 to 13 and 4 to 8.
    for (int i = 0; i < kBlock; ++i) order[i] = static_cast<uint8_t>(i ^ (kBlock - Bytes));
    const U8 reversed = hn::LoadU(kU8, order.data());
    done = width - width % kSide<Bytes>;
    for (int y = 0; y < height; ++y) {
      const uint8_t* from = src.row(y);
      uint8_t* to = dst.row(y) + ptrdiff_t{width} * Bytes;
      for (int x = 0; x < done; x += kSide<Bytes>, from += kBlock) {
        hn::StoreU(hn::TableLookupBytes(hn::LoadU(kU8, from), reversed), kU8, to -= kBlock);
      }
    }
  }
  const int rest = width - done;
  // The vectors fill the target from its right end, so the last source pixels belong at its left:
  // of 21 one-byte pixels, 0 to 15 go to columns 20 to 5, and 16 to 20 go to 4 to 0.
  move_pixels<Bytes>(src.from(ptrdiff_t{done} * Bytes, 0), rest, height,
                     {dst, KIMGP_ROT_HORI, rest, height, Bytes});
}

// A square of kSide pixels: each round of interleaving moves one bit of the row number into the column.
template <int Bytes>
HWY_INLINE void transpose_square(Source src, Plane dst) {
  constexpr int kCount = kSide<Bytes>;
  const hn::Full128<hwy::UnsignedFromSize<Bytes>> d;
  std::array<hn::Vec<decltype(d)>, kCount> rows;
#pragma GCC unroll 16
  for (int i = 0; i < kCount; ++i) rows[i] = hn::BitCast(d, hn::LoadU(kU8, src.row(i)));
#pragma GCC unroll 4
  // With 4-byte pixels and rows a to d, the first of two rounds makes a0 c0 a1 c1 and, two rows
  // on, b0 d0 b1 d1. The second interleaves these into a0 b0 c0 d0, which is column 0 of the
  // source.
  for (int round = 1; round < kCount; round *= 2) {
    const auto before = rows;
#pragma GCC unroll 8
    for (int i = 0; i < kCount / 2; ++i) {
      rows[2 * i] = hn::InterleaveLower(d, before[i], before[i + kCount / 2]);
      rows[2 * i + 1] = hn::InterleaveUpper(d, before[i], before[i + kCount / 2]);
    }
  }
#pragma GCC unroll 16
  for (int i = 0; i < kCount; ++i) hn::StoreU(hn::BitCast(kU8, rows[i]), kU8, dst.row(i));
}

template <int Bytes>
void transpose(Source src, int width, int height, Plane dst) {
  constexpr int kStep = Bytes == 3 ? kBlock : kSide<Bytes>;
  for (int y = 0; y < height; y += kStep) {
    for (int x = 0; x < width; x += kStep) {
      const Source from = src.from(ptrdiff_t{x} * Bytes, y);
      const Plane to = dst.from(ptrdiff_t{y} * Bytes, x);
      const int columns = std::min(kStep, width - x), rows = std::min(kStep, height - y);
      if constexpr (Bytes != 3) {
        if (columns == kStep && rows == kStep) {
          transpose_square<Bytes>(from, to);
          continue;
        }
      }
      // The flip of `to` and the reversal that Place does for KIMGP_ROT_90L cancel out, which
      // leaves a plain transpose: pixel (x, y) lands in row x, column y.
      move_pixels<Bytes>(from, columns, rows, {to.upside_down(columns), KIMGP_ROT_90L, columns, rows, Bytes});
    }
  }
}

template <int Bytes>
void turn(Source src, int width, int height, int rot, Plane dst) {
  // A transpose of the flipped source turns right, and one into a flipped target turns left.
  // Flipping the source and then mirroring its rows makes 180 degrees.
  if (rot == KIMGP_ROT_90R || rot == KIMGP_ROT_180 || rot == KIMGP_ROT_VERT) src = src.upside_down(height);
  if (is_quarter_turn(rot)) {
    transpose<Bytes>(src, width, height, rot == KIMGP_ROT_90L ? dst.upside_down(width) : dst);
  } else if (rot == KIMGP_ROT_180 || rot == KIMGP_ROT_HORI) {
    mirror<Bytes>(src, width, height, dst);
  } else {
    copy_plane(src, ptrdiff_t{width} * Bytes, height, dst);
  }
}

// Byte `index` of each of the 16 pairs in two vectors.
HWY_INLINE U8 pick_of_pairs(U8 left, U8 right, int index) {
  return index ? hn::ConcatOdd(kU8, right, left) : hn::ConcatEven(kU8, right, left);
}

HWY_INLINE U8 pick_of_pairs(const uint8_t* pairs, int index) {
  return pick_of_pairs(hn::LoadU(kU8, pairs), hn::LoadU(kU8, pairs + kBlock), index);
}

}  // namespace

void copy_plane(Source src, ptrdiff_t row_bytes, int height, Plane dst) {
  if (row_bytes <= 0 || height <= 0) return;
  // One memcpy will do only where neither plane has padding; a negative stride cannot match and
  // goes row by row.
  if (src.stride == row_bytes && dst.stride == row_bytes) {
    std::memcpy(dst.data, src.data, row_bytes * height);
    return;
  }
  for (int y = 0; y < height; ++y) std::memcpy(dst.row(y), src.row(y), row_bytes);
}

void fill_plane(Plane dst, ptrdiff_t row_bytes, int height, uint8_t value) {
  for (int y = 0; y < height && row_bytes > 0; ++y) std::memset(dst.row(y), value, row_bytes);
}

void turn_plane(Source src, int width, int height, int pixel_bytes, int rot, Plane dst) {
  static constexpr std::array kBySize = {turn<1>, turn<2>, turn<3>, turn<4>};
  if (width > 0 && height > 0) kBySize[pixel_bytes - 1](src, width, height, rot, dst);
}

void pick_bytes(const uint8_t* groups, int group_bytes, int index, int count, uint8_t* out) {
  // Each store follows the loads of its round and ends before the bytes that the next round reads,
  // which is what lets `out` be `groups`.
  ptrdiff_t x = 0;
  for (; group_bytes == 2 && x + kBlock <= count; x += kBlock) {
    hn::StoreU(pick_of_pairs(groups + 2 * x, index), kU8, out + x);
  }
  for (; group_bytes == 4 && x + kBlock <= count; x += kBlock) {
    // This halves twice: for index 2 the first step keeps bytes 0 and 2 of each group, and the
    // second keeps the latter of these.
    const U8 left = pick_of_pairs(groups + 4 * x, index % 2);
    const U8 right = pick_of_pairs(groups + 4 * x + 2 * kBlock, index % 2);
    hn::StoreU(pick_of_pairs(left, right, index / 2), kU8, out + x);
  }
  for (; x < count; ++x) out[x] = groups[x * group_bytes + index];
}

void split_pairs(const uint8_t* pairs, int bytes, uint8_t* even, uint8_t* odd) {
  // `even` must not overlap `pairs`, which the second call reads again.
  pick_bytes(pairs, 2, 0, bytes / 2, even);
  pick_bytes(pairs, 2, 1, bytes / 2, odd);
  if (bytes % 2 > 0) even[bytes / 2] = pairs[bytes - 1];
}

void merge_pairs(const uint8_t* even, const uint8_t* odd, int count, uint8_t* pairs) {
  ptrdiff_t x = 0;
  for (; x + kBlock <= count; x += kBlock) {
    hn::StoreInterleaved2(hn::LoadU(kU8, even + x), hn::LoadU(kU8, odd + x), kU8, pairs + 2 * x);
  }
  for (; x < count; ++x) {
    pairs[2 * x] = even[x];
    pairs[2 * x + 1] = odd[x];
  }
}

void swap_pairs(const uint8_t* pairs, ptrdiff_t count, uint8_t* out) {
  ptrdiff_t x = 0;
  for (; x + kBlock / 2 <= count; x += kBlock / 2) {
    const U16 words = hn::BitCast(kU16, hn::LoadU(kU8, pairs + 2 * x));
    hn::StoreU(hn::BitCast(kU8, hn::ShiftLeft<8>(words) | hn::ShiftRight<8>(words)), kU8, out + 2 * x);
  }
  for (; x < count; ++x) {
    const uint8_t first = pairs[2 * x];
    out[2 * x] = pairs[2 * x + 1];
    out[2 * x + 1] = first;
  }
}

}  // namespace kpix::imgp::conv
