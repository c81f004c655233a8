/*
 * Describes the Y, U and V samples of a picture in any supported YUV layout, so that a reader can
 * take rows without knowing the format. The YuvSource constructor picks one of three descriptions,
 * tiled, packed or planar, and each fills in where a component lies, its size and its byte within
 * a group. Component::read then returns a pointer into the plane where the samples are adjacent,
 * and otherwise has gather collect them in the caller's buffer.
 */
#include "imgp/conv/yuv_source.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/arithmetic.hpp"

namespace kpix::imgp::conv {
namespace {

constexpr int kMacroblock = 16;

// Gives 1 where two luma rows share a chroma row, otherwise 0. The last test relies on the packed
// formats being numbered from KIMGP_FMT_UYVY on.
constexpr int chroma_row_shift(int format) {
  return format != KIMGP_FMT_YUV422N && format != KIMGP_FMT_YV16 && format != KIMGP_FMT_YUV444 &&
         format < KIMGP_FMT_UYVY;
}

// Of plane 0 (luma) or 1 (pairs).
Tiling tiling_of(int format, int width, int height, int k) {
  switch (format) {
    case KIMGP_FMT_T64X32: return Tiling::t64x32(width, height >> k);
    case KIMGP_FMT_T16X16: return Tiling::raster(width, 16, kMacroblock >> k);
    // T8X8 rows are padded to 16 bytes: width 20 becomes 32, or 4 tiles across.
    case KIMGP_FMT_T8X8: return Tiling::raster(round_up(width, kMacroblock), 8, kMacroblock >> k);
    default: return Tiling::raster(kT256x16Width, 256, 16);
  }
}

// An odd last row has chroma of its own where the plane's last band of tiles holds it. T8X8 and T16X16 store
// their bottom tiles whole, so the chroma plane's own size is not read for them.
int tiled_chroma_rows(const Conversion& c, int format) {
  // At least one row remains, since gather clamps to rows - 1.
  if (format == KIMGP_FMT_T64X32) return std::max(c.height() / 2, 1);
  if (format == KIMGP_FMT_T8X8 || format == KIMGP_FMT_T16X16) return half_up(c.height());
  // For 33 luma rows, 17 chroma rows are wanted. A chroma height of 16 allows 16, one of 17 rounds
  // up to 32 and allows all.
  return limit_to(half_up(c.height()), round_up(c.h[1], kMacroblock));
}

void describe_tiled(YuvSource& source, const Conversion& c, int format) {
  const int width = c.width(), height = c.height();
  source.luma.plane = {c.src_planes[0]};
  source.luma.tiling = tiling_of(format, width, height, 0);
  // This must precede the chroma description, which halves luma.columns.
  if (format == KIMGP_FMT_T256X16) source.luma.columns = std::min(width, kT256x16Width);
  // T8X8 keeps its pairs behind the luma in the same plane, with both sides rounded up to 16: a 20
  // by 20 picture has them at byte 1024.
  const uint8_t* pairs =
      format == KIMGP_FMT_T8X8
          ? c.src_planes[0] + ptrdiff_t{round_up(width, kMacroblock)} * round_up(height, kMacroblock)
          : c.src_planes[1];
  for (int i = 0; i < 2; ++i) {
    source.chroma[i] = {.plane = {pairs},
                        .columns = half_up(source.luma.columns),
                        .rows = tiled_chroma_rows(c, format),
                        .group_bytes = 2,
                        .index = i,
                        .tiling = tiling_of(format, width, height, 1)};
  }
}

void describe_packed(YuvSource& source, const Conversion& c, int format) {
  constexpr int kGroup = 4;
  const int luma_byte = format == KIMGP_FMT_UYVY;
  source.luma = {c.src(), c.width(), c.height(), 2, luma_byte};
  const int columns = limit_to(half_up(c.width()), std::abs(c.src_strides[0] / kGroup));
  for (int i = 0; i < 2; ++i) {
    // UYVY puts U and V at bytes 0 and 2, the other order at 1 and 3. Each row has chroma of its
    // own.
    source.chroma[i] = {c.src(), columns, c.height(), kGroup, 1 - luma_byte + 2 * i};
  }
}

void describe_planes(YuvSource& source, const Conversion& c, int format) {
  source.luma.plane = c.src();
  const bool paired = has_chroma_pairs(format);
  for (int i = 0; i < 2; ++i) {
    // In paired formats the slot selects a byte instead of a plane: slot 2 is byte 1 of a pair in
    // plane 1.
    const int slot = chroma_slot(format, i), k = paired ? 1 : slot;
    source.chroma[i] = {c.src(k), source.column_shift ? limit_to(half_up(c.width()), c.w[k]) : c.width(),
                        source.row_shift ? limit_to(half_up(c.height()), c.h[k]) : c.height(), paired ? 2 : 1,
                        paired ? slot - 1 : 0};
  }
}

}  // namespace

void Component::gather(int x, int y, int count, uint8_t* out) const {
  x = std::min(x, columns - 1);
  y = std::min(y, rows - 1);
  // After the clamps at least one sample is present, provided the component is not empty. With 5
  // columns, 4 samples from x = 4 are one sample and three repeats.
  const int present = std::min(count, columns - x);
  if (tiling) tiling->read(plane.data, x * group_bytes, y, present * group_bytes, out);
  if (!tiling || group_bytes > 1) {
    // Tiled pairs were first copied whole into `out` and are thinned there in place, hence the
    // larger buffer.
    pick_bytes(tiling ? out : plane.row(y) + ptrdiff_t{x} * group_bytes, group_bytes, index, present, out);
  }
  if (present < count) std::memset(out + present, out[present - 1], count - present);
}

YuvSource::YuvSource(const Conversion& c, int format)
    : luma{.columns = c.width(), .rows = c.height()},
      column_shift(chroma_column_shift(format)),
      row_shift(chroma_row_shift(format)) {
  // The shifts are already set here, and describe_planes reads them.
  if (is_tiled(format)) {
    describe_tiled(*this, c, format);
  } else if (format >= KIMGP_FMT_UYVY) {
    describe_packed(*this, c, format);
  } else {
    describe_planes(*this, c, format);
  }
}

}  // namespace kpix::imgp::conv
