/*
 * Post-processes pictures plane by plane: smooths 8x8 block edges in place, scales chroma about
 * grey through a table, sharpens luma, and merges a side-by-side RGB pair into one red-cyan frame.
 * The functions on whole pictures check their arguments before the first write, then share their
 * helpers with the plain plane functions, which return no code. The chroma table is the only state
 * kept between calls: kimgp_vqe_cs_init replaces it and kimgp_vqe_cs reads it.
 */
#include <algorithm>
#include <array>
#include <cstdlib>

#include "common/arithmetic.hpp"
#include "imgp/conv/kernel.hpp"
#include "imgp/conv/kimgp_filters.h"
#include "imgp/conv/pixel.hpp"
#include "imgp/conv/room.hpp"

namespace kpix::imgp::conv {
namespace {

constexpr int kBlockSide = 8;

// ITU-T H.263, J.3, on the two samples before `edge` and the two from it on. Unlike a decoder's, it rounds
// down.
HWY_INLINE void filter_edge(uint8_t* edge, ptrdiff_t step, int strength) {
  const int a = edge[-2 * step], b = edge[-step], c = edge[0], d = edge[step];
  const int difference = (a - 4 * b + 4 * c - d) >> 3, size = std::abs(difference);
  // The correction grows with the step up to `strength`, then falls to 0 at twice that, so strong
  // steps, likely real detail, survive. With strength 6, sizes 4, 8 and 12 give 4, 4 and 0.
  const int ramp = std::max(size - 2 * std::max(size - strength, 0), 0);
  const int inner = difference < 0 ? -ramp : ramp;
  const int outer = std::clamp((a - d) >> 2, -(ramp >> 1), ramp >> 1);
  // No clipping here: `outer` is at most a quarter of a - d, rounded down, so both outer samples
  // stay between a and d. At strength 6, 100 100 | 108 108 becomes 101 103 | 105 107.
  edge[-2 * step] = static_cast<uint8_t>(a - outer);
  edge[-step] = clip_u8(b + inner);
  edge[0] = clip_u8(c - inner);
  edge[step] = static_cast<uint8_t>(d + outer);
}

// `edges` edges of `length` samples; `across` steps over an edge and `along` follows it.
void filter_edges(uint8_t* plane, int strength, ptrdiff_t across, ptrdiff_t along, int edges, int length) {
  // At strength 0 the ramp is 0 for any step, so the plane stays as it is.
  strength = std::max(strength, 0);
  for (int edge = 1; edge <= edges; ++edge) {
    for (int i = 0; i < length; ++i) {
      filter_edge(plane + edge * kBlockSide * across + i * along, across, strength);
    }
  }
}

void filter_both_ways(uint8_t* plane, int strength, int stride, int width, int height) {
  kimgp_dbf8x8_h263_hor(plane, strength, stride, width, height);
  // Runs second and so reads samples the first pass has changed; swapping the two changes the
  // result.
  kimgp_dbf8x8_h263_ver(plane, strength, stride, width, height);
}

using SaturationTable = std::array<uint8_t, 256>;
constexpr int16_t kDefaultGain = 1180;

constexpr SaturationTable saturation_table(int16_t gain) {
  constexpr int kGrey = 128, kGainBits = 10;
  SaturationTable table = {};
  // Gain has 10 fraction bits, so 1024 leaves chroma unchanged. With 1180, 200 becomes (72 * 1180
  // >> 10) + 128 = 210, and 128 stays 128.
  for (int i = 0; i <= UINT8_MAX; ++i) table[i] = clip_u8(((i - kGrey) * gain >> kGainBits) + kGrey);
  return table;
}

// Built at compile time, so kimgp_vqe_cs works without a prior kimgp_vqe_cs_init.
constinit SaturationTable lut = saturation_table(kDefaultGain);

void look_up(const uint8_t* table, const uint8_t* in, int count, uint8_t* out) {
  for (int i = 0; i < count; ++i) out[i] = table[in[i]];
}

void sharpen(Source src, int width, int height, Plane dst) {
  constexpr int kBorder = 2;
  // Gives the two-sample border its values; the loop overwrites only the inside. A picture with a
  // side under 5 is just copied.
  copy_plane(src, width, height, dst);
  const ptrdiff_t down = src.stride;
  for (int y = kBorder; y < height - kBorder; ++y) {
    for (int x = kBorder; x < width - kBorder; ++x) {
      const uint8_t* p = src.row(y) + x;
      const auto cross = [p](ptrdiff_t one, ptrdiff_t other) {
        return p[-one] + p[one] + p[-other] + p[other];
      };
      // The weights add up to 16 (8 + 4 + 4), so flat areas do not change. A 110 among 100s gives
      // (1760 - 1600) >> 4 = 10 and becomes 120.
      const int around = 2 * cross(1, down) + cross(down - 1, down + 1) + cross(2, 2 * down);
      dst.row(y)[x] = clip_u8(*p + ((16 * *p - around) >> 4));
    }
  }
}

bool both_are(int format, const kimgp_image& src, const kimgp_image& dst) {
  return src.fmt == format && dst.fmt == format;
}

}  // namespace
}  // namespace kpix::imgp::conv

using namespace kpix::imgp::conv;

void kimgp_dbf8x8_h263_hor(uint8_t* plane, int strength, int stride, int w, int h) {
  // Leaves out the plane's outer border: 24 rows have edges at 8 and 16, and fewer than 16 rows
  // have none.
  filter_edges(plane, strength, stride, 1, h / kBlockSide - 1, w);
}

void kimgp_dbf8x8_h263_ver(uint8_t* plane, int strength, int stride, int w, int h) {
  filter_edges(plane, strength, 1, stride, w / kBlockSide - 1, h);
}

void kimgp_dbf8x8(uint8_t* plane, int strength, int stride, int w, int h) {
  constexpr int kStrongest = 12;
  filter_both_ways(plane, std::min(strength, kStrongest), stride, w, h);
}

int kimgp_dbf8x8_yuv(kimgp_image* picture, int strength) {
  constexpr int kStrongest = 15;
  if (strength < 0 || strength > kStrongest) return KIMGP_ERR_ARG;
  for (int k = 0; k < 3; ++k) {
    if (picture->plane[k]) {
      filter_both_ways(picture->plane[k], strength, picture->stride[k], picture->w[k], picture->h[k]);
    }
  }
  return KIMGP_OK;
}

void color_sat_lut(uint8_t* table, int16_t gain) { std::ranges::copy(saturation_table(gain), table); }

void color_sat(const uint8_t* table, int count, const uint8_t* u, const uint8_t* v, uint8_t* u_out,
               uint8_t* v_out) {
  look_up(table, u, count, u_out);
  look_up(table, v, count, v_out);
}

int kimgp_vqe_cs_init(int gain) {
  color_sat_lut(lut.data(), gain < 1 ? kDefaultGain : kpix::saturate<int16_t>(gain));
  return KIMGP_OK;
}

int kimgp_vqe_cs(const kimgp_image* src, kimgp_image* dst) {
  if (!both_are(KIMGP_FMT_YUV420, *src, *dst)) return KIMGP_ERR_ARG;
  const Conversion c = conversion_of(*src, *dst);
  const int width = src->w[1];
  // Both chroma planes are checked before either is written. The luma of `dst` is not touched.
  for (const int k : {1, 2}) {
    if (!room_of(*dst, k).holds(width, src->h[1])) return KIMGP_ERR_ARG;
  }
  for (int y = 0; y < src->h[1] && width > 0; ++y) {
    color_sat(lut.data(), width, c.src_or_packed(1, width).row(y), c.src_or_packed(2, width).row(y),
              c.dst_or_packed(1, width).row(y), c.dst_or_packed(2, width).row(y));
  }
  return KIMGP_OK;
}

void detail_enh(const uint8_t* src, int w, int h, uint8_t* dst, int) { sharpen({src, w}, w, h, {dst, w}); }

int kimgp_vqe_de(const kimgp_image* src, kimgp_image* dst, int) {
  if (!both_are(KIMGP_FMT_YUV420, *src, *dst)) return KIMGP_ERR_ARG;
  const Conversion c = conversion_of(*src, *dst);
  if (!room_of(*dst, 0).holds(c.width(), c.height())) return KIMGP_ERR_ARG;
  sharpen(c.src_or_packed(0, c.width()), c.width(), c.height(), c.dst_or_packed(0, c.width()));
  return KIMGP_OK;
}

void kimgp_fpa_frm_pack(const uint8_t* a, const uint8_t* b, int w, int h, int src_stride, int dst_stride,
                        uint8_t* dst) {
  const ptrdiff_t row_bytes = ptrdiff_t{w} * Rgb888::kBytes;
  const Source red = {a, src_stride};
  const Plane merged = {dst, dst_stride};
  // Takes all bytes from `b` first; the loop then replaces byte 0 of each pixel with that of `a`.
  copy_plane({b, src_stride}, row_bytes, h, merged);
  for (int y = 0; y < h; ++y) {
    for (ptrdiff_t x = 0; x < row_bytes; x += Rgb888::kBytes) merged.row(y)[x] = red.row(y)[x];
  }
}

int kimgp_fpa(const kimgp_image* src, kimgp_image* dst, int order) {
  // Together these make both pictures free of row padding, so the right half of a source row
  // starts one destination stride in: 1280 pixels take 3840 bytes, and the right view begins at
  // 1920.
  const bool side_by_side = src->w[0] == 2 * int64_t{dst->w[0]} && src->h[0] == dst->h[0] &&
                            src->stride[0] == Rgb888::kBytes * int64_t{src->w[0]} &&
                            src->stride[0] == 2 * int64_t{dst->stride[0]};
  if (!both_are(KIMGP_FMT_RGB888, *src, *dst) || !side_by_side) return KIMGP_ERR_ARG;
  if (order != KIMGP_FPA_RED_FROM_LEFT && order != KIMGP_FPA_RED_FROM_RIGHT) return KIMGP_ERR_ARG;
  const uint8_t *red = src->plane[0], *cyan = red + dst->stride[0];
  if (order == KIMGP_FPA_RED_FROM_RIGHT) std::swap(red, cyan);
  kimgp_fpa_frm_pack(red, cyan, dst->w[0], dst->h[0], src->stride[0], dst->stride[0], dst->plane[0]);
  return KIMGP_OK;
}
