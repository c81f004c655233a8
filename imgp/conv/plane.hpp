// Views of planes, and the moves between them that need no arithmetic.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imgp/kimgp.h"

namespace kpix::imgp::conv {

// Rows of bytes; the stride may be negative.
template <class Byte>
struct Rows {
  Byte* data = nullptr;
  ptrdiff_t stride = 0;

  Byte* row(int y) const { return data + y * stride; }
  Rows from(ptrdiff_t byte, int y) const { return {row(y) + byte, stride}; }
  Rows upside_down(int height) const { return {row(height - 1), -stride}; }
  Rows even_rows() const { return {data, 2 * stride}; }
  Rows in_whole_pixels(int pixel_bytes) const { return {data, stride - stride % pixel_bytes}; }
  operator Rows<const Byte>() const { return {data, stride}; }
};
using Plane = Rows<uint8_t>;
using Source = Rows<const uint8_t>;

inline Plane plane_of(const kimgp_image& picture, int k) { return {picture.plane[k], picture.stride[k]}; }

constexpr bool is_rot_code(int rot) { return rot >= KIMGP_ROT_NONE && rot <= KIMGP_ROT_VERT; }
constexpr bool is_quarter_turn(int rot) { return rot == KIMGP_ROT_90L || rot == KIMGP_ROT_90R; }
constexpr bool is_tiled(int format) { return format >= KIMGP_FMT_T64X32 && format <= KIMGP_FMT_T256X16; }
constexpr bool has_chroma_pairs(int format) { return format == KIMGP_FMT_NV12 || format == KIMGP_FMT_NV21; }

// 2, 3 or 4 for the three ranges of RGB formats, else 0.
constexpr int rgb_pixel_bytes(int format) {
  constexpr int kRange = 100;
  switch (format / kRange * kRange) {
    case KIMGP_FMT_RGB565: return 2;
    case KIMGP_FMT_RGB888: return 3;
    case KIMGP_FMT_RGBA8888: return 4;
    default: return 0;
  }
}

// Of a format that is not tiled.
constexpr int plane_count(int format) {
  if (format == KIMGP_FMT_YUV400 || format >= KIMGP_FMT_UYVY) return 1;
  return has_chroma_pairs(format) ? 2 : 3;
}

// What one of w[k] takes, in the RGB formats and those below 100.
constexpr int sample_bytes(int format, int k) {
  if (const int bytes = rgb_pixel_bytes(format)) return bytes;
  return k > 0 && has_chroma_pairs(format) ? 2 : 1;
}

constexpr int half_up(int side) { return side - side / 2; }

// Descriptors may leave a chroma size at 0, which sets no limit.
constexpr int limit_to(int side, int stated) { return stated > 0 && stated < side ? stated : side; }

// Where the pixels of a `width` by `height` picture land in a plane that holds it turned by `rot`.
struct Place {
  Place(Plane plane, int rot, int width, int height, int pixel_bytes)
      : origin(plane.data),
        x_step(is_quarter_turn(rot) ? plane.stride : pixel_bytes),
        y_step(is_quarter_turn(rot) ? pixel_bytes : plane.stride) {
    if (rot == KIMGP_ROT_90L || rot == KIMGP_ROT_180 || rot == KIMGP_ROT_HORI) reverse(x_step, width);
    if (rot == KIMGP_ROT_90R || rot == KIMGP_ROT_180 || rot == KIMGP_ROT_VERT) reverse(y_step, height);
  }

  uint8_t* at(int x, int y) const { return origin + (x * x_step + y * y_step); }

  uint8_t* origin;
  ptrdiff_t x_step;
  ptrdiff_t y_step;

 private:
  void reverse(ptrdiff_t& step, int count) {
    origin += (count - 1) * step;
    step = -step;
  }
};

// Long rows pass through buffers on the stack, this many pixels at a time.
inline constexpr int kChunk = 2048;

void copy_plane(Source src, ptrdiff_t row_bytes, int height, Plane dst);
void fill_plane(Plane dst, ptrdiff_t row_bytes, int height, uint8_t value);

// Copies `width` by `height` pixels of 1 to 4 bytes, turned by a valid kimgp_rot_code.
void turn_plane(Source src, int width, int height, int pixel_bytes, int rot, Plane dst);

// Byte `index` of each of `count` groups of 1, 2 or 4 bytes. `out` may be `groups`.
void pick_bytes(const uint8_t* groups, int group_bytes, int index, int count, uint8_t* out);

// An odd last byte goes to `even`.
void split_pairs(const uint8_t* pairs, int bytes, uint8_t* even, uint8_t* odd);
void merge_pairs(const uint8_t* even, const uint8_t* odd, int count, uint8_t* pairs);

// `out` may be `pairs`.
void swap_pairs(const uint8_t* pairs, ptrdiff_t count, uint8_t* out);

}  // namespace kpix::imgp::conv
