// Planes that are stored tile by tile.
#pragma once

#include "imgp/conv/plane.hpp"

namespace kpix::imgp::conv {

// Where the bytes of a tiled plane lie. The rows of a tile follow one another.
class Tiling {
 public:
  // 64x32 tiles in groups of four, for a plane of `width` bytes by `height` rows.
  static Tiling t64x32(int width, int height);

  // Tiles in raster order whose sides are powers of two; each takes `slot` bytes, by default its own size.
  static Tiling raster(int width, int tile_width, int tile_height, int slot = 0);

  ptrdiff_t offset(int x, int y) const;

  // `count` bytes of row y from column x on.
  void read(const uint8_t* plane, int x, int y, int count, uint8_t* out) const;
  void write(const uint8_t* in, int x, int y, int count, uint8_t* plane) const;

 private:
  template <class Copy>
  void for_each_run(int x, int y, int count, Copy copy) const;

  int width_shift_ = 0;
  int height_shift_ = 0;
  int slot_ = 0;
  int tiles_across_ = 0;
  bool grouped_ = false;
  int last_band_ = 0;
};

// The widest picture that T256X16 holds; every band takes the room of that width.
inline constexpr int kT256x16Width = 2048;

// Writes a YUV420 picture at the even position (x, y) of a T64X32 picture.
void paste_into_t64x32(const kimgp_image& src, const kimgp_image& dst, int x, int y);

}  // namespace kpix::imgp::conv
