// Sees to it that an HEVC picture's slices cover it exactly once, which libde265 does not: it reports a
// picture that lacks slices as sound, and lets each of hundreds of slices decode all of it.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace kpix {

// The luma plane is taken as cells of the smallest coding tree block. Until the last slice is decoded, each
// cell starts with a mark in place of its samples, which no other block predicts from.
class Coverage {
 public:
  // Its sides are multiples of 8.
  struct Plane {
    uint8_t* samples;
    size_t stride;
    int width, height;
    int sample_size;
  };

  [[nodiscard]] bool start(const Plane& luma) {
    luma_ = luma;
    kept_.reset(new (std::nothrow) Head[cells_along(luma.width) * cells_along(luma.height)]);
    return all_cells([](Head& found, Head& kept, Head mark) {
      found = kept = mark;
      return true;
    });
  }

  // False when the slice has decoded a cell again.
  [[nodiscard]] bool note_slice() {
    return all_cells([](Head& found, Head& kept, Head mark) {
      if (found == mark) return true;
      if (kept != mark) return false;
      std::swap(found, kept);
      return true;
    });
  }

  // Puts the samples back, before the in-loop filters. False when a cell has none.
  [[nodiscard]] bool finish() {
    return all_cells([](Head& found, Head& kept, Head mark) {
      found = kept;
      return kept != mark;
    });
  }

 private:
  using Head = uint64_t;
  static constexpr int kCellSize = 16;
  // Marks differ from cell to cell, so that no stream can draw them cheaply.
  static constexpr Head kMarkStep = 0x9E3779B97F4A7C15;

  static size_t cells_along(int side) { return static_cast<size_t>(side + kCellSize - 1) / kCellSize; }

  template <class Visit>
  bool all_cells(Visit visit) {
    Head* kept = kept_.get();
    if (!kept) return false;
    const Plane luma = luma_;
    Head mark = 0;
    for (int y = 0; y < luma.height; y += kCellSize) {
      for (int x = 0; x < luma.width; x += kCellSize) {
        uint8_t* const cell = luma.samples + y * luma.stride + x * luma.sample_size;
        Head found;
        std::memcpy(&found, cell, sizeof found);
        if (!visit(found, *kept++, mark += kMarkStep)) return false;
        std::memcpy(cell, &found, sizeof found);
      }
    }
    return true;
  }

  Plane luma_ = {};
  std::unique_ptr<Head[]> kept_;
};

}  // namespace kpix
