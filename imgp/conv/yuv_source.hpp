// Any YUV layout, read as rows of planar samples.
#pragma once

#include <optional>

#include "imgp/conv/kernel.hpp"
#include "imgp/conv/tiles.hpp"

namespace kpix::imgp::conv {

// The samples of Y, U or V.
struct Component {
  Source plane;
  int columns = 0;
  int rows = 0;
  int group_bytes = 1;  // a sample is byte `index` of a group
  int index = 0;
  std::optional<Tiling> tiling;

  // `count` samples of row y from column x on: in the plane itself, or gathered into `buffer`, which has room
  // for as many groups of a tiled plane. Beyond the last column and row those are repeated.
  const uint8_t* read(int x, int y, int count, uint8_t* buffer) const {
    if (group_bytes == 1 && !tiling && x + count <= columns && y < rows) return plane.row(y) + x;
    gather(x, y, count, buffer);
    return buffer;
  }

 private:
  void gather(int x, int y, int count, uint8_t* out) const;
};

constexpr int chroma_column_shift(int format) {
  return format != KIMGP_FMT_YUV444 && format != KIMGP_FMT_YUV422W;
}

struct YuvSource {
  // `format` is any YUV format that has chroma.
  YuvSource(const Conversion& c, int format);

  Component luma;
  Component chroma[2];  // U, V
  int column_shift;
  int row_shift;
};

}  // namespace kpix::imgp::conv
