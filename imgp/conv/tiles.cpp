/*
 * Moves picture data between linear planes and planes stored tile by tile. A Tiling maps a byte
 * column and row to an offset, for_each_run cuts a row at tile edges, and read and write copy the
 * pieces. The conversions build one Tiling for luma and another for the interleaved chroma, then
 * go through the picture row by row. Tilings work in bytes rather than samples, so a row of chroma
 * pairs is as wide as its luma row.
 */
#include "imgp/conv/tiles.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "common/arithmetic.hpp"
#include "imgp/conv/kernel.hpp"

namespace kpix::imgp::conv {

// The sides must be powers of two, as their trailing zero bits serve as shifts: 16 gives 4.
// Anything else would give a wrong shift.
Tiling Tiling::raster(int width, int tile_width, int tile_height, int slot) {
  Tiling tiling;
  tiling.width_shift_ = std::countr_zero(static_cast<unsigned>(tile_width));
  tiling.height_shift_ = std::countr_zero(static_cast<unsigned>(tile_height));
  // A slot larger than the tile leaves a gap after it: 8x4 tiles with slot 64 hold 32 bytes each
  // but start 64 bytes apart.
  tiling.slot_ = slot ? slot : tile_width * tile_height;
  tiling.tiles_across_ = divide_up(width, tile_width);
  return tiling;
}

Tiling Tiling::t64x32(int width, int height) {
  // Rounding to 128 makes the number of tiles across even, so that each group has both of its
  // columns. Width 130 becomes 256, or 4 tiles.
  Tiling tiling = raster(round_up(width, 128), 64, 32);
  tiling.grouped_ = true;
  // The index of the last band decides whether it has a partner: 64 rows end in band 1, which has
  // one, 65 rows in band 2, which does not.
  tiling.last_band_ = (height - 1) >> tiling.height_shift_;
  return tiling;
}

ptrdiff_t Tiling::offset(int x, int y) const {
  const int column = x >> width_shift_, band = y >> height_shift_;
  ptrdiff_t tile = ptrdiff_t{band} * tiles_across_ + column;
  // Two bands are stored together, two columns at a time: the upper tiles first, in the next group the lower
  // ones first, and so on. A last band without a partner stays in raster order.
  if (grouped_ && !(last_band_ % 2 == 0 && band % 2 == 0 && band >= last_band_)) {
    const int group = column >> 1;
    // A pair of bands starts at its even band, and each group takes 4 tiles. With 4 tiles across
    // and two bands, the upper band gets tiles 0, 1, 6, 7 and the lower one 2, 3, 4, 5.
    tile = ptrdiff_t{band & ~1} * tiles_across_ + 4 * group + 2 * ((group ^ band) & 1) + (column & 1);
  }
  // For a plane of 256 by 64, (70, 33) lies in tile 3, at row 1 and column 6 of it: 3 * 2048 + 64
  // + 6 = 6214.
  return tile * slot_ + ((y - (band << height_shift_)) << width_shift_) + (x - (column << width_shift_));
}

template <class Copy>
void Tiling::for_each_run(int x, int y, int count, Copy copy) const {
  const int tile_width = 1 << width_shift_;
  for (int done = 0; done < count;) {
    // Bytes are contiguous only within one row of a tile. In 64-byte tiles, 10 bytes from column
    // 60 are copied as 4 and then 6.
    const int run = std::min(tile_width - ((x + done) & (tile_width - 1)), count - done);
    copy(offset(x + done, y), done, run);
    done += run;
  }
}

void Tiling::read(const uint8_t* plane, int x, int y, int count, uint8_t* out) const {
  for_each_run(x, y, count,
               [=](ptrdiff_t at, int done, int run) { std::memcpy(out + done, plane + at, run); });
}

void Tiling::write(const uint8_t* in, int x, int y, int count, uint8_t* plane) const {
  for_each_run(x, y, count,
               [=](ptrdiff_t at, int done, int run) { std::memcpy(plane + at, in + done, run); });
}

namespace {

void untile(const Tiling& tiling, const uint8_t* src, int bytes, int height, Plane dst) {
  for (int y = 0; y < height; ++y) tiling.read(src, 0, y, bytes, dst.row(y));
}

void untile_pairs(const Tiling& tiling, const uint8_t* src, int bytes, int height, Plane even, Plane odd) {
  uint8_t pairs[kChunk];
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < bytes; x += kChunk) {
      const int count = std::min(kChunk, bytes - x);
      tiling.read(src, x, y, count, pairs);
      // Each pair gives one byte to either plane, so the output column is half the input column.
      split_pairs(pairs, count, even.row(y) + x / 2, odd.row(y) + x / 2);
    }
  }
}

void untile_picture(const Conversion& c, const Tiling& luma, const Tiling& chroma, int format) {
  const int rows = c.height() / 2;
  untile(luma, c.src_planes[0], c.width(), c.height(), c.dst());
  if (!has_chroma_pairs(format)) {
    untile_pairs(chroma, c.src_planes[1], c.width(), rows, c.dst(chroma_slot(format, 0)),
                 c.dst(chroma_slot(format, 1)));
    return;
  }
  const int pairs = c.width() / 2;
  untile(chroma, c.src_planes[1], 2 * pairs, rows, c.dst(1));
  // The format test is part of the loop condition, so other formats skip the loop. The swap works
  // in place on rows already untiled.
  for (int y = 0; format == KIMGP_FMT_NV21 && y < rows; ++y) {
    swap_pairs(c.dst(1).row(y), pairs, c.dst(1).row(y));
  }
}

void from_t64x32(const Conversion& c, int format) {
  // Chroma needs a tiling of its own height, since pairing depends on it: 96 luma rows end in an
  // unpaired band 2, their 48 chroma rows in a paired band 1.
  untile_picture(c, Tiling::t64x32(c.width(), c.height()), Tiling::t64x32(c.width(), c.height() / 2), format);
}

void from_t16x16(const Conversion& c, int format) {
  untile_picture(c, Tiling::raster(c.width(), 16, 16), Tiling::raster(c.width(), 16, 8), format);
}

// Into a tiled picture of `width` by `height`, at (left, top).
void to_t64x32(const Conversion& c, int width, int height, int left, int top) {
  // Offsets depend on the size of the whole tiled picture, not on that of the part being written.
  const Tiling luma = Tiling::t64x32(width, height), chroma = Tiling::t64x32(width, height / 2);
  for (int y = 0; y < c.height(); ++y) luma.write(c.src().row(y), left, top + y, c.width(), c.dst_planes[0]);
  const int columns = limit_to(half_up(c.width()), c.w[1]);
  // Here kChunk counts pairs, hence two bytes for each.
  uint8_t pairs[2 * kChunk];
  for (int y = 0; y < c.height() / 2; ++y) {
    for (int x = 0; x < columns; x += kChunk) {
      const int count = std::min(kChunk, columns - x);
      merge_pairs(c.src(1).row(y) + x, c.src(2).row(y) + x, count, pairs);
      // Column x is a pair, two bytes wide. A picture pasted at (10, 6) starts its chroma at byte
      // 10 of row 3; an odd left would split the pairs.
      chroma.write(pairs, left + 2 * x, top / 2 + y, 2 * count, c.dst_planes[1]);
    }
  }
}

}  // namespace

void paste_into_t64x32(const kimgp_image& src, const kimgp_image& dst, int x, int y) {
  to_t64x32(conversion_of(src, dst), dst.w[0], dst.h[0], x, y);
}

}  // namespace kpix::imgp::conv

using namespace kpix::imgp::conv;

// The height matters even for the first row: with w = 256, (128, 0) is at 4096 when h is 32, but
// at 12288 when h is 64.
int kimgp_get_tile_offset(int w, int h, int x, int y) {
  return static_cast<int>(Tiling::t64x32(w, h).offset(x, y));
}

// The tiling argument is expanded inside the function, so it may use the parameters w and h. Here
// w counts bytes.
#define KIMGP_TILE_COPY(name, tiling)                                         \
  void name(const uint8_t* src, int w, int h, int dst_stride, uint8_t* dst) { \
    untile(tiling, src, w, h, {dst, dst_stride});                             \
  }

#define KIMGP_TILE_UNPACK(name, tiling)                                                             \
  void name(const uint8_t* src, int w, int h, int a_stride, uint8_t* a, int b_stride, uint8_t* b) { \
    untile_pairs(tiling, src, w, h, {a, a_stride}, {b, b_stride});                                  \
  }

KIMGP_TILE_COPY(kimgp_csc_copy_tiles_to_linear, Tiling::t64x32(w, h))
KIMGP_TILE_COPY(kimgp_csc_copy_16x16tiles_to_linear, Tiling::raster(w, 16, 16))
KIMGP_TILE_COPY(kimgp_csc_copy_16x8tiles_to_linear, Tiling::raster(w, 16, 8))
KIMGP_TILE_COPY(kimgp_csc_copy_8x8tiles_to_linear, Tiling::raster(w, 8, 8))
KIMGP_TILE_COPY(kimgp_csc_copy_8x4tiles_to_linear, Tiling::raster(w, 8, 4, 64))
KIMGP_TILE_UNPACK(kimgp_csc_unpack_tiles_to_linear, Tiling::t64x32(w, h))
KIMGP_TILE_UNPACK(kimgp_csc_unpack_16x8tiles_to_linear, Tiling::raster(w, 16, 8))

KIMGP_CSC_KERNEL(kimgp_csc_t64x32_to_yuv420, from_t64x32(c, KIMGP_FMT_YUV420))
KIMGP_CSC_KERNEL(kimgp_csc_t64x32_to_yv12, from_t64x32(c, KIMGP_FMT_YV12))
KIMGP_CSC_KERNEL(kimgp_csc_t64x32_to_nv12, from_t64x32(c, KIMGP_FMT_NV12))
KIMGP_CSC_KERNEL(kimgp_csc_t64x32_to_nv21, from_t64x32(c, KIMGP_FMT_NV21))
KIMGP_CSC_KERNEL(kimgp_csc_t16x16_to_yuv420, from_t16x16(c, KIMGP_FMT_YUV420))
KIMGP_CSC_KERNEL(kimgp_csc_t16x16_to_nv12, from_t16x16(c, KIMGP_FMT_NV12))
KIMGP_CSC_KERNEL(kimgp_csc_yuv420_to_t64x32, to_t64x32(c, c.width(), c.height(), 0, 0))
