// A picture of any format whose planes are allocated exactly, so that the sanitizers see any step outside
// them.
#pragma once

#include <array>
#include <vector>

#include "common/arithmetic.hpp"
#include "imgp/kimgp.h"

namespace kpix::test {

class ExactImage : public kimgp_image {
 public:
  // With `padding`, rows have that many spare bytes, and two more in each further plane, so that all strides
  // differ. Odd chroma sizes are rounded up for YUV420 and YV12, else down.
  static kimgp_image describe(int format, int width, int height, int padding = 0) {
    kimgp_image image = {.fmt = format};
    const auto set = [&](int k, int w, int h, int stride, int rows) {
      image.w[k] = w;
      image.h[k] = h;
      image.stride[k] = stride;
      image.buf_h[k] = rows;
    };
    const auto linear = [&](int k, int w, int h) {
      set(k, w, h, w * unit_bytes(format, k) + (padding ? padding + 2 * k : 0), h);
    };
    const auto planar = [&](int w, int h) { linear(1, w, h), linear(2, w, h); };
    const auto tiles = [&](int k, int h, int tile_w, int tile_h) {
      set(k, width, h, round_up(width, tile_w), round_up(std::max(h, 1), tile_h));
    };
    linear(0, width, height);
    switch (format) {
      case KIMGP_FMT_YUV420:
      case KIMGP_FMT_YV12: planar((width + 1) / 2, (height + 1) / 2); break;
      case KIMGP_FMT_YUV422N:
      case KIMGP_FMT_YV16: planar(width / 2, height); break;
      case KIMGP_FMT_YUV422W: planar(width, height / 2); break;
      case KIMGP_FMT_YUV444: planar(width, height); break;
      case KIMGP_FMT_NV12:
      case KIMGP_FMT_NV21: linear(1, width / 2, height / 2); break;
      case KIMGP_FMT_T64X32: tiles(0, height, 128, 32), tiles(1, height / 2, 128, 32); break;
      // The bottom edge's chroma tiles are whole too, holding a row for an odd last row of luma.
      case KIMGP_FMT_T16X16:
        tiles(0, height, 16, 16), tiles(1, height / 2, 16, 8), image.buf_h[1] = round_up(height, 16) / 2;
        break;
      case KIMGP_FMT_T8X8: set(0, width, height, round_up(width, 16), round_up(height, 16) / 2 * 3); break;
      case KIMGP_FMT_T256X16: tiles(0, height, 2048, 16), tiles(1, height / 2, 2048, 16); break;
    }
    return image;
  }

  // The same picture of a linear YUV format, with the halves of its odd sides rounded the other way.
  static kimgp_image rounded_the_other_way(kimgp_image image) {
    if (image.fmt == KIMGP_FMT_YUV400 || image.fmt == KIMGP_FMT_YUV444 || image.fmt > KIMGP_FMT_YUV422W) {
      return image;
    }
    for (int k = 1; k < (unit_bytes(image.fmt, 1) == 2 ? 2 : 3); ++k) {
      const int w = image.fmt == KIMGP_FMT_YUV422W ? image.w[k] : image.w[0] - image.w[k];
      image.stride[k] += (w - image.w[k]) * unit_bytes(image.fmt, k);
      image.w[k] = w;
      if (image.fmt == KIMGP_FMT_YUV422N || image.fmt == KIMGP_FMT_YV16) continue;
      image.h[k] = image.buf_h[k] = image.h[0] - image.h[k];
    }
    return image;
  }

  static int unit_bytes(int format, int plane) {
    if (format == KIMGP_FMT_NV12 || format == KIMGP_FMT_NV21) return 1 + plane;
    if (format >= KIMGP_FMT_RGB888) return format >= KIMGP_FMT_RGBA8888 ? 4 : 3;
    return format >= KIMGP_FMT_UYVY ? 2 : 1;
  }

  // Every byte, padding included, is noise that depends on `seed` alone. A seed of 0 leaves them white, which
  // is quicker.
  explicit ExactImage(const kimgp_image& geometry, uint32_t seed = 1) : kimgp_image(geometry) {
    for (int k = 0; k < 3; ++k) {
      bytes[k].resize(static_cast<size_t>(stride[k]) * buf_h[k], UINT8_MAX);
      plane[k] = bytes[k].data();
    }
    if (seed == 0) return;
    for (auto& block : bytes) {
      for (uint8_t& byte : block) {
        seed = seed * 1664525 + 1013904223;
        // A quarter of the bytes are extremes, where sums overflow.
        byte = static_cast<uint8_t>(seed >> 22 & 3 ? seed >> 24 : (seed >> 31) * UINT8_MAX);
      }
    }
  }
  ExactImage(int format, int width, int height, int padding = 0, uint32_t seed = 1)
      : ExactImage(describe(format, width, height, padding), seed) {}
  ExactImage(const ExactImage& other) : kimgp_image(other), bytes(other.bytes) {
    for (int k = 0; k < 3; ++k) plane[k] = bytes[k].data();
  }
  ExactImage& operator=(const ExactImage&) = delete;

  // x counts bytes.
  uint8_t& at(int k, int x_byte, int row) const { return plane[k][row * stride[k] + x_byte]; }

  std::array<std::vector<uint8_t>, 3> bytes;
};

}  // namespace kpix::test
