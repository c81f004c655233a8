// Scaling of one plane: the passes, and the rule that chooses among them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "imgp/conv/plane.hpp"
#include "imgp/resize/strip.hpp"

namespace kpix::imgp::resize {

using namespace conv;

struct Size {
  int w;
  int h;

  bool operator==(const Size&) const = default;
  bool is_empty() const { return w < 1 || h < 1; }
  bool is_inside(Size other) const { return w < other.w && h < other.h; }
  Size turned(int rot) const { return is_quarter_turn(rot) ? Size{h, w} : *this; }
};

inline Size size_of(const kimgp_image& picture, int plane = 0) {
  return {picture.w[plane], picture.h[plane]};
}

inline void sample(Source source, const Strip& strip, const Tap& tap, uint8_t* out) {
  strip.run(source.row(tap.at) + strip.first_byte(), source.row(tap.next) + strip.first_byte(), tap, out);
}

// The plane that a pass fills. The pass sees it upright; its results are stored turned by `rot`.
class Target {
 public:
  Target(Unit unit, uint8_t* data, ptrdiff_t stride, Size stored, int rot = KIMGP_ROT_NONE)
      : unit_(unit), plane_{data, stride}, size_(stored.turned(rot)), rot_(rot) {}
  Target(Unit unit, const kimgp_image& picture, int plane, int rot = KIMGP_ROT_NONE)
      : Target(unit, picture.plane[plane], picture.stride[plane], size_of(picture, plane), rot) {}

  static Target packed(Unit unit, uint8_t* data, Size size) {
    return {unit, data, ptrdiff_t{size.w} * unit.bytes, size};
  }

  Unit unit() const { return unit_; }
  Plane plane() const { return plane_; }
  Size size() const { return size_; }
  int strip_width() const { return Strip::kMaxBytes / unit_.bytes; }
  bool is_turned() const { return rot_ != KIMGP_ROT_NONE; }

  // Calls make(out) for each row in turn, for `count` units from column x on: at most strip_width() if
  // turned.
  template <class Make>
  void fill(int x, int count, Make make) const {
    constexpr int kBandRows = 16;
    uint8_t band[kBandRows][Strip::kMaxBytes];
    for (int top = 0; top < size_.h; top += kBandRows) {
      const int rows = std::min(kBandRows, size_.h - top);
      const Plane out = is_turned() ? Plane{band[0], sizeof band[0]} : plane_.from(x * unit_.bytes, top);
      for (int y = 0; y < rows; ++y) make(out.row(y));
      if (is_turned()) store_turned(out, x, top, {count, rows});
    }
  }

 private:
  void store_turned(Source upright, int x, int y, Size size) const;

  Unit unit_;
  Plane plane_;
  Size size_;
  int rot_;
};

// Fills `target` in one pass. `columns` and `rows` give taps as an Axis does, and sample() takes `source`.
template <class Samples, class Taps>
void resample(const Samples& source, Taps columns, const Taps& rows, const Target& target, Blend blend = {}) {
  Strip strip(target.unit(), blend);
  for (int x = 0; x < target.size().w; x += target.strip_width()) {
    const int count = std::min(target.strip_width(), target.size().w - x);
    strip.plan(columns, count);
    Taps row = rows;
    target.fill(x, count, [&](uint8_t* out) { sample(source, strip, row.next(), out); });
  }
}

extern template void resample(const Source&, Axis, const Axis&, const Target&, Blend);

template <class Samples>
void scale_columns(const Samples& source, const Axis& columns, const Target& target) {
  resample(source, columns, Axis::unchanged(), target, kSingleRow);
}

// `packed` has the width of the target, without padding.
void scale_rows(const uint8_t* packed, const Axis& rows, const Target& target);

// The bytes of `between_passes` that resize_plane() needs.
uint64_t two_pass_bytes(Size from, const Target& target);

// Gives a kimgp_ret.
int resize_plane(Source source, Size from, const Target& target, uint8_t* between_passes, Ramp ramp);

}  // namespace kpix::imgp::resize
