// Scaling of one plane: the passes, and the rule that chooses among them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "imgp/kimgp.h"
#include "imgp/resize/strip.hpp"

namespace kpix::imgp {

struct Size {
  int w;
  int h;

  bool operator==(const Size&) const = default;
  bool is_empty() const { return w < 1 || h < 1; }
  bool is_inside(Size other) const { return w < other.w && h < other.h; }
  Size turned(int rot) const { return rot == KIMGP_ROT_90L || rot == KIMGP_ROT_90R ? Size{h, w} : *this; }
};

inline Size size_of(const kimgp_image& picture, int plane = 0) {
  return {picture.w[plane], picture.h[plane]};
}

inline bool has_chroma_pairs(int fmt) { return fmt == KIMGP_FMT_NV12 || fmt == KIMGP_FMT_NV21; }

// A plane stored row after row.
struct Rows {
  const uint8_t* data;
  ptrdiff_t stride;

  const uint8_t* row(int y) const { return data + y * stride; }
  void sample(const Strip& strip, const Tap& tap, uint8_t* out) const {
    strip.run(row(tap.at), row(tap.next), tap, out);
  }
};

inline Rows rows_of(const kimgp_image& picture, int plane = 0) {
  return {picture.plane[plane], picture.stride[plane]};
}

// The plane that a pass fills. The pass sees it upright; its results are stored turned by `rot`.
class Target {
 public:
  Target(Unit unit, uint8_t* data, ptrdiff_t stride, Size stored, int rot = KIMGP_ROT_NONE)
      : unit_(unit), data_(data), stride_(stride), size_(stored.turned(rot)), rot_(rot) {}
  Target(Unit unit, const kimgp_image& picture, int plane, int rot = KIMGP_ROT_NONE)
      : Target(unit, picture.plane[plane], picture.stride[plane], size_of(picture, plane), rot) {}

  static Target packed(Unit unit, uint8_t* data, Size size) {
    return {unit, data, ptrdiff_t{size.w} * unit.bytes, size};
  }

  Unit unit() const { return unit_; }
  Size size() const { return size_; }
  int strip_width() const { return Strip::kMaxBytes / unit_.bytes; }
  bool is_turned() const { return rot_ != KIMGP_ROT_NONE; }

  // make(out) gives `count` units of row y from column x on; at most strip_width() when turned.
  template <class Make>
  void write(int x, int y, int count, Make make) const {
    uint8_t upright[Strip::kMaxBytes];
    make(is_turned() ? upright : data_ + y * stride_ + x * unit_.bytes);
    if (is_turned()) store_turned(upright, x, y, count);
  }

 private:
  void store_turned(const uint8_t* upright, int x, int y, int count) const;

  Unit unit_;
  uint8_t* data_;
  ptrdiff_t stride_;
  Size size_;
  int rot_;
};

// Fills `target` in one pass. `columns` and `rows` give taps as an Axis does; `source` samples as Rows does.
template <class Source, class Taps>
void resample(const Source& source, Taps columns, const Taps& rows, const Target& target, Blend blend = {}) {
  Strip strip(target.unit(), blend);
  for (int x = 0; x < target.size().w; x += target.strip_width()) {
    const int count = std::min(target.strip_width(), target.size().w - x);
    strip.plan(columns, count);
    Taps row = rows;
    for (int y = 0; y < target.size().h; ++y) {
      target.write(x, y, count, [&](uint8_t* out) { source.sample(strip, row.next(), out); });
    }
  }
}

extern template void resample(const Rows&, Axis, const Axis&, const Target&, Blend);

template <class Source>
void scale_columns(const Source& source, const Axis& columns, const Target& target) {
  resample(source, columns, Axis::unchanged(), target, kSingleRow);
}

// `packed` has the width of the target, without padding.
void scale_rows(const uint8_t* packed, const Axis& rows, const Target& target);

// The axes of a shrink in one pass. It averages every 2 x 2 only if both directions divide evenly.
struct Shrink {
  Axis columns;
  Axis rows;

  static Shrink between(Size from, Size to);
};

// The bytes of `between_passes` that resize_plane() needs.
uint64_t two_pass_bytes(Size from, const Target& target);

// Gives a kimgp_ret.
int resize_plane(Rows source, Size from, const Target& target, uint8_t* between_passes, Ramp ramp);

}  // namespace kpix::imgp
